// Many files at once: each rendered exactly as alone, a damaged one reported and the rest
// going on, and memory that grows with the jobs, not with the files' lengths.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vt::test
{
namespace
{
juce::AudioBuffer<float> take (int channels, double rate, double seconds, double hz)
{
    juce::AudioBuffer<float> b (channels, (int) (rate * seconds));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const float level = std::fmod (t, 0.3) < 0.1 ? 0.4f : 0.002f;
        for (int c = 0; c < channels; ++c) b.setSample (c, i, level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * t));
    }
    return b;
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

TEST (RenderBatch, RendersEachAsAloneAndReportsTheDamagedOne)
{
    ScratchFolder scratch;
    writeAudio (scratch.dir.getChildFile ("one.wav"), take (2, 48000.0, 1.3, 440.0), 48000.0, 24);
    writeAudio (scratch.dir.getChildFile ("two.aiff"), take (1, 44100.0, 0.9, 660.0), 44100.0, 16, true);
    scratch.dir.getChildFile ("broken.wav").replaceWithText ("RIFF, they said");
    scratch.dir.getChildFile ("out").createDirectory();

    const juce::StringArray common { "--threshold", "-30", "--bits", "24" };
    auto args = common;
    args.addArray ({ "-d", "out", "--jobs", "2", "one.wav", "broken.wav", "two.aiff" });
    const auto batch = runRenderer (scratch.dir, args);
    EXPECT_EQ (batch.exitCode, 1) << batch.err;
    const auto errLines = juce::StringArray::fromLines (batch.err.trimEnd());
    EXPECT_EQ (errLines.size(), 1) << batch.err;
    EXPECT_TRUE (batch.err.contains ("broken.wav")) << batch.err;
    EXPECT_TRUE (batch.out.contains ("2 of 3 files rendered, 1 failed")) << batch.out;
    EXPECT_TRUE (batch.out.contains ("FAILED")) << batch.out;

    for (const char* input : { "one.wav", "two.aiff" })
    {
        auto alone = common;
        alone.addArray ({ input, "-o", "alone.wav" });
        ASSERT_EQ (runRenderer (scratch.dir, alone).exitCode, 0);
        const auto name = juce::File::createFileWithoutCheckingPath (juce::String ("/") + input).getFileNameWithoutExtension() + ".wav";
        EXPECT_EQ (bytesOf (scratch.dir.getChildFile ("out/" + name)), bytesOf (scratch.dir.getChildFile ("alone.wav"))) << input;
    }
    EXPECT_FALSE (scratch.dir.getChildFile ("out/broken.wav").exists());
    EXPECT_EQ (juce::StringArray::fromLines (batch.out.trimEnd()).size(), 5) << "a header, three rows, a total:\n" << batch.out;

    // An output folder that holds an input: that input is never overwritten.
    const auto again = runRenderer (scratch.dir, { "-d", ".", "one.wav" });
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_TRUE (again.err.contains ("would overwrite the input")) << again.err;
}

// Two jobs of long files cost no more than two jobs of short ones.
TEST (RenderBatch, MemoryStaysFlatPerJob)
{
    ScratchFolder scratch;
    auto writeLong = [&] (const juce::String& name, int seconds) {
        const auto second = take (2, 48000.0, 1.0, 440.0);
        std::unique_ptr<juce::AudioFormatWriter> w (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (scratch.dir.getChildFile (name)), 48000.0, 2, 16, {}, 0));
        for (int s = 0; s < seconds; ++s) w->writeFromAudioSampleBuffer (second, 0, second.getNumSamples());
    };
    for (const char* n : { "s1.wav", "s2.wav" }) writeLong (n, 4);
    for (const char* n : { "l1.wav", "l2.wav" }) writeLong (n, 60);
    const auto brief = runRenderer (scratch.dir, { "-d", "short", "--jobs", "2", "s1.wav", "s2.wav" });
    const auto lengthy = runRenderer (scratch.dir, { "-d", "long", "--jobs", "2", "l1.wav", "l2.wav" });
    ASSERT_EQ (brief.exitCode, 0) << brief.err;
    ASSERT_EQ (lengthy.exitCode, 0) << lengthy.err;
    EXPECT_GE (scratch.dir.getChildFile ("long/l2.wav").getSize(), 60 * 48000 * 8);
    // 2 x 56 s of stereo float would be 43 MB held; a few MB of slack for the allocator.
    EXPECT_LT (lengthy.peakKilobytes - brief.peakKilobytes, 8 * 1024)
        << "short " << brief.peakKilobytes << " kB, long " << lengthy.peakKilobytes << " kB";
}

// On a terminal the batch has one progress line, redrawn in place; an error is printed on
// a line of its own above it, and the line is cleared before the table.
TEST (RenderBatch, OneProgressLineOnATerminal)
{
    ScratchFolder scratch;
    writeAudio (scratch.dir.getChildFile ("a.wav"), take (2, 48000.0, 6.0, 440.0), 48000.0, 16);
    writeAudio (scratch.dir.getChildFile ("b.wav"), take (2, 48000.0, 6.0, 550.0), 48000.0, 16);
    scratch.dir.getChildFile ("c.wav").replaceWithText ("not audio");
    // script gives the renderer a terminal; what it saw comes back on script's output.
    const auto run = runScript (scratch.dir, "script -qec \"" + rendererCommand() + " -d out --jobs 2 a.wav b.wav c.wav\" /dev/null");
    EXPECT_EQ (run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE (run.out.contains ("\rrendering 3 files [")) << run.out;
    EXPECT_TRUE (run.out.contains ("] 100%  2 done, 1 failed")) << run.out;
    int errorLines = 0;
    for (const auto& line : juce::StringArray::fromTokens (run.out, "\n", ""))
    {
        // The terminal ends each line with CR LF; the bar is redrawn after a bare CR.
        const auto shown = line.trimCharactersAtEnd ("\r").fromLastOccurrenceOf ("\r", false, false);
        EXPECT_FALSE (shown.startsWith ("rendering")) << "the bar was left in the text: " << line;
        errorLines += shown.startsWith ("vantrel-gate-render: ") ? 1 : 0;
    }
    EXPECT_EQ (errorLines, 1) << run.out;
    EXPECT_TRUE (run.out.contains ("2 of 3 files rendered, 1 failed")) << run.out;
}

}   // namespace
}   // namespace vt::test
