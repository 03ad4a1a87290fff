/*
 * Loads the VST3 bundle at bundlePath through JUCE's hosting and checks what a host sees of it:
 * identity, buses, parameters, latency, saved state and what is left after a stop. The fixture
 * scans the bundle before each test, and the tests create their own instances from that one
 * description with load(). The audio tests call prepareToPlay before play(), which feeds in a 440
 * Hz tone and gathers the output. Parameters are found by ID text, and their values are set and
 * read on the normalised 0 to 1 scale.
 */
#include "HostTest.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

using vt::hosttest::bundlePath;

namespace
{
struct HostedPlugin : ::testing::Test
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;

    // A fatal failure here keeps the test body from running, so load() and the tests can rely on
    // types[0].
    void SetUp() override
    {
        ASSERT_TRUE (juce::File (bundlePath).exists()) << bundlePath;
        format.findAllTypesForFile (types, bundlePath);
        ASSERT_EQ (types.size(), 1);
    }

    // Uses EXPECT because ASSERT needs a function returning void; a failed load therefore comes
    // back as null and the caller has to assert on it.
    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], rate, block, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // The ID text is offered by JUCE's hosted parameter type, hence the cast; null when no
    // parameter carries that ID.
    static juce::AudioProcessorParameter* byId (juce::AudioPluginInstance& p, const juce::String& vstId)
    {
        for (auto* param : p.getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
                if (hosted->getParameterID() == vstId) return param;
        return nullptr;
    }

    // A few blocks of a loud stereo tone; returns what came out, block after block.
    static juce::AudioBuffer<float> play (juce::AudioPluginInstance& p, int blocks, float amplitude)
    {
        // Both callers prepare the plug-in for blocks of 512, and this size must not exceed that.
        const int n = 512;
        juce::AudioBuffer<float> all (2, n * blocks), block (2, n);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < n; ++i)
            {
                // The index runs on across blocks, so the tone has no jump at their edges: block 1
                // starts at sample 512.
                const float x = amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) (b * n + i) / 48000.0f);
                block.setSample (0, i, x);
                // The right channel is inverted, so swapped or mixed channels cannot pass for
                // correct output. The plug-in writes over block, which is why both channels are
                // filled again on each pass.
                block.setSample (1, i, -x);
            }
            p.processBlock (block, midi);
            for (int c = 0; c < 2; ++c) all.copyFrom (c, b * n, block, c, 0, n);
        }
        return all;
    }
};

// Must stay the same formula as in play(), which feeds exactly this on the left and its negative
// on the right.
float expectedTone (float amplitude, int index)
{
    return amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) index / 48000.0f);
}
}   // namespace

TEST_F (HostedPlugin, ListsOneEffectWithTheProductsIdentity)
{
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "Vantrel Gate Lite");
    EXPECT_EQ (d.manufacturerName, "Vantrel");
    EXPECT_EQ (d.version, VT_PROJECT_VERSION);
    EXPECT_EQ (d.category, "Fx|Dynamics");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);

    auto p = load();
    ASSERT_NE (p, nullptr);
    const auto loaded = p->getPluginDescription();
    EXPECT_EQ (loaded.numInputChannels, 2);
    EXPECT_EQ (loaded.numOutputChannels, 2);
    EXPECT_EQ (p->getName(), "Vantrel Gate Lite");
}

TEST_F (HostedPlugin, BusesMidiAndLayouts)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_EQ (p->getBusCount (true), 1);
    EXPECT_EQ (p->getBusCount (false), 1);
    EXPECT_TRUE (p->hasEditor());

    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (p->checkBusesLayoutSupported (layout (stereo, stereo)));
    EXPECT_TRUE (p->checkBusesLayoutSupported (layout (mono, stereo)));
    EXPECT_FALSE (p->checkBusesLayoutSupported (layout (stereo, mono)));
}

