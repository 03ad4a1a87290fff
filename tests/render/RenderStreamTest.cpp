// The renderer on long and damaged files: the same bytes as before for files that fit in
// memory, flat memory for long ones, clear errors for broken ones, and clean interrupts.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace vt::test
{
namespace
{
// A take with something for a gate to do: bursts of a tone over a low noise, seeded.
juce::AudioBuffer<float> seededTake (int channels, double rate, double seconds, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, (int) (rate * seconds));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const bool burst = std::fmod (t, 0.5) < 0.12;
        const float tone = burst ? 0.6f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t) : 0.0f;
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, tone + 0.004f * (random.nextFloat() * 2.0f - 1.0f));
    }
    return b;
}

juce::String fnv1a (const juce::File& f)
{
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    juce::uint64 h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < data.getSize(); ++i)
        h = (h ^ (juce::uint8) data[i]) * 0x100000001b3ull;
    return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16);
}

// Outputs of the renderer as it was when it held whole files in memory: streaming must
// not change a byte of them.
TEST (RenderStream, SameBytesAsTheWholeFileRenderer)
{
    struct Case { bool aiff; int channels; double rate; int bits; double seconds; juce::StringArray args; const char* fnv; };
    const Case cases[] = {
        { false, 2, 48000.0, 16, 2.3, {}, "0f6079a43d29f7b4" },
        { false, 2, 44100.0, 32, 1.7, { "--align", "--bits", "24" }, "f4b9367a9669cf74" },
        { true, 1, 96000.0, 24, 1.1, { "--full", "--set", "look=5", "--align", "--block", "100" }, "927ce5b35e99c12f" },
        { false, 1, 22050.0, 8, 0.6, { "--block", "1" }, "873940e020420f62" },
        { true, 2, 48000.0, 16, 1.3, { "--align", "--plot", "take.png", "--block", "333" }, "da36223093f07593" },
        { false, 2, 32000.0, 24, 0.01, { "--full", "--block", "4096" }, "183d21a13a968842" },
    };
    int seed = 1;
    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        const auto name = juce::String ("take.") + (c.aiff ? "aiff" : "wav");
        writeAudio (scratch.dir.getChildFile (name), seededTake (c.channels, c.rate, c.seconds, seed++), c.rate, c.bits, c.aiff);
        auto args = c.args;
        args.addArray ({ name, "-o", "out.wav" });
        const auto run = runRenderer (scratch.dir, args);
        ASSERT_EQ (run.exitCode, 0) << run.err;
        const auto sum = fnv1a (scratch.dir.getChildFile ("out.wav"));
        EXPECT_EQ (sum, juce::String (c.fnv)) << args.joinIntoString (" ");
    }
}

} // namespace
} // namespace vt::test
