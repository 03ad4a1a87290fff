// Expander, ducker, stereo link and the external key.
#include "gate/GateMath.h"
#include "GateRig.h"

#include <gtest/gtest.h>

using namespace gate::test;
using gate::Setting;

namespace
{
// Default latency in samples, 2 ms of look-ahead at 48 kHz; gainAt takes it to pair output with
// input.
constexpr size_t D = 96;

TEST (GateExpander, SoftKneeCurve)
{
    // Reduction is in positive dB. The knee spans -29 to -23 dB: at -26 it gives (0 + 3)^2 / 12 =
    // 0.75, at -29 the 3 dB of the straight slope. At -100 the slope's 74 dB stops at the range of
    // 40.
    struct Case
    {
        double level, reduction;
    };
    // Ratio 2, knee 6 dB, threshold -26 dB, range 40 dB.
    for (auto c : { Case { -36.0, 10.0 }, Case { -26.0, 0.75 }, Case { -23.0, 0.0 }, Case { -20.0, 0.0 }, Case { -29.0, 3.0 },
                    Case { -100.0, 40.0 } })
        EXPECT_NEAR (gate::expand (c.level, -26.0, 2.0, 6.0, 40.0), c.reduction, 1e-12) << c.level << " dB";
}

TEST (GateExpander, SteadyLevelsGetTheirReduction)
{
    struct Case
    {
        double level, reduction;
    };
    for (auto c : { Case { -36.0, 10.0 }, Case { -26.0, 0.75 }, Case { -20.0, 0.0 } })
    {
        GateRig rig;
        rig[Setting::mode] = 1.0f;
        const auto in = dc (24000, dbToGain (c.level));
        const auto out = rig.run (in);
        // Read at the last sample, half a second in, when the gain has settled.
        const double db = 20.0 * std::log10 (gainAt (out, in, in.size() - 1, D));
        EXPECT_NEAR (db, -c.reduction, 1e-4) << c.level << " dB";
    }
}

TEST (GateDuck, AKeyAboveThresholdPullsTheSoundDownAndReleaseLetsItBack)
{
    GateRig rig;
    rig[Setting::mode] = 2.0f;
    rig[Setting::ext] = 1.0f;
    const size_t on = 4800, off = 14400;
    const auto in = dc (off + 14000, 0.1f);
    // The main input, at -20 dB, is itself above the -26 dB threshold, so ducking before `on`
    // would show that the wrong signal is the key.
    const auto side = join (join (dc (on, 0.0f), dc (off - on, 0.3f)), dc (14000, 0.0f));
    const auto out = rig.run (in, nullptr, nullptr, &side);

    EXPECT_EQ (gainAt (out, in, on - 1, D), 1.0);
    EXPECT_NEAR (gainAt (out, in, on + 10, D), 0.01, 1e-7) << "down in ATTACK";
    EXPECT_NEAR (gainAt (out, in, off + 2000, D), 0.01, 1e-7) << "held";
    EXPECT_GT (gainAt (out, in, off + 8000, D), 0.05) << "rising in RELEASE";
    EXPECT_EQ (gainAt (out, in, off + 12000, D), 1.0);
    EXPECT_EQ ((int) rig.report().getProperty ("ext"), 1);
}

TEST (GateLink, FullLinkOpensBothChannelsNoLinkLetsEachDecide)
{
    struct Case
    {
        float link;
        double quietGain;
    };
    // The left channel is at -20 dB and the right at -60 dB, so unlinked the right one falls by
    // the full 40 dB range, to 0.01.
    for (auto c : { Case { 100.0f, 1.0 }, Case { 0.0f, 0.01 } })
    {
        GateRig rig;
        rig[Setting::link] = c.link;
        const auto loud = dc (4800, 0.1f), quiet = dc (4800, 0.001f);
        std::vector<float> outR;
        const auto outL = rig.run (loud, &quiet, &outR);
        EXPECT_EQ (gainAt (outL, loud, 4000, D), 1.0) << "link " << c.link;
        EXPECT_NEAR (gainAt (outR, quiet, 4000, D), c.quietGain, 1e-6) << "link " << c.link;
    }
}

TEST (GateExtKey, WithoutASideChainTheMainInputIsTheKey)
{
    struct Case
    {
        bool connected;
        double gain;
        int ext;
    };
    // EXT is on in both cases. A null side-chain falls back to the main input and reports 0, while
    // a connected but silent one is a real key that keeps the gate shut.
    for (auto c : { Case { false, 1.0, 0 }, Case { true, 0.01, 1 } })
    {
        GateRig rig;
        rig[Setting::ext] = 1.0f;
        const auto in = dc (4800, 0.1f);
        const auto silentSide = dc (4800, 0.0f);
        const auto out = rig.run (in, nullptr, nullptr, c.connected ? &silentSide : nullptr);
        EXPECT_NEAR (gainAt (out, in, 4000, D), c.gain, 1e-6) << "side-chain " << c.connected;
        EXPECT_EQ ((int) rig.report().getProperty ("ext"), c.ext);
    }
}

}   // namespace
