// The built LV2 bundle loaded through JUCE's LV2 hosting, held to what the VST3 host test
// asks of the VST3 bundle; and both formats loaded in a process that never gets a display.
#include "HostTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using vt::hosttest::bundlePath;
using vt::hosttest::lv2BundlePath;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> loadFrom (juce::AudioPluginFormat& format, const juce::String& path, double rate = 48000.0,
                                                     int block = 512)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    if (types.size() != 1)
    {
        ADD_FAILURE() << "expected one plug-in in " << path << ", found " << types.size();
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name) return param;
    return nullptr;
}

// One block of silence: JUCE's LV2 hosting hands parameter changes to the plug-in, and reads
// its latency and its parameters back, as it runs.
void runOnce (juce::AudioPluginInstance& p)
{
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
}

// A noisy tone that rises and falls through the threshold, block after block of `n`.
juce::AudioBuffer<float> toneBurst (int blocks, int n)
{
    juce::AudioBuffer<float> all (2, blocks * n);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.01f, 0.01f);
    for (int i = 0; i < all.getNumSamples(); ++i)
    {
        const float level = (i / 12000) % 2 == 0 ? 0.5f : 0.0f;
        const float x = level * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / 48000.0f);
        all.setSample (0, i, x + noise (random));
        all.setSample (1, i, -x + noise (random));
    }
    return all;
}

juce::AudioBuffer<float> play (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& input, int n)
{
    juce::AudioBuffer<float> out (input), block (2, n);
    juce::MidiBuffer midi;
    for (int at = 0; at + n <= input.getNumSamples(); at += n)
    {
        for (int c = 0; c < 2; ++c) block.copyFrom (c, 0, input, c, at, n);
        p.processBlock (block, midi);
        for (int c = 0; c < 2; ++c) out.copyFrom (c, at, block, c, 0, n);
    }
    return out;
}

bool xLibraryLoaded()
{
    std::ifstream maps ("/proc/self/maps");
    std::string line;
    while (std::getline (maps, line))
        if (line.find ("libX11.so") != std::string::npos) return true;
    return false;
}

struct HostedLv2 : ::testing::Test
{
    juce::LV2PluginFormat format;

    void SetUp() override { ASSERT_TRUE (juce::File (lv2BundlePath).isDirectory()) << lv2BundlePath; }
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        return loadFrom (format, lv2BundlePath, rate, block);
    }
};
}   // namespace

TEST_F (HostedLv2, ListsOneEffectWithTheProductsIdentity)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, lv2BundlePath);
    ASSERT_EQ (types.size(), 1);
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Vantrel Gate Lite");
    EXPECT_EQ (d.manufacturerName, "Vantrel");
    EXPECT_EQ (d.fileOrIdentifier, "urn:vantrel:gate-lite");
    EXPECT_EQ (d.category, "Gate Plugin");
    EXPECT_EQ (d.pluginFormatName, "LV2");
    EXPECT_FALSE (d.isInstrument);

    auto p = load();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_TRUE (p->hasEditor());
}

TEST_F (HostedLv2, FourParametersWithTheirRangesAndDefaults)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    // The host shows plain values from the Turtle's ranges: its texts at both ends and at the
    // default are the plug-in's minimum, maximum and default.
    struct Case
    {
        const char* name;
        float min, max, def;
    };
    const Case cases[] = { { "THRESHOLD", -80.0f, 0.0f, -26.0f }, { "RANGE", 0.0f, 80.0f, 40.0f }, { "RELEASE", 5.0f, 4000.0f, 180.0f } };
    for (const auto& c : cases)
    {
        auto* param = byName (*p, c.name);
        ASSERT_NE (param, nullptr) << c.name;
        EXPECT_NEAR (param->getText (0.0f, 32).getFloatValue(), c.min, 1e-3f) << c.name;
        EXPECT_NEAR (param->getText (1.0f, 32).getFloatValue(), c.max, 1e-3f) << c.name;
        EXPECT_NEAR (param->getText (param->getDefaultValue(), 32).getFloatValue(), c.def, 1e-3f) << c.name;
        EXPECT_NEAR (param->getValue(), param->getDefaultValue(), 1e-6f) << c.name;
    }
    auto* bypass = byName (*p, "Bypass");
    ASSERT_NE (bypass, nullptr);
    EXPECT_TRUE (bypass->isBoolean());
    EXPECT_FLOAT_EQ (bypass->getDefaultValue(), 0.0f);
}

