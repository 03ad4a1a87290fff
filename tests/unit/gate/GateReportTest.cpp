// The gate's share of the engine report.
#include "AllocationCounter.h"
#include "GateRig.h"

#include <gtest/gtest.h>

using namespace gate::test;

namespace
{

// The count is asserted before the names are compared by index, so a key added, dropped or moved
// fails here.
TEST (GateReport, FrameKeysThenTheSixGateKeysAndNothingNewWithoutAudio)
{
    GateRig rig;
    rig.run (dc (512, 0.1f));
    const auto first = rig.report();
    const juce::StringArray keys { "type", "inPk", "outPk",  "latency", "load", "overruns", "sr", "live",
                                   "span", "red",  "redMin", "key",     "open", "flips",    "ext" };
    ASSERT_EQ (first.getProperties().size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) EXPECT_EQ (first.getProperties().getName (i).toString(), keys[i]);
    // The default look-ahead is 2 ms, and 0.002 * 48000 = 96 samples.
    EXPECT_EQ ((int) first.getProperty ("latency"), 96);

    // No block has run since the first report, so the six gate keys are left out: 15 - 6 = 9.
    const auto second = rig.report();
    EXPECT_FALSE (second.hasProperty ("red"));
    EXPECT_EQ (second.getProperties().size(), 9);
}

TEST (GateReport, GathersTheDeepestAndTheSmallestReductionOverManyChunks)
{
    GateRig rig;
    rig.run (dc (4800, 0.1f));
    rig.report();   // drop the clean start

    // Open, then shut for long enough to release fully (hold 62 ms, release 180 ms).
    rig.run (join (dc (4800, 0.1f), dc (24000, 0.001f)));
    // This report covers 28800 samples, run as 225 blocks of 128. The values red, redMin and key
    // are extremes over the whole stretch, while open gives the state at its end.
    const auto r = rig.report();
    EXPECT_NEAR ((double) r.getProperty ("red"), 40.0, 1e-3);
    EXPECT_NEAR ((double) r.getProperty ("redMin"), 0.0, 1e-6);
    EXPECT_NEAR ((double) r.getProperty ("key"), 0.1, 1e-6);
    EXPECT_EQ ((int) r.getProperty ("open"), 0);
    EXPECT_EQ ((int) r.getProperty ("ext"), 0);
}

TEST (GateReport, ProcessingAllocatesNothingWhateverTheSettings)
{
    GateRig rig;
    rig[gate::Setting::keyhp] = 300.0f;
    rig[gate::Setting::keylp] = 5000.0f;
    rig[gate::Setting::listen] = 1.0f;
    rig[gate::Setting::ext] = 1.0f;
    rig[gate::Setting::mix] = 50.0f;
    const auto in = sine (512, 440.0, 0.2);
    // The rig was prepared for blocks of 128, so these 512 samples are also longer than announced.
    juce::AudioBuffer<float> buffer (2, 512);
    size_t allocations = 0;
    for (int mode = 0; mode < 3; ++mode)
    {
        rig[gate::Setting::mode] = (float) mode;
        for (int block = 0; block < 40; ++block)
        {
            rig[gate::Setting::range] = block % 2 == 0 ? 40.0f : 20.0f;   // a RANGE glide
            rig[gate::Setting::look] = block < 20 ? 2.0f : 5.0f;          // a latency change
            // The engine works in place, so each block needs its input again; the copy stays
            // outside the counted scope.
            for (int ch = 0; ch < 2; ++ch) std::copy (in.begin(), in.end(), buffer.getWritePointer (ch));
            vt::test::AllocationScope scope;
            rig.engine.setSideChain (in.data(), in.data());
            rig.engine.process (buffer, rig.s.data(), {});
            allocations += scope.count();
        }
    }
    EXPECT_EQ (allocations, 0u);
}

// The count saturates at the largest int and reaches the face exactly all the way up.
TEST (GateReport, FlipCountIsExactUpToWhereItSaturates)
{
    EXPECT_EQ (gate::addFlips (INT_MAX - 3, 3), INT_MAX);
    // One more than fits: a plain int sum would overflow here.
    EXPECT_EQ (gate::addFlips (INT_MAX - 3, 4), INT_MAX);
    EXPECT_EQ (gate::addFlips (INT_MAX, 1000), INT_MAX);

    // 2^24 + 1 = 16777217 is the first whole number a float cannot hold; passed through one it
    // would come back as 16777216.
    for (int flips : { (1 << 24) + 1, INT_MAX - 1, INT_MAX })
    {
        gate::GateReport r;
        r.flips = flips;
        juce::DynamicObject out;
        gate::writeReport (r, out);
        // Read as 64 bits, so that INT_MAX rounded up to 2147483648 would show as a difference.
        EXPECT_EQ ((juce::int64) out.getProperty ("flips"), flips);
    }
}

}   // namespace
