/*
 * Compares the compiled-in resource table and the preview folder with the list in
 * web/face-files.txt. Each listed file must exist in the source tree, match its table entry byte
 * for byte and be present in the preview by name. Comparing counts afterwards shows that neither
 * place holds anything extra.
 */
#include "ResourceTable.h"

#include <gtest/gtest.h>

namespace
{

TEST (FaceResources, TableHoldsExactlyTheListedFaceFiles)
{
#if ! defined(VT_SOURCE_ROOT) || ! defined(VT_FACE_PREVIEW_DIR)
    GTEST_SKIP() << "built without the source and preview locations";
#else
    const juce::File root (VT_SOURCE_ROOT), preview (VT_FACE_PREVIEW_DIR);
    const auto table = vt::faceResources();

    // The face's list: the served name and where the build takes it from, a pair a line.
    juce::StringArray lines;
    lines.addLines (root.getChildFile ("web/face-files.txt").loadFileAsString());
    size_t present = 0;
    for (const auto& line : lines)
    {
        if (line.trim().isEmpty() || line.startsWith ("#")) continue;
        // The first space ends the served name and the rest is the path under the source root, so
        // a served name can't contain a space.
        const auto name = line.upToFirstOccurrenceOf (" ", false, false);
        const auto file = root.getChildFile (line.fromFirstOccurrenceOf (" ", false, false).trim());
        const auto* entry = table.find (name);
        ASSERT_TRUE (file.existsAsFile()) << name;
        ASSERT_NE (entry, nullptr) << name;
        ++present;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (juce::MemoryBlock (entry->data, (size_t) entry->size), bytes) << name << " as compiled in";
        EXPECT_TRUE (preview.getChildFile (name).existsAsFile()) << name << " in the preview site";
    }
    // A name listed twice is counted twice and fails here.
    EXPECT_EQ (table.files.size(), present) << "nothing but the face files";
    EXPECT_EQ ((size_t) preview.findChildFiles (juce::File::findFiles, false).size(), present);
#endif
}

}   // namespace
