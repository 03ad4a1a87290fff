// The key input and automation: what the renderer gives equals what the plug-in's own
// processBlock gives when a host feeds it the same side-chain or moves the same parameter
// at the same sample.

#include "FullGateEngine.h"
#include "GateSpecs.h"
#include "RenderTestSupport.h"
#include "ShellConfig.h"
#include "ShellProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace vt::test
{
namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> sine (int channels, double seconds, double hz, float level, double from = 0.0, double to = 1.0e9)
{
    juce::AudioBuffer<float> b (channels, (int) (rate * seconds));
    b.clear();
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        if (t >= from && t < to)
            for (int c = 0; c < channels; ++c)
                b.setSample (c, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * t));
    }
    return b;
}

void expectSame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to, const char* what)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels()) << what;
    ASSERT_GE (a.getNumSamples(), to) << what;
    ASSERT_GE (b.getNumSamples(), to) << what;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = from; i < to; ++i)
            if (! juce::exactlyEqual (a.getSample (c, i), b.getSample (c, i)))
            {
                ADD_FAILURE() << what << ": channel " << c << " sample " << i << ": " << a.getSample (c, i) << " against "
                              << b.getSample (c, i);
                return;
            }
}

// A processor as a host drives it: blocks of `block` samples, cut at every automation
// point, the parameter set before the block that starts there.
struct Move
{
    int sample;
    const char* id;
    float value;
};

juce::AudioBuffer<float> hostRender (juce::AudioProcessor& p, const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>* key,
                                     int block, const std::vector<Move>& moves = {})
{
    auto& shell = dynamic_cast<vt::ShellProcessor&> (p);
    const int keyChannels = key != nullptr ? key->getNumChannels() : 0;
    p.setRateAndBufferSizeDetails (rate, block);
    p.setNonRealtime (true);
    p.prepareToPlay (rate, block);
    const int n = in.getNumSamples();
    juce::AudioBuffer<float> out (2, n), work (2 + keyChannels, block);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int pos = 0, m = 0; pos < n; pos += m)
    {
        for (; next < moves.size() && moves[next].sample <= pos; ++next)
        {
            auto* param = shell.apvts.getParameter (moves[next].id);
            param->setValueNotifyingHost (param->convertTo0to1 (moves[next].value));
        }
        m = std::min (block, n - pos);
        if (next < moves.size()) m = std::min (m, moves[next].sample - pos);
        juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), work.getNumChannels(), m);
        for (int c = 0; c < 2; ++c) view.copyFrom (c, 0, in, c, pos, m);
        for (int c = 0; c < keyChannels; ++c) view.copyFrom (2 + c, 0, *key, c, pos, m);
        p.processBlock (view, midi);
        for (int c = 0; c < 2; ++c) out.copyFrom (c, pos, view, c, 0, m);
    }
    return out;
}