TEST_F (HostedPlugin, FourParametersUnderTheirStableIds)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getParameters().size(), 4);

    struct Case
    {
        const char* vstId;
        const char* name;
        float defaultPlainText;
        const char* defaultText;
    };
    const Case cases[] = {
        { "602006635", "THRESHOLD", -26.0f, "-26.0" },
        { "108280125", "RANGE", 40.0f, "40.0" },
        { "1090594823", "RELEASE", 180.0f, "180" },
        { "773352680", "Bypass", 0.0f, "Off" },
    };
    for (auto& c : cases)
    {
        auto* param = byId (*p, c.vstId);
        ASSERT_NE (param, nullptr) << c.vstId;
        EXPECT_EQ (param->getName (100), c.name);
        EXPECT_EQ (param->getText (param->getDefaultValue(), 64), c.defaultText) << c.name;
        EXPECT_NEAR (param->getValue(), param->getDefaultValue(), 1e-6f) << c.name;
    }
    // The release scale is logarithmic from 5 to 4000: 180 sits at log(180/5) / log(4000/5), about
    // 0.536.
    EXPECT_NEAR (byId (*p, "1090594823")->getDefaultValue(), std::log (36.0f) / std::log (800.0f), 1e-4f);
    // The threshold scale is linear from -80 to 0, so -26 sits 54 steps of 80 up, at 0.675.
    EXPECT_NEAR (byId (*p, "602006635")->getDefaultValue(), 54.0f / 80.0f, 1e-5f);

    auto* bypass = p->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass, byId (*p, "773352680"));
}

TEST_F (HostedPlugin, ReportsLatencyAndPassesAudioThroughTheOpenGate)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 512);
    const int latency = p->getLatencySamples();
    EXPECT_EQ (latency, 96);   // 2 ms of look-ahead at 48 kHz

    const float amplitude = 0.5f;   // far above the -26 dB threshold
    auto out = play (*p, 40, amplitude);
    // Once the gate has opened, what comes out is the input, late by exactly the latency.
    float worst = 0.0f;
    // Skips the first 10000 of 20480 samples to leave out the gate's opening. With a latency of
    // 96, output sample 10000 is held against input sample 9904.
    for (int i = 10000; i < out.getNumSamples(); ++i)
    {
        worst = juce::jmax (worst, std::abs (out.getSample (0, i) - expectedTone (amplitude, i - latency)));
        // Plus instead of minus, because the right input was the negative of the tone.
        worst = juce::jmax (worst, std::abs (out.getSample (1, i) + expectedTone (amplitude, i - latency)));
    }
    EXPECT_LT (worst, 1e-3f);
    p->releaseResources();
}

TEST_F (HostedPlugin, StateSurvivesSaveAndRestoreAcrossInstances)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    const char* ids[] = { "602006635", "108280125", "1090594823", "773352680" };
    // Normalised values, each away from its parameter's default, so a fresh instance can only show
    // them if the state was really applied.
    const float chosen[] = { 0.25f, 0.75f, 0.9f, 1.0f };
    for (int i = 0; i < 4; ++i) byId (*first, ids[i])->setValueNotifyingHost (chosen[i]);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);

    // Moves every parameter off its saved value first; otherwise a restore that did nothing would
    // pass.
    const float other[] = { 0.5f, 0.5f, 0.5f, 0.0f };
    for (int i = 0; i < 4; ++i) byId (*first, ids[i])->setValueNotifyingHost (other[i]);
    first->setStateInformation (saved.getData(), (int) saved.getSize());
    for (int i = 0; i < 4; ++i) EXPECT_NEAR (byId (*first, ids[i])->getValue(), chosen[i], 1e-4f) << ids[i];

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    for (int i = 0; i < 4; ++i) EXPECT_NEAR (byId (*second, ids[i])->getValue(), chosen[i], 1e-4f) << ids[i];
}

TEST_F (HostedPlugin, StoppingProcessingEmptiesTheLookAheadAndTheTailCoversIt)
{
    auto p = load();
    ASSERT_NE (p, nullptr);
    p->prepareToPlay (48000.0, 512);
    // 96 samples at 48 kHz are 0.002 s; the tiny allowance covers rounding in the division.
    EXPECT_GE (p->getTailLengthSeconds(), 96.0 / 48000.0 - 1.0e-9) << "the look-ahead holds 96 samples";

    // Ten blocks of tone, 5120 samples, fill the 96-sample look-ahead many times over, so there is
    // something to empty.
    play (*p, 10, 0.5f);
    // What a host does on stop and play: processing off and on, the component left active.
    auto* component = vt::hosttest::vst3ComponentOf (*p);
    ASSERT_NE (component, nullptr);
    Steinberg::FUnknownPtr<Steinberg::Vst::IAudioProcessor> processor (component);
    ASSERT_TRUE (processor);
    EXPECT_EQ (processor->setProcessing (false), Steinberg::kResultTrue);
    EXPECT_EQ (processor->setProcessing (true), Steinberg::kResultTrue);

    // One silent block is enough: its 512 samples are longer than the look-ahead, so anything
    // still held would come out within it. The comparison is with exact zero, as even a faint
    // remainder counts.
    auto out = play (*p, 1, 0.0f);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f) << "the audio from before the stop came out again";
    p->releaseResources();
}
