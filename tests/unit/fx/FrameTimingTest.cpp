// How the frame cuts blocks, moves the transport, changes latency, reports and passes
// messages on.
#include "AllocationCounter.h"
#include "FrameTestEngine.h"

#include <gtest/gtest.h>

#include <random>

using vt::test::FxSettings;
using vt::test::PassThroughFx;
using vt::test::runStereo;

namespace
{
// Checks the frame's bookkeeping around the effect: chunk lengths, position, latency changes,
// reports, messages and the side chain. PassThroughFx records what reaches its hooks, and the
// tests read those probes after process, report or handleMessage returns. Several tests depend on
// state kept between calls, such as a fade that advances chunk by chunk or peaks that a report
// takes away. The order of calls in them is thus part of what is tested.
constexpr double rate = 48000.0;

TEST (FrameBlocks, A300SampleBlockRunsAs128And128And44WithThePpqMovedPerChunk)
{
    PassThroughFx fx;
    fx.prepare (rate, 512, 2);
    FxSettings s;
    juce::AudioBuffer<float> buffer (2, 300);
    buffer.clear();

    vt::HostInfo playing;
    playing.playing = playing.hasPosition = true;
    playing.bpm = 120.0;
    playing.ppq = 8.0;
    fx.process (buffer, s.data(), playing);
    ASSERT_EQ (fx.chunkLengths, (std::vector<int> { 128, 128, 44 }));
    // At 120 bpm two quarter notes pass each second, so 128 samples move the position by about
    // 0.00533.
    const double perChunk = 128.0 / 48000.0 * 120.0 / 60.0;
    EXPECT_DOUBLE_EQ (fx.chunkPpq[0], 8.0);
    EXPECT_DOUBLE_EQ (fx.chunkPpq[1], 8.0 + perChunk);
    EXPECT_DOUBLE_EQ (fx.chunkPpq[2], 8.0 + 2.0 * perChunk);

    vt::HostInfo stopped = playing;
    stopped.playing = false;
    // Drops the positions of the playing run, so only the three stopped chunks are compared.
    fx.chunkPpq.clear();
    fx.process (buffer, s.data(), stopped);
    EXPECT_EQ (fx.chunkPpq, (std::vector<double> { 8.0, 8.0, 8.0 }));
}

TEST (FrameLatency, AChangeFrom96To192FadesDownSwitchesWaitsAndFadesUp)
{
    PassThroughFx fx;
    fx.prepare (rate, 512, 2);
    FxSettings s;
    s.mix = 0.0f;   // the dry path shows the fade on its own
    s.latency = 96.0f;
    const std::vector<float> dc (128, 0.5f);
    // 512 samples are more than the 96 of latency, so the dry path carries a steady 0.5 before the
    // change.
    for (int i = 0; i < 4; ++i) runStereo (fx, dc, dc, s.data(), 128);
    ASSERT_EQ (fx.latencySamples(), 96);

    s.latency = 192.0f;
    // The fade lasts 480 samples, 10 ms, so a chunk covers about 0.267 of it and the fourth chunk
    // reaches the end.
    const double step = 128.0 / 480.0;
    // The linear fade position is shaped by this curve. After the first chunk u is 0.733, which
    // gives a gain of 0.825 and an output of 0.412.
    auto smooth = [] (double u) { return u * u * (3.0 - 2.0 * u); };
    struct Expect
    {
        double fadeAtEnd;
        int latency;
        bool silent;
    };
    const Expect chunks[] = {
        { 1.0 - step, 96, false }, { 1.0 - 2 * step, 96, false }, { 1.0 - 3 * step, 96, false },
        { 0.0, 96, false },   // reaches nothing at its end
        { 0.0, 192, true },   // switched
        { 0.0, 192, true },   // while the 192 samples refill
        { step, 192, false },      { 2 * step, 192, false },      { 3 * step, 192, false },
        { 1.0, 192, false },
    };
    int index = 1;
    for (const auto& want : chunks)
    {
        // One chunk per call, so the latency can be read between chunks. It must stay 96 until the
        // fade has reached zero, and the new value needs two chunks, 256 samples, to refill 192.
        const auto out = runStereo (fx, dc, dc, s.data(), 128);
        EXPECT_NEAR (out.back(), 0.5 * smooth (want.fadeAtEnd), 1e-6) << "chunk " << index;
        EXPECT_EQ (fx.latencySamples(), want.latency) << "chunk " << index;
        if (want.silent)
        {
            for (float v : out) ASSERT_EQ (v, 0.0f) << "chunk " << index;
        }
        ++index;
    }
}

TEST (FrameLatency, LatencyIsHeldToTheLineAndMeasuredWithoutAudio)
{
    PassThroughFx fx;
    fx.prepare (rate, 512, 2);
    FxSettings s;
    s.latency = 1e6f;
    // Measuring applies the held value as well as returning it: latencySamples agrees though no
    // block was processed.
    EXPECT_EQ (fx.measureLatency (s.data()), vt::fx::Processor::maxLatency);
    EXPECT_EQ (fx.latencySamples(), vt::fx::Processor::maxLatency);
    s.latency = -5.0f;
    EXPECT_EQ (fx.measureLatency (s.data()), 0);
    fx.prepare (rate, 512, 2);
    EXPECT_EQ (fx.latencySamples(), 0);
}

TEST (FrameReport, KeysInOrderPeaksTakenAndLivenessPerReport)
{
    PassThroughFx fx;
    fx.prepare (rate, 512, 2);
    FxSettings s;
    s.out = -6.0f;
    std::vector<float> in (300, 0.0f);
    // A negative peak, so the report must use the magnitude. As the first block starts at the
    // settings, sample 10 already has the full -6 dB and outPk is about 0.401.
    in[10] = -0.8f;
    runStereo (fx, in, in, s.data(), 300);

    juce::DynamicObject first;
    fx.report (first);
    const juce::StringArray keys { "type", "inPk", "outPk", "latency", "load", "overruns", "sr", "live", "span" };
    // Must hold before the loop, which reads both lists by the same index.
    ASSERT_EQ (first.getProperties().size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) EXPECT_EQ (first.getProperties().getName (i).toString(), keys[i]);
    EXPECT_EQ (first.getProperty ("type").toString(), "meter");
    EXPECT_FLOAT_EQ ((float) first.getProperty ("inPk"), 0.8f);
    EXPECT_NEAR ((double) first.getProperty ("outPk"), 0.8 * std::pow (10.0, -6.0 / 20.0), 1e-6);
    EXPECT_TRUE ((bool) first.getProperty ("live"));
    EXPECT_EQ ((int) first.getProperty ("span"), 300);
    EXPECT_EQ ((double) first.getProperty ("sr"), rate);
    EXPECT_EQ ((int) first.getProperty ("overruns"), 0);

    // No audio ran since the first report, so the peaks and the span must have been taken by it,
    // not just read.
    juce::DynamicObject second;
    fx.report (second);
    EXPECT_FALSE ((bool) second.getProperty ("live"));
    EXPECT_EQ ((int) second.getProperty ("span"), 0);
    EXPECT_EQ ((double) second.getProperty ("inPk"), 0.0);
    EXPECT_EQ ((double) second.getProperty ("outPk"), 0.0);
}

TEST (FrameMessages, SetGoesToOnSetEverythingElseToOnMessage)
{
    PassThroughFx fx;
    fx.handleMessage (juce::JSON::parse (R"({"type": "set", "k": "x", "v": 1})"));
    EXPECT_EQ (fx.setKey, "x");
    EXPECT_EQ ((int) fx.setValue, 1);

    fx.handleMessage (juce::JSON::parse (R"({"type": "ping"})"));
    EXPECT_EQ (fx.otherMessage.getProperty ("type", {}).toString(), "ping");
    fx.handleMessage (juce::var (42));   // not an object: an empty type
    // Counts the ping and the bare number; the set message must not arrive here.
    EXPECT_EQ (fx.otherMessages, 2);
    EXPECT_EQ (fx.setKey, "x");
}

TEST (FrameSideChain, CleanedKeyForOneBlockOnly)
{
    PassThroughFx fx;
    fx.prepare (rate, 512, 2);
    FxSettings s;
    std::vector<float> side (64, 500.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // The key is handed over apart from the buffer, which is silent, so the 64 seen below can only
    // come from this pointer, held down from 500.
    fx.setSideChain (side.data(), nullptr);
    fx.process (buffer, s.data(), {});
    EXPECT_TRUE (fx.sawSide);
    EXPECT_EQ (fx.firstKey, 64.0);

    // No new setSideChain call before this block, so the earlier pointer must not be used again.
    fx.process (buffer, s.data(), {});
    EXPECT_FALSE (fx.sawSide);
    EXPECT_EQ (fx.firstKey, 0.0);
}

TEST (FrameBlocks, RandomBlockSizesAllocateNothingAndMatchOneLongBlock)
{
    PassThroughFx fx, reference;
    // The probe vectors grow with push_back, which would be counted as allocations.
    fx.recording = false;
    fx.prepare (rate, 512, 2);
    reference.prepare (rate, 512, 2);
    FxSettings s;
    // At this mix the wet signal and a dry one 77 samples later are blended, so a slip in the
    // delay at a block edge changes the output.
    s.mix = 30.0f;
    s.latency = 77.0f;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> in (20000);
    for (auto& x : in) x = noise (random);

    // 20000 samples in one call, far beyond the 512 given to prepare, must work too.
    const auto want = runStereo (reference, in, in, s.data(), 20000);

    juce::AudioBuffer<float> buffer (2, 4096);
    std::vector<float> got;
    std::uniform_int_distribution<int> size (1, 4096);
    size_t at = 0;
    size_t allocations = 0;
    while (at < in.size())
    {
        const int n = (int) std::min ((size_t) size (random), in.size() - at);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch) std::copy (in.begin() + (long) at, in.begin() + (long) at + n, buffer.getWritePointer (ch));
        {
            // The scope surrounds process alone, since resizing the buffer and growing got may
            // allocate.
            vt::test::AllocationScope scope;
            fx.process (buffer, s.data(), {});
            allocations += scope.count();
        }
        got.insert (got.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        at += (size_t) n;
    }
    EXPECT_EQ (allocations, 0u);
    ASSERT_EQ (got.size(), want.size());
    // Exact equality: where the host cuts its blocks must leave no trace in the samples.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ (got[i], want[i]) << "sample " << i;
}

}   // namespace