// The whole gate in the shell with a side-chain bus, as a product with one would be built.
std::unique_ptr<vt::ShellProcessor> shellWithSideChain (int keyChannels)
{
    auto config = makeShellConfig();
    config.params = gate::gateSpecs();
    config.bypassId = "bypass";
    config.engineBypass = true;
    config.sideChain = true;
    config.makeEngine = [] { return gate::makeFullGateEngine(); };
    auto shell = std::make_unique<vt::ShellProcessor> ([config] { return config; });
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (keyChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (shell->setBusesLayout (layout));
    // The renderer's whole engine takes its settings as typed; a host's parameters hold the
    // values their ranges can represent. The shell is given the same values, so that only
    // the key's way in is compared.
    for (const auto& spec : gate::gateSpecs())
        shell->apvts.getRawParameterValue (spec.id)->store (spec.id == "mode" ? 2.0f : spec.id == "ext" ? 1.0f : spec.def);
    return shell;
}

// Music ducked under a voice from another file: down by the range while the key speaks,
// back up after; and sample for sample what the shell's side-chain bus gives, for a mono
// and a stereo key.
TEST (RenderKey, DucksUnderTheKeyExactlyAsTheSideChainBus)
{
    for (int keyChannels : { 1, 2 })
    {
        ScratchFolder scratch;
        const auto music = sine (2, 2.0, 220.0, 0.25f);
        const auto voice = sine (keyChannels, 2.0, 700.0, 0.5f, 0.8, 1.4);
        writeAudio (scratch.dir.getChildFile ("music.wav"), music, rate, 32);
        writeAudio (scratch.dir.getChildFile ("voice.wav"), voice, rate, 32);
        const auto run = runRenderer (scratch.dir, { "music.wav", "--key", "voice.wav", "--set", "mode=duck", "-o", "out.wav" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_TRUE (run.err.isEmpty()) << run.err;
        const auto out = readAudio (scratch.dir.getChildFile ("out.wav")).samples;

        const double level = rmsDb (music, rate, 0.3, 0.7);
        EXPECT_NEAR (rmsDb (out, rate, 0.3, 0.7), level, 0.1) << "before the voice";
        EXPECT_NEAR (rmsDb (out, rate, 0.9, 1.35), level - 40.0, 1.0) << "under the voice: the range";
        EXPECT_NEAR (rmsDb (out, rate, 1.8, 2.0), level, 0.5) << "after the release";

        auto shell = shellWithSideChain (keyChannels);
        const auto expected = hostRender (*shell, music, &voice, 512);
        expectSame (out, expected, 0, out.getNumSamples(), "renderer against processBlock");
    }
}

// A key shorter than the input is followed by silence, with one warning.
TEST (RenderKey, AShorterKeyIsPaddedWithOneWarning)
{
    ScratchFolder scratch;
    writeAudio (scratch.dir.getChildFile ("music.wav"), sine (2, 1.0, 220.0, 0.25f), rate, 32);
    writeAudio (scratch.dir.getChildFile ("short.wav"), sine (1, 0.5, 700.0, 0.5f), rate, 32);
    const auto run = runRenderer (scratch.dir, { "music.wav", "--key", "short.wav", "--set", "mode=duck", "-o", "out.wav" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (juce::StringArray::fromLines (run.err.trimEnd()).size(), 1) << run.err;
    EXPECT_TRUE (run.err.contains ("0.500 s shorter")) << run.err;
    const auto out = readAudio (scratch.dir.getChildFile ("out.wav")).samples;
    EXPECT_LT (rmsDb (out, rate, 0.2, 0.45), -40.0) << "ducked while the key sounds";
    EXPECT_GT (rmsDb (out, rate, 0.9, 1.0), -16.0) << "back once the key has gone silent";
}

// A threshold moved at sample N: before N the output is the unmoved render's, and all of
// it is what processBlock gives with the same move at the same sample; a file of moves and
// the same --at flags give the same bytes.
TEST (RenderAutomation, MovesAtTheirSampleAsHostAutomationDoes)
{
    ScratchFolder scratch;
    const auto take = sine (2, 1.5, 330.0, 0.05f);   // -26 dBFS peak: around the threshold
    writeAudio (scratch.dir.getChildFile ("take.wav"), take, rate, 32);
    const int at = 30001, second = 52000;
    scratch.dir.getChildFile ("moves.txt").replaceWithText ("# time id value\n" + juce::String (at) + " threshold -50\n"
                                                            "52000 range 10 dB   # later\n");
    const auto still = runRenderer (scratch.dir, { "take.wav", "--threshold", "-10", "-o", "still.wav" });
    const auto moved = runRenderer (scratch.dir, { "take.wav", "--threshold", "-10", "-o", "moved.wav", "--at",
                                                   juce::String (at) + ":threshold=-50", "--at", "52000:range=10" });
    const auto filed = runRenderer (scratch.dir, { "take.wav", "--threshold", "-10", "-o", "filed.wav", "--automation", "moves.txt" });
    const auto timed = runRenderer (scratch.dir, { "take.wav", "--threshold", "-10", "-o", "timed.wav", "--at",
                                                   juce::String (at / rate, 10) + "s:threshold=-50", "--at", "1083.333333ms:range=10" });
    for (const auto* r : { &still, &moved, &filed, &timed }) ASSERT_EQ (r->exitCode, 0) << r->err;
    EXPECT_TRUE (moved.out.contains ("2 setting changes")) << moved.out;

    const auto a = readAudio (scratch.dir.getChildFile ("still.wav")).samples;
    const auto b = readAudio (scratch.dir.getChildFile ("moved.wav")).samples;
    expectSame (a, b, 0, at, "before the move");
    EXPECT_LT (rmsDb (a, rate, 1.2, 1.5), -60.0) << "shut at -10 dB";
    EXPECT_GT (rmsDb (b, rate, 1.2, 1.5), -35.0) << "open once the threshold is at -50 dB";

    std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
    auto* threshold = dynamic_cast<vt::ShellProcessor&> (*plugin).apvts.getParameter ("threshold");
    threshold->setValueNotifyingHost (threshold->convertTo0to1 (-10.0f));
    const auto expected = hostRender (*plugin, take, nullptr, 512, { { at, "threshold", -50.0f }, { second, "range", 10.0f } });
    expectSame (b, expected, 0, b.getNumSamples(), "renderer against processBlock");

    // Two moves at one sample: the later one given wins, as a later --set does.
    const auto twice = runRenderer (scratch.dir, { "take.wav", "--threshold", "-10", "-o", "twice.wav", "--at", "52000:range=30", "--at",
                                                   juce::String (at) + ":threshold=-20", "--at", "52000:range=10", "--at",
                                                   juce::String (at) + ":threshold=-50" });
    ASSERT_EQ (twice.exitCode, 0) << twice.err;

    juce::MemoryBlock m1, m2, m3, m4;
    scratch.dir.getChildFile ("twice.wav").loadFileAsData (m4);
    scratch.dir.getChildFile ("moved.wav").loadFileAsData (m1);
    scratch.dir.getChildFile ("filed.wav").loadFileAsData (m2);
    scratch.dir.getChildFile ("timed.wav").loadFileAsData (m3);
    EXPECT_EQ (m1, m2) << "file and flags";
    EXPECT_EQ (m1, m3) << "samples and seconds";
    EXPECT_EQ (m1, m4) << "the later of two moves at one sample";
}

}   // namespace
}   // namespace vt::test
