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

} // namespace
