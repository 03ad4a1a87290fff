#include "ResourceTable.h"

#include <gtest/gtest.h>

namespace
{

// Served name and where the build takes it from.
const std::pair<const char*, const char*> faceFiles[] = {
    { "vantrel.js", "Shared/web/vantrel.js" },
    { "vt-host.js", "Shared/web/vt-host.js" },
    { "vt-window.js", "Shared/web/vt-window.js" },
    { "vantrel-audio.js", "Shared/web/vantrel-audio.js" },
    { "vantrel-worklet.js", "Shared/web/vantrel-worklet.js" },
    { "vt-lite.js", "Shared/web/vt-lite.js" },
    { "vt-lite.css", "Shared/web/vt-lite.css" },
    { "index.html", "web/index.html" },
    { "gate-lite.js", "web/gate-lite.js" },
    { "gate-lite.css", "web/gate-lite.css" },
    { "gate-dsp.js", "web/gate-dsp.js" },
    { "Italiana-n400.woff2", "node_modules/@fontsource/italiana/files/italiana-latin-400-normal.woff2" },
    { "Montserrat-n400.woff2", "node_modules/@fontsource/montserrat/files/montserrat-latin-400-normal.woff2" },
    { "Montserrat-n500.woff2", "node_modules/@fontsource/montserrat/files/montserrat-latin-500-normal.woff2" },
    { "Montserrat-n600.woff2", "node_modules/@fontsource/montserrat/files/montserrat-latin-600-normal.woff2" },
};

TEST (FaceResources, TableHoldsExactlyTheFaceFilesThatExist)
{
   #if ! defined (VT_SOURCE_ROOT) || ! defined (VT_FACE_PREVIEW_DIR)
    GTEST_SKIP() << "built without the source and preview locations";
   #else
    const juce::File root (VT_SOURCE_ROOT), preview (VT_FACE_PREVIEW_DIR);
    const auto table = vt::faceResources();

    size_t present = 0;
    for (auto& [name, source] : faceFiles)
    {
        const auto file = root.getChildFile (source);
        const auto* entry = table.find (name);
        ASSERT_EQ (entry != nullptr, file.existsAsFile()) << name;
        if (entry == nullptr)
            continue;
        ++present;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        EXPECT_EQ (juce::MemoryBlock (entry->data, (size_t) entry->size), bytes) << name << " as compiled in";
        EXPECT_TRUE (preview.getChildFile (name).existsAsFile()) << name << " in the preview site";
    }
    EXPECT_EQ (table.files.size(), present) << "nothing but the face files";
    EXPECT_EQ ((size_t) preview.findChildFiles (juce::File::findFiles, false).size(), present);
   #endif
}

} // namespace
