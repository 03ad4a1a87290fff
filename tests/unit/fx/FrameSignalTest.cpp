// What the frame does to the signal: cleaning, dry alignment, MIX / OUTPUT / BYPASS and
// their glides, the output check.
#include "FrameTestEngine.h"

#include <gtest/gtest.h>

#include <limits>

using vt::test::FxSettings;
using vt::test::PassThroughFx;
using vt::test::runStereo;

namespace
{
// Drives a pass-through engine with known signals and compares what comes out sample by sample, so
// a difference beyond the stated tolerance is the frame's doing. Each test prepares its own
// engine, fills in the settings and mostly goes through runStereo, which cuts the signal into
// blocks and carries engine state from one call to the next. Tests that need a settled engine
// therefore run it once before changing a setting. Inputs stay well under 64 except where the
// limit itself is tested.
constexpr double rate = 48000.0;

struct CleanCase
{
    float in;
    float out;
};

class FrameCleaning : public ::testing::TestWithParam<CleanCase>
{};

// 64 samples take only the four-wide path; 67 leave three for the scalar tail.
TEST_P (FrameCleaning, InputIsCleanedOnTheWayIn)
{
    for (const int block : { 64, 67 })
    {
        PassThroughFx fx;
        fx.prepare (rate, 512, 2);
        FxSettings s;
        std::vector<float> in ((size_t) block, GetParam().in);
        std::vector<float> outR;
        // The block size equals the signal length, so the engine gets it in one call.
        auto outL = runStereo (fx, in, in, s.data(), block, &outR);
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ (outL[i], GetParam().out) << "block " << block << ", sample " << i;
            ASSERT_EQ (outR[i], GetParam().out) << "block " << block << ", sample " << i;
        }
    }
}

// Tiny values of either sign become 0, finite ones are held to ±64, and NaN and both infinities
// become 0.
INSTANTIATE_TEST_SUITE_P (Values, FrameCleaning,
                          ::testing::Values (CleanCase { 0.25f, 0.25f }, CleanCase { -0.75f, -0.75f }, CleanCase { 1e-25f, 0.0f },
                                             CleanCase { -1e-25f, 0.0f }, CleanCase { 100.0f, 64.0f }, CleanCase { -100.0f, -64.0f },
                                             CleanCase { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                                             CleanCase { std::numeric_limits<float>::infinity(), 0.0f },   // unusable, not loud
                                             CleanCase { -std::numeric_limits<float>::infinity(), 0.0f }));

TEST (FrameMix, MixZeroGivesTheDrySignalDelayedByTheLatency)
{
    PassThroughFx fx;
    fx.prepare (rate, 512, 2);
    FxSettings s;
    s.mix = 0.0f;
    s.latency = 96.0f;
    const auto in = vt::test::ramp (2000);
    const auto out = runStereo (fx, in, in, s.data(), 512);

    EXPECT_EQ (fx.latencySamples(), 96);
    // The delay line starts empty, so the first input sample comes out at index 96.
    for (size_t i = 0; i < 96; ++i) ASSERT_EQ (out[i], 0.0f);
    for (size_t i = 96; i < in.size(); ++i) ASSERT_FLOAT_EQ (out[i], in[i - 96]) << "sample " << i;
}

TEST (FrameMix, BypassGivesUnityDryWhateverTheOutputSetting)
{
    for (float outDb : { -24.0f, 0.0f, 24.0f })
    {
        PassThroughFx fx;
        fx.prepare (rate, 512, 2);
        FxSettings s;
        s.out = outDb;
        s.bypass = 1.0f;
        s.latency = 32.0f;
        const auto in = vt::test::ramp (1500);
        const auto out = runStereo (fx, in, in, s.data(), 256);
        // The comparison is exact and against the plain input: a leaked OUTPUT gain of 24 dB would
        // scale it by about 15.8.
        for (size_t i = 32; i < in.size(); ++i) ASSERT_EQ (out[i], in[i - 32]) << "OUTPUT " << outDb << " dB, sample " << i;
    }
}

TEST (FrameGlides, OutputGlidesTo63PercentIn20MsAndLandsExactly)
{
    PassThroughFx fx;
    fx.prepare (rate, 512, 2);
    FxSettings s;
    std::vector<float> in (48000, 0.5f);
    // Lets the engine start and settle at 0 dB. Without this run the next one would be the first
    // after prepare and would start at -6 dB with no glide.
    const auto head = runStereo (fx, std::vector<float> (256, 0.5f), std::vector<float> (256, 0.5f), s.data(), 256);
    EXPECT_EQ (head.back(), 0.5f);

    s.out = -6.0f;
    const auto out = runStereo (fx, in, in, s.data(), 128);
    const double target = std::pow (10.0, -6.0 / 20.0);
    // Sample 959 ends the first 960 samples, 20 ms at 48 kHz. Dividing by the 0.5 input gives the
    // gain, and the quotient is the part of the way from 1 to about 0.501 already covered,
    // expected near 0.632.
    const double movedAt20ms = (1.0 - out[959] / 0.5) / (1.0 - target);
    EXPECT_NEAR (movedAt20ms, 1.0 - std::exp (-1.0), 0.01);

    // Monotonic on the way, then exactly on target.
    for (size_t i = 1; i < 5000; ++i) ASSERT_LE (out[i], out[i - 1]);
    EXPECT_EQ (out.back(), (float) (0.5 * target));
}

TEST (FrameGlides, FirstBlockAfterPrepareStartsAtTheSettingsWithLatencyApplied)
{
    PassThroughFx fx;
    fx.prepare (rate, 512, 2);
    FxSettings s;
    s.mix = 0.0f;
    s.out = -6.0f;
    s.latency = 40.0f;
    const auto in = vt::test::ramp (512);
    const auto out = runStereo (fx, in, in, s.data(), 512);
    const double g = std::pow (10.0, -6.0 / 20.0);
    EXPECT_EQ (fx.latencySamples(), 40);
    // Checked from the first delayed sample on, so a gain still gliding up or down to -6 dB would
    // fail at once.
    for (size_t i = 40; i < in.size(); ++i) ASSERT_EQ (out[i], (float) (in[i - 40] * g)) << "sample " << i;
}

TEST (FrameOutputCheck, ABadOutputSampleIsSilencedInBothChannelsAndTheEngineResetOnce)
{
    PassThroughFx fx;
    fx.prepare (rate, 512, 2);
    FxSettings s;
    const auto in = vt::test::ramp (256, 0.002f);
    runStereo (fx, in, in, s.data(), 128);
    // Only the difference is tested, so resets made while preparing don't count.
    const int resetsBefore = fx.resets;

    // The fault goes into the left channel only and disarms itself after one chunk, yet sample 5
    // must be silent on the right too. Its neighbours must pass untouched.
    fx.faultAt = 5;
    std::vector<float> outR;
    const auto outL = runStereo (fx, in, in, s.data(), 128, &outR);
    EXPECT_EQ (fx.resets, resetsBefore + 1);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float want = i == 5 ? 0.0f : in[i];
        ASSERT_EQ (outL[i], want) << "sample " << i;
        ASSERT_EQ (outR[i], want) << "sample " << i;
    }
}

