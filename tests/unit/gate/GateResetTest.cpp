// A host reset (transport stopped and started again) leaves the gate as a fresh start does.
#include "GateRig.h"

#include <gtest/gtest.h>

using namespace gate::test;
using gate::Setting;

namespace
{

TEST (GateReset, AfterAResetTheGateSoundsAsFreshlyPrepared)
{
    // Gate, expander and ducker: each left open and holding, or mid-release, by what came before.
    const auto before = join (sine (9000, 440.0, 0.5), dc (300, 0.0f));
    const auto after = join (join (dc (2000, 0.0f), sine (6000, 330.0, 0.3)), dc (7000, 0.001f));
    for (float mode : { 0.0f, 1.0f, 2.0f })
    {
        GateRig used, fresh;
        used[Setting::mode] = fresh[Setting::mode] = mode;
        used[Setting::hold] = fresh[Setting::hold] = 50.0f;
        used.run (before);

        used.engine.clearAudio();
        std::vector<float> usedR, freshR;
        const auto usedL = used.run (after, nullptr, &usedR);
        const auto freshL = fresh.run (after, nullptr, &freshR);
        for (size_t i = 0; i < after.size(); ++i)
        {
            ASSERT_EQ (usedL[i], freshL[i]) << "mode " << mode << " sample " << i;
            ASSERT_EQ (usedR[i], freshR[i]) << "mode " << mode << " sample " << i;
        }
    }
}

// After a clean start the look-ahead line is empty: the first D output samples are exact zeros,
// then the sound (and the untouched signal with it, here at MIX 0) comes in over 4 ms as a
// straight line from one step above zero, so it never reappears as a step.
TEST (GateReset, TheWakeFadeBringsTheSoundInAfterTheLookAheadWithoutAStep)
{
    constexpr size_t D = 96, fadeN = 192;   // 2 ms and 4 ms at 48 kHz
    constexpr float level = 0.5f;
    for (const float mix : { 100.0f, 0.0f })
    {
        GateRig rig;
        rig[Setting::mix] = mix;
        const auto in = dc (1024, level);   // loud from sample 0: the gate is open long before D
        const auto out = rig.run (in);
        for (size_t i = 0; i < D; ++i) ASSERT_EQ (out[i], 0.0f) << "MIX " << mix << ", sample " << i;
        for (size_t i = D; i < D + fadeN; ++i)
            ASSERT_NEAR (out[i], level * (double) (i - D + 1) / fadeN, 1e-6) << "MIX " << mix << ", sample " << i;
        for (size_t i = D + fadeN; i < in.size(); ++i) ASSERT_EQ (out[i], level) << "MIX " << mix << ", sample " << i;
        float largestStep = 0.0f;
        for (size_t i = 1; i < in.size(); ++i) largestStep = std::max (largestStep, std::abs (out[i] - out[i - 1]));
        EXPECT_LE (largestStep, level / (float) fadeN * 1.0001f) << "MIX " << mix;
    }
}

}   // namespace
