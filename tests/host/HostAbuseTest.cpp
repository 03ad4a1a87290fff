// The bundle under a host's rough handling, in a random order drawn from a seed: the audio
// thread processes blocks of any size while the message thread saves and restores state
// and moves parameters; between stretches, with processing stopped as hosts stop it, it is
// prepared again at another rate and block size, suspended and resumed, or released.
// VT_HOST_SEED=<n> replays a session; a failure names the seed it ran with.
#include "HostTest.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

using vt::hosttest::bundlePath;

namespace
{
struct Stretch
{
    double rate;
    int maxBlock;
};

juce::uint32 sessionSeed()
{
    if (const auto given = juce::SystemStats::getEnvironmentVariable ("VT_HOST_SEED", {}); given.isNotEmpty())
        return (juce::uint32) given.getLargeIntValue();
    return (juce::uint32) std::chrono::steady_clock::now().time_since_epoch().count();
}

// The audio thread's share of a stretch: blocks of random sizes up to the prepared size,
// a tone with noise in; anything that comes out not finite or beyond all reason counts.
struct AudioStretch
{
    juce::AudioPluginInstance& plugin;
    int maxBlock;
    juce::uint32 seed;
    int blocks;
    std::atomic<int> bad { 0 };
    std::atomic<bool> done { false };

    void run()
    {
        std::mt19937 random (seed);
        juce::AudioBuffer<float> buffer (2, maxBlock);
        juce::MidiBuffer midi;
        double phase = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            const int n = std::uniform_int_distribution<int> (1, maxBlock) (random);
            const float level = std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
            std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
            for (int i = 0; i < n; ++i, phase += 0.0625)
                for (int c = 0; c < 2; ++c) buffer.setSample (c, i, level * (float) std::sin (phase) + noise (random));
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            plugin.processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (const float x = block.getSample (c, i); ! std::isfinite (x) || std::abs (x) > 16.0f) ++bad;
        }
        done = true;
    }
};
// A saved state as text, for a failure's message.
juce::String stateText (const juce::MemoryBlock& state)
{
    // The host's wrapper holds the plug-in's own block, encoded, in its component element.
    const auto outer = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    juce::MemoryBlock inner;
    if (outer == nullptr || outer->getChildByName ("IComponent") == nullptr
        || ! inner.fromBase64Encoding (outer->getChildByName ("IComponent")->getAllSubText()))
        return "(not a hosted state)";
    const auto xml = juce::AudioProcessor::getXmlFromBinary (inner.getData(), (int) inner.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) : juce::String ("(not XML)");
}
}   // namespace

// One session with the bundle at `path`; a VST3 is also stopped and suspended through its
// component as hosts do, an LV2 is released and prepared again instead.
void runSession (juce::AudioPluginFormat& format, const juce::String& path, bool vst3)
{
    const auto seed = sessionSeed();
    SCOPED_TRACE ("VT_HOST_SEED=" + std::to_string (seed));
    std::printf ("host abuse session: VT_HOST_SEED=%u\n", seed);
    std::mt19937 random (seed);
    auto pick = [&] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, path);
    ASSERT_EQ (types.size(), 1) << path;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    auto* component = vst3 ? vt::hosttest::vst3ComponentOf (*plugin) : nullptr;
    ASSERT_TRUE (component != nullptr || ! vst3);
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (component);
    ASSERT_TRUE (processor || ! vst3);

    const Stretch shapes[] = { { 44100.0, 512 },  { 48000.0, 64 },     { 96000.0, 1024 }, { 192000.0, 256 },
                               { 32000.0, 4096 }, { 88200.0, 1 + 31 }, { 24000.0, 2048 }, { 48000.0, 8192 } };
    const auto params = plugin->getParameters();
    juce::MemoryBlock earlier;
    plugin->getStateInformation (earlier);

    for (int s = 0; s < 16; ++s)
    {
        const auto shape = shapes[pick ((int) std::size (shapes))];
        SCOPED_TRACE ("stretch " + std::to_string (s) + " at " + std::to_string ((int) shape.rate) + " Hz, blocks up to "
                      + std::to_string (shape.maxBlock));
        plugin->prepareToPlay (shape.rate, shape.maxBlock);
        const int lookAhead = (int) std::lround (0.002 * shape.rate);   // 2 ms
        if (vst3) EXPECT_EQ (plugin->getLatencySamples(), lookAhead);

        AudioStretch audio { *plugin, shape.maxBlock, (juce::uint32) random(), 250 };
        std::thread thread ([&] { audio.run(); });
        // The message thread meanwhile, as a host's user and its automation would.
        while (! audio.done)
        {
            switch (pick (4))
            {
                case 0: plugin->getStateInformation (earlier); break;
                case 1: plugin->setStateInformation (earlier.getData(), (int) earlier.getSize()); break;
                default:
                {
                    auto* param = params[pick (params.size())];
                    param->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
                    break;
                }
            }
            std::this_thread::yield();
        }
        thread.join();
        if (! vst3)   // an LV2 plug-in reports its latency through a port, as it runs
            EXPECT_EQ (plugin->getLatencySamples(), lookAhead);
        EXPECT_EQ (audio.bad.load(), 0) << "samples out not finite or far beyond the input";

        // Stopped: a saved state restored gives back exactly the same state.
        juce::MemoryBlock saved, again;
        plugin->getStateInformation (saved);
        for (auto* param : params) param->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (random));
        plugin->setStateInformation (saved.getData(), (int) saved.getSize());
        plugin->getStateInformation (again);
        EXPECT_EQ (saved, again) << "the state did not round-trip:\n" << stateText (saved) << "\n" << stateText (again);

        const int stop = pick (3);
        if (! vst3)
        {
            plugin->releaseResources();
            continue;
        }
        switch (stop)
        {
            case 0:   // stop and start, the component left active
                EXPECT_EQ (processor->setProcessing (false), Steinberg::kResultTrue);
                EXPECT_EQ (processor->setProcessing (true), Steinberg::kResultTrue);
                break;
            case 1:   // suspended and resumed: inactive, then active again
                EXPECT_EQ (processor->setProcessing (false), Steinberg::kResultTrue);
                EXPECT_EQ (component->setActive (false), Steinberg::kResultTrue);
                EXPECT_EQ (component->setActive (true), Steinberg::kResultTrue);
                EXPECT_EQ (processor->setProcessing (true), Steinberg::kResultTrue);
                break;
            default: plugin->releaseResources(); break;
        }
    }
    plugin->releaseResources();
}

TEST (HostAbuse, RandomOrderOfProcessingStateParametersAndPrepares)
{
    juce::VST3PluginFormat format;
    runSession (format, bundlePath, true);
}

TEST (HostAbuse, TheSameThroughLv2Hosting)
{
    ASSERT_TRUE (juce::File (vt::hosttest::lv2BundlePath).isDirectory()) << vt::hosttest::lv2BundlePath;
    juce::LV2PluginFormat format;
    runSession (format, vt::hosttest::lv2BundlePath, false);
}