TEST (FrameBlocks, MonoBlockAndEmptyBlock)
{
    PassThroughFx fx;
    fx.prepare (rate, 512, 2);
    FxSettings s;
    juce::AudioBuffer<float> mono (1, 100);
    // Alternates +200 and -200, so both limits are checked on the single channel.
    for (int i = 0; i < 100; ++i) mono.setSample (0, i, 200.0f * (i % 2 == 0 ? 1.0f : -1.0f));
    fx.process (mono, s.data(), {});
    for (int i = 0; i < 100; ++i) ASSERT_EQ (mono.getSample (0, i), i % 2 == 0 ? 64.0f : -64.0f);

    juce::AudioBuffer<float> empty (2, 0);
    const size_t chunksBefore = fx.chunkLengths.size();
    fx.process (empty, s.data(), {});
    // With no samples to handle, run must not be called at all.
    EXPECT_EQ (fx.chunkLengths.size(), chunksBefore);
}

}   // namespace

TEST (FrameReset, AHostResetSoundsLikeAFreshPrepare)
{
    // Heard through the dry path with a latency, the output gliding when the reset comes.
    PassThroughFx used, fresh;
    used.prepare (rate, 512, 2);
    fresh.prepare (rate, 512, 2);
    FxSettings s;
    s.mix = 0.0f;
    s.latency = 96.0f;
    const auto in = vt::test::ramp (1000, 0.002f);
    runStereo (used, in, in, s.data(), 256);
    s.out = -12.0f;
    // These 1000 samples last about 21 ms, so the glide to -12 dB is only some two thirds done
    // when the reset comes.
    runStereo (used, in, in, s.data(), 100);
    const int resetsBefore = used.resets;

    used.clearAudio();
    EXPECT_EQ (used.resets, resetsBefore + 1) << "the effect clears its own state too";
    std::vector<float> usedR, freshR;
    const auto usedL = runStereo (used, in, in, s.data(), 256, &usedR);
    const auto freshL = runStereo (fresh, in, in, s.data(), 256, &freshR);
    // Silence here shows that the old audio has left the delay line.
    for (size_t i = 0; i < 96; ++i) ASSERT_EQ (usedL[i], 0.0f) << "sample " << i;
    for (size_t i = 0; i < in.size(); ++i)
    {
        // The fresh engine takes -12 dB at once in its first block, so equality also shows that
        // the reset ended the unfinished glide.
        ASSERT_EQ (usedL[i], freshL[i]) << "sample " << i;
        ASSERT_EQ (usedR[i], freshR[i]) << "sample " << i;
    }
    EXPECT_EQ (used.latencySamples(), 96) << "the latency in force is kept";
}
