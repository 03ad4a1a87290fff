// The plug-in's engine: the Lite adapter around the gate, as the factory builds it.
#include "GateRig.h"
#include "ShellConfig.h"

#include <gtest/gtest.h>

using namespace gate::test;

namespace
{

// Holds a level above and one below the threshold for 20 blocks each and checks the gain that the
// factory's engine settles at, through the four Lite settings alone.
TEST (GateLiteFactory, TheFactoryBuildsAWorkingGateWithTwoMillisecondsLookAhead)
{
    auto engine = makeShellConfig().makeEngine();
    ASSERT_NE (engine, nullptr);
    engine->prepare (48000.0, 512, 2);
    float lite[] = { -26.0f, 40.0f, 180.0f, 0.0f };   // threshold, range, release, bypass
    EXPECT_EQ (engine->measureLatency (lite), 96);

    struct Case
    {
        float level;
        double gain;
    };
    for (auto c : { Case { 0.1f, 1.0 }, Case { 0.001f, 0.01 } })
    {
        // Preparing again keeps the gate opened by the first level from carrying over into the
        // second.
        engine->prepare (48000.0, 512, 2);
        engine->measureLatency (lite);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int block = 0; block < 20; ++block)
        {
            for (int ch = 0; ch < 2; ++ch) juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), c.level, 512);
            engine->process (buffer, lite, {});
        }
        // With a constant input the last sample gives the gain directly, whatever the delay: 1 at
        // -20 dB, 0.01 at -60 dB.
        EXPECT_NEAR (buffer.getSample (0, 511) / c.level, c.gain, 1e-6) << "level " << c.level;
        EXPECT_NEAR (buffer.getSample (1, 511) / c.level, c.gain, 1e-6) << "level " << c.level;
    }
}

}   // namespace
