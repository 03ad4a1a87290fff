// A decision setting moved while sound plays: the gain leaves through the settling
// smoothers for a quarter second; at rest they are bypassed exactly.
#include "GateRig.h"

#include <gtest/gtest.h>

using namespace gate::test;
using gate::Setting;

namespace
{
constexpr size_t D = 96;

double largestGainStep (const std::vector<float>& out, const std::vector<float>& in, size_t from, size_t to)
{
    double largest = 0.0;
    for (size_t i = from + 1; i < to; ++i) largest = std::max (largest, std::abs (gainAt (out, in, i, D) - gainAt (out, in, i - 1, D)));
    return largest;
}

TEST (GateSettling, AtRestAnOpeningTakesTheBareAttack)
{
    GateRig rig;
    const size_t rise = 24000;
    const auto in = join (dc (rise, 0.01f), dc (4800, 0.1f));
    const auto out = rig.run (in);
    // ATTACK 0.1 ms is 4.8 samples: the unsmoothed line reaches 1 on the fifth sample.
    EXPECT_NEAR (gainAt (out, in, rise, D), 0.01 + 0.99 / 4.8, 1e-6);
    EXPECT_EQ (gainAt (out, in, rise + 4, D), 1.0);
}

TEST (GateSettling, MovingTheThresholdOverAPlayingSoundGlidesAndThenRestsExactly)
{
    GateRig rig;
    const size_t moved = 24000;
    const auto in = dc (2 * moved, 0.01f);   // -40 dB: shut
    auto out = rig.run (std::vector<float> (in.begin(), in.begin() + (long) moved));
    rig[Setting::threshold] = -50.0f;   // now below the level: opens
    out = join (out, rig.run (std::vector<float> (in.begin() + (long) moved, in.end())));

    EXPECT_NEAR (gainAt (out, in, moved - 1, D), 0.01, 1e-7);
    EXPECT_LT (largestGainStep (out, in, moved - 10, moved + 12000), 0.01) << "no step like the bare 0.1 ms attack";
    EXPECT_NEAR (gainAt (out, in, moved + 2000, D), 1.0, 1e-3);

    // A quarter second later the smoothers are out of the way again.
    const size_t rise = 24000;
    const auto later = join (dc (rise, 0.01f), dc (2000, 0.001f));
    const auto tail = rig.run (later);
    EXPECT_EQ (gainAt (tail, later, rise - 1, D), 1.0);
}

}   // namespace

namespace
{

TEST (GateSettling, AWatchedSettingSmoothsOpeningsForAQuarterSecondOnly)
{
    // KNEE is watched but does nothing in Gate mode: only the settling shows.
    struct Case
    {
        double after;
        bool smoothed;
    };
    for (auto c : { Case { 0.1, true }, Case { 0.3, false } })
    {
        GateRig rig;
        const size_t moved = 24000, rise = moved + (size_t) (c.after * 48000.0);
        const auto in = join (dc (rise, 0.01f), dc (4800, 0.1f));
        auto out = rig.run (std::vector<float> (in.begin(), in.begin() + (long) moved));
        rig[Setting::knee] = 12.0f;
        out = join (out, rig.run (std::vector<float> (in.begin() + (long) moved, in.end())));

        const double firstStep = gainAt (out, in, rise, D) - 0.01;
        if (c.smoothed) EXPECT_LT (firstStep, 0.01) << c.after << " s after the move";
        else EXPECT_NEAR (firstStep, 0.99 / 4.8, 1e-6) << c.after << " s after the move";
    }
}

}   // namespace
