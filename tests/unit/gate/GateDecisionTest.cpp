// When the gate opens and closes, and how its gain moves.
#include "GateRig.h"

#include <gtest/gtest.h>

using namespace gate::test;
using gate::Setting;

namespace
{
// Feeds steady levels, level steps and sines to the gate and derives its gain by comparing each
// output sample with the input D samples earlier. Because the decision is made before the delayed
// sound comes out, switching points are predicted in samples from detector window, hold and
// look-ahead. The report gives a second view through open, red and flips. Loops begin after the
// start-up stretch, where the delay is still empty and the wake fade runs.
constexpr size_t D = 96;   // the default 2 ms look-ahead at 48 kHz

// First output sample at or after `from` whose gain is below 1.
size_t firstReduced (const std::vector<float>& out, const std::vector<float>& in, size_t from)
{
    // The slack of 1e-9 keeps rounding from counting as a reduction. If the gain never drops, the
    // result is out.size(), which callers use as "stayed open".
    for (size_t i = from; i < out.size(); ++i)
        if (gainAt (out, in, i, D) < 1.0 - 1e-9) return i;
    return out.size();
}

TEST (GateOpening, OpensWithinAFewSamplesThenPassesTheInputDelayedByTheLookAhead)
{
    GateRig rig (48000.0, 16);
    ASSERT_EQ (rig.latency(), (int) D);
    const auto in = sine (4800, 1000.0, 0.1);   // peaks at -20 dBFS
    // Sixteen samples are fewer than the 96 of look-ahead, so the output is still silent and only
    // the report can show that the gate has opened.
    const auto first = rig.run (std::vector<float> (in.begin(), in.begin() + 16));
    const auto r = rig.report();
    EXPECT_EQ ((int) r.getProperty ("open"), 1);
    EXPECT_EQ ((double) r.getProperty ("redMin"), 0.0) << "fully open within the first 16 samples";

    const auto rest = rig.run (std::vector<float> (in.begin() + 16, in.end()));
    auto out = join (first, rest);
    for (size_t i = 0; i < D; ++i) ASSERT_EQ (out[i], 0.0f);
    for (size_t i = D + 192; i < in.size(); ++i)   // once the 4 ms wake fade is over
        ASSERT_EQ (out[i], in[i - D]) << "sample " << i;
}

// The open level belongs to the open side: a steady 1.0 against a 0 dB threshold opens the
// gate, 0.99 leaves it shut.
TEST (GateOpening, ALevelExactlyOnTheThresholdOpensJustBelowItStaysShut)
{
    struct Case
    {
        float level;
        int open;
        double gain;
    };
    // 0.99 is about -0.09 dB. The shut gain of 0.01 is the 40 dB range.
    for (auto c : { Case { 1.0f, 1, 1.0 }, Case { 0.99f, 0, 0.01 } })
    {
        GateRig rig;
        rig[Setting::threshold] = 0.0f;
        const auto in = dc (2000, c.level);
        const auto out = rig.run (in);
        EXPECT_EQ ((int) rig.report().getProperty ("open"), c.open) << "level " << c.level;
        for (size_t i = 1000; i < in.size(); ++i)
            ASSERT_NEAR (gainAt (out, in, i, D), c.gain, 1e-6) << "level " << c.level << ", sample " << i;
    }
}

TEST (GateOpening, RestsAtTheFloorForAGateAndOpenForADuckerAfterACleanStart)
{
    struct Case
    {
        int mode;
        double red;
        double restGain;
    };
    // A negative restGain marks a mode for which only the report is checked, not the audio.
    for (auto c : { Case { 0, 40.0, 0.01 }, Case { 1, 40.0, -1.0 }, Case { 2, 0.0, 1.0 } })
    {
        GateRig rig;
        rig[Setting::mode] = (float) c.mode;
        rig.run (dc (128, 0.0f));
        const auto r = rig.report();
        EXPECT_NEAR ((double) r.getProperty ("red"), c.red, 1e-4) << "mode " << c.mode;
        EXPECT_NEAR ((double) r.getProperty ("redMin"), c.red, 1e-4) << "mode " << c.mode;

        if (c.restGain < 0.0) continue;
        const auto in = dc (2000, 0.001f);   // -60 dB: below the threshold
        // A second rig, so the silent block above has no part in the audio check.
        GateRig quiet;
        quiet[Setting::mode] = (float) c.mode;
        const auto out = quiet.run (in);
        for (size_t i = 400; i < in.size(); ++i)
            ASSERT_NEAR (gainAt (out, in, i, D), c.restGain, 1e-6) << "mode " << c.mode << " sample " << i;
    }
}

TEST (GateClosing, InsideTheHysteresisBandItStaysOpenBelowItClosesAfterDetectorAndHold)
{
    const size_t fall = 9600;
    // Threshold -26, hysteresis 4, hold 60 ms: the detector holds the old peak for 241
    // samples (W = 240), then holdN = 2880 - 240 + 96 = 2736 samples run out.
    struct Case
    {
        double levelDb;
        size_t closesAfter;
    };
    // The gate opens at -26 dB but shuts only below -30. So -28 keeps it open, while -31 shuts it
    // 2976 samples after the fall, at sample 12576.
    for (auto c : { Case { -28.0, 0 }, Case { -31.0, 240 + 2736 } })
    {
        GateRig rig;
        const auto in = join (dc (fall, 0.1f), dc (12000, dbToGain (c.levelDb)));
        const auto out = rig.run (in);
        // Starting at 400 skips the 96 samples of delay and the 192 of wake fade.
        const size_t at = firstReduced (out, in, 400);
        const auto r = rig.report();
        if (c.closesAfter == 0)
        {
            EXPECT_EQ (at, out.size()) << c.levelDb << " dB";
            EXPECT_EQ ((int) r.getProperty ("open"), 1);
            EXPECT_EQ ((int) r.getProperty ("flips"), 2) << "each channel opened once";
        }
        else
        {
            EXPECT_EQ (at, fall + c.closesAfter) << c.levelDb << " dB";
            EXPECT_EQ ((int) r.getProperty ("open"), 0);
            EXPECT_EQ ((int) r.getProperty ("flips"), 4) << "each channel opened and shut once";
        }
    }
}

TEST (GateClosing, HoldOfOneMillisecondIsExactlyNoHold)
{
    const size_t fall = 4800;
    const auto in = join (dc (fall, 0.1f), dc (6000, 0.001f));
    GateRig oneMs, none;
    oneMs[Setting::hold] = 1.0f;
    none[Setting::hold] = 0.0f;
    const auto a = oneMs.run (in);
    const auto b = none.run (in);
    // One millisecond is 48 samples, less than the 240 the detector already holds the peak, so the
    // hold adds nothing and both outputs must be identical.
    EXPECT_EQ (a, b);
    EXPECT_EQ (firstReduced (a, in, 400), fall + 240 + D) << "detector window plus look-ahead only";
}

TEST (GateGain, ReleaseIsAStraightLineInDecibels)
{
    const size_t fall = 4800;
    // Sample 7776: the fall, then the detector window, then the hold with the look-ahead counted
    // in.
    const size_t closes = fall + 240 + 2736;
    const auto in = join (dc (fall, 0.1f), dc (closes - fall + 12000, 0.001f));
    GateRig rig;   // release 180 ms, range 40 dB
    const auto out = rig.run (in);
    ASSERT_EQ (firstReduced (out, in, 400), closes);

    // 40 dB over 8640 samples is about -0.00463 dB each. The first reduced sample has already
    // taken one such step.
    const double perSample = -40.0 / (0.180 * 48000.0);
    auto db = [&] (size_t i) { return 20.0 * std::log10 (gainAt (out, in, i, D)); };
    EXPECT_NEAR (db (closes), perSample, 1e-4);
    // Stops about ten samples short of the full 8640, before the line meets the floor.
    for (size_t i = closes + 1; i < closes + 8630; ++i) ASSERT_NEAR (db (i) - db (i - 1), perSample, 1e-4) << "sample " << i;
    EXPECT_NEAR (gainAt (out, in, closes + 8700, D), 0.01, 1e-7) << "lands on the floor";
}

TEST (GateGain, AttackIsAStraightLineInAmplitude)
{
    const size_t rise = 4800;
    const auto in = join (dc (rise, 0.001f), dc (2000, 0.1f));
    GateRig rig;
    rig[Setting::attack] = 10.0f;   // 480 samples
    const auto out = rig.run (in);
    ASSERT_NEAR (gainAt (out, in, rise - 1, D), 0.01, 1e-7);
    // Each sample adds 0.99 / 480, about 0.00206, starting with the sample on which the input
    // rises. The loud part leaves the delay only at k = 96, when the gain is already near 0.21.
    for (size_t k = 0; k < 479; ++k) ASSERT_NEAR (gainAt (out, in, rise + k, D), 0.01 + (double) (k + 1) * 0.99 / 480.0, 1e-6) << "k " << k;
    // Exactly 1 on the 481st sample at the latest (rounding can leave the 480th a hair short).
    EXPECT_NEAR (gainAt (out, in, rise + 479, D), 1.0, 1e-6);
    EXPECT_EQ (gainAt (out, in, rise + 480, D), 1.0);
}

}   // namespace
