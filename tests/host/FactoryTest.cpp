// The module's own factory, read the way a VST3 host scans it: vendor, flags and classes.
#include "HostTest.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>

using vt::hosttest::bundlePath;

namespace
{
// Sixteen ID bytes become 32 hex digits; group size 0 leaves out spaces, and upper case matches
// the IDs spelled out in the test.
juce::String cidText (const Steinberg::TUID cid) { return juce::String::toHexString (cid, 16, 0).toUpperCase(); }

// Keeps the library open for as long as the factory is in use. The destructor body runs before the
// members go, so the factory is released first, ModuleExit follows, and only then does the library
// close.
struct Module
{
    juce::DynamicLibrary library;
    Steinberg::IPluginFactory* factory = nullptr;

    // A step that fails leaves factory null, which the test asserts on before anything else.
    Module()
    {
        // For a bundle /x/Foo.vst3 this gives /x/Foo.vst3/Contents/x86_64-linux/Foo.so.
        const auto so = juce::File (bundlePath)
                            .getChildFile ("Contents/x86_64-linux")
                            .getChildFile (juce::File (bundlePath).getFileNameWithoutExtension() + ".so");
        if (! library.open (so.getFullPathName())) return;
        using Entry = bool (*) (void*);
        using GetFactory = Steinberg::IPluginFactory* (*) ();
        // ModuleEntry has to run before the factory is asked for, and takes the handle of the
        // loaded library.
        if (auto entry = (Entry) library.getFunction ("ModuleEntry")) entry (library.getNativeHandle());
        if (auto get = (GetFactory) library.getFunction ("GetPluginFactory")) factory = get();
    }

    ~Module()
    {
        if (factory != nullptr) factory->release();
        using Exit = bool (*)();
        if (auto exit = (Exit) library.getFunction ("ModuleExit")) exit();
    }
};
}   // namespace

TEST (VST3Factory, VendorFlagsAndThreeClasses)
{
    Module module;
    ASSERT_NE (module.factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (module.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Vantrel");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);

    // Class ID words: ABCDEF01, a per-class word, then "Vtrl" and "GatL" as big-endian codes.
    std::map<juce::String, juce::String> expected {
        { "Plugin Compatibility Class", "ABCDEF01C0DEF00D5674726C4761744C" },
        { "Audio Module Class", "ABCDEF019182FAEB5674726C4761744C" },
        { "Component Controller Class", "ABCDEF011234ABCD5674726C4761744C" },
    };
    ASSERT_EQ (module.factory->countClasses(), 3);

    // Holds its own reference to the queried interface; declared after module, it lets go before
    // module's destructor unloads the code.
    Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2 (module.factory);
    ASSERT_TRUE (factory2);
    for (int i = 0; i < 3; ++i)
    {
        Steinberg::PClassInfo2 c;
        ASSERT_EQ (factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);
        const juce::String category (c.category);
        ASSERT_EQ (expected.count (category), 1u) << category;
        EXPECT_EQ (cidText (c.cid), expected[category]) << category;
        EXPECT_STREQ (c.name, "Vantrel Gate Lite");
        EXPECT_STREQ (c.vendor, "Vantrel");
        EXPECT_STREQ (c.version, VT_PROJECT_VERSION);
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_EQ (c.cardinality, Steinberg::PClassInfo::kManyInstances);
        if (category != "Plugin Compatibility Class") EXPECT_STREQ (c.subCategories, "Fx|Dynamics") << category;
        // A category once seen is struck out, so a second class of the same category fails the
        // count check above.
        expected.erase (category);
    }
}