TEST_F (HostedLv2, ReportsLatencyAndEqualsTheVst3SampleForSample)
{
    auto lv2 = load();
    juce::VST3PluginFormat vst3Format;
    auto vst3 = loadFrom (vst3Format, bundlePath);
    ASSERT_NE (lv2, nullptr);
    ASSERT_NE (vst3, nullptr);
    for (auto* p : { lv2.get(), vst3.get() }) p->prepareToPlay (48000.0, 512);
    for (auto* p : { lv2.get(), vst3.get() }) runOnce (*p);   // both alike, so both start from the same point
    EXPECT_EQ (lv2->getLatencySamples(), 96);                 // 2 ms of look-ahead at 48 kHz

    // The same plug-in in two wrappers: the same samples, also with other settings and bypassed.
    const auto input = toneBurst (96, 512);
    auto same = [&] (const char* what) {
        const auto a = play (*lv2, input, 512), b = play (*vst3, input, 512);
        int differing = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i) differing += juce::exactlyEqual (a.getSample (c, i), b.getSample (c, i)) ? 0 : 1;
        EXPECT_EQ (differing, 0) << what;
    };
    same ("defaults");
    const std::pair<const char*, float> settings[] = { { "THRESHOLD", 0.4f }, { "RANGE", 0.8f }, { "RELEASE", 0.7f } };
    for (const auto& [name, value] : settings)
        for (auto* p : { lv2.get(), vst3.get() }) byName (*p, name)->setValueNotifyingHost (value);
    same ("other settings");
    for (auto* p : { lv2.get(), vst3.get() }) byName (*p, "Bypass")->setValueNotifyingHost (1.0f);
    same ("bypassed");
}

TEST_F (HostedLv2, StateSurvivesSaveAndRestoreAcrossInstances)
{
    const char* names[] = { "THRESHOLD", "RANGE", "RELEASE", "Bypass" };
    const float chosen[] = { 0.25f, 0.75f, 0.9f, 1.0f };
    auto first = load();
    ASSERT_NE (first, nullptr);
    for (int i = 0; i < 4; ++i) byName (*first, names[i])->setValueNotifyingHost (chosen[i]);
    runOnce (*first);

    // Into a fresh instance, and from that one, saved again, into another.
    juce::AudioPluginInstance* from = first.get();
    std::unique_ptr<juce::AudioPluginInstance> restored[2];
    for (auto& into : restored)
    {
        juce::MemoryBlock saved;
        from->getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 0u);
        into = load();
        ASSERT_NE (into, nullptr);
        into->setStateInformation (saved.getData(), (int) saved.getSize());
        runOnce (*into);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR (byName (*into, names[i])->getValue(), chosen[i], 1e-4f) << names[i];
        from = into.get();
    }
}

// Both formats, loaded and run with no editor, never load the X library: they neither need
// nor open a display (the CTest entry host.no_display runs this with DISPLAY unset).
TEST (NoDisplay, BothFormatsProcessWithoutTheWindowSystem)
{
    ASSERT_FALSE (xLibraryLoaded()) << "the test program itself loaded it";
    juce::VST3PluginFormat vst3Format;
    juce::LV2PluginFormat lv2Format;
    for (auto [format, path] :
         { std::pair<juce::AudioPluginFormat*, juce::String> { &vst3Format, bundlePath }, { &lv2Format, lv2BundlePath } })
    {
        auto p = loadFrom (*format, path);
        ASSERT_NE (p, nullptr) << path;
        p->prepareToPlay (48000.0, 512);
        const auto out = play (*p, toneBurst (40, 512), 512);
        EXPECT_GT (out.getMagnitude (0, 20000, 4000), 0.1f) << path << ": the open gate passed nothing";
        // While it is loaded: unloading the plug-in's JUCE would unload the library again.
        EXPECT_FALSE (xLibraryLoaded()) << path;
        p->releaseResources();
        p.reset();
    }
}
