/*
 * Entry point of the host tests: it turns the command line and environment into the two bundle
 * paths the tests read, starts JUCE and runs them, and it also holds the helpers shared between
 * them.
 */
#include "HostTest.h"

#include <gtest/gtest.h>

juce::String vt::hosttest::bundlePath;
juce::String vt::hosttest::lv2BundlePath;

Steinberg::Vst::IComponent* vt::hosttest::vst3ComponentOf (const juce::AudioPluginInstance& plugin)
{
    // JUCE calls back the visit method that fits the plug-in's format; for other formats this one
    // is not called and component stays null.
    struct Finder : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } finder;
    plugin.getExtensions (finder);
    return finder.component;
}

juce::Rectangle<int> vt::hosttest::settledSize (juce::Component& editor)
{
    auto last = editor.getLocalBounds();
    // Eight equal readings in a row, about 0.4 s, count as settled, and a change starts the count
    // again. After 100 rounds, about 5 s, the latest size is returned anyway.
    for (int steady = 0, round = 0; steady < 8 && round < 100; ++round)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        const auto now = editor.getLocalBounds();
        steady = now == last ? steady + 1 : 0;
        last = now;
    }
    return last;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: vt_host_test <the .vst3 bundle or a folder inside it>\n");
        return 2;
    }
    // Accepts the bundle or any folder inside it.
    auto bundle = juce::File (juce::String::fromUTF8 (argv[1]));
    while (! bundle.hasFileExtension ("vst3") && bundle.getParentDirectory() != bundle) bundle = bundle.getParentDirectory();
    vt::hosttest::bundlePath = bundle.getFullPathName();
    vt::hosttest::lv2BundlePath = juce::SystemStats::getEnvironmentVariable ("VT_LV2_BUNDLE", {});
    // Lives until main returns, so the message manager exists throughout the tests.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
