// Any block size, any sample rate, any garbage in: finite output no louder than the cleaned
// input allows, no allocation, and no lasting harm once clean sound returns.
#include "AllocationCounter.h"
#include "GateRig.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <random>

using namespace gate::test;
using gate::Setting;

namespace
{

class GateRobustness : public ::testing::TestWithParam<double>
{};

TEST_P (GateRobustness, RandomBlocksAndBadInputNeverEscapeOrLinger)
{
    const double rate = GetParam();
    GateRig rig (rate, 512);   // blocks below go up to 4096: longer than announced
    const int D = rig.latency();
    EXPECT_EQ (D, (int) std::nearbyint (0.002 * rate));

    std::mt19937 random (99);
    std::uniform_int_distribution<int> blockSize (1, 4096);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::uniform_int_distribution<int> kind (0, 9);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          1e-30f,
                          -1e-42f,
                          1e30f,
                          -3e38f,
                          1e6f };

    // What the output may hold: the gain never exceeds 1, so with KEY LISTEN off a sample is at
    // most the loudest cleaned input of the look-ahead before it. Noise keeps within 1; only a
    // huge finite input is held to +-64 and may come out so loud; NaN, infinities and tiny
    // values are cleaned to 0. KEY LISTEN plays the filtered key (held to +-64) and fades out
    // over a fraction of a second after it is switched off. The huge finite values come in
    // spells, so between them the bound of 1 is tested: an infinity let through as +-64 fails.
    const size_t unusableKinds = 5;   // the first five of bad[]
    const auto cleanedIsLoud = [] (float x) { return std::abs (x) > 1.0f && std::abs (x) <= std::numeric_limits<float>::max(); };
    long long lastLoud = -(1LL << 40), lastListen = -(1LL << 40);
    std::vector<char> loud (4096);

    juce::AudioBuffer<float> buffer (2, 4096);
    std::vector<float> side (4096);
    size_t allocations = 0;
    const size_t total = (size_t) (rate * 1.5);
    for (size_t done = 0; done < total;)
    {
        const int n = blockSize (random);
        const size_t badKinds = done / 5000 % 2 == 0 ? unusableKinds : std::size (bad);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, kind (random) < 3 ? bad[(size_t) kind (random) % badKinds] : noise (random));
        for (int i = 0; i < n; ++i) side[(size_t) i] = kind (random) == 0 ? bad[(size_t) kind (random) % 8] : noise (random);
        // Wander through the settings that change the engine's paths.
        rig[Setting::mode] = (float) (done / 7000 % 3);
        rig[Setting::ext] = (float) (done / 11000 % 2);
        rig[Setting::keyhp] = done / 13000 % 2 == 0 ? 20.0f : 500.0f;
        rig[Setting::keylp] = done / 17000 % 2 == 0 ? 20000.0f : 3000.0f;
        rig[Setting::listen] = (float) (done / 19000 % 2);
        for (int i = 0; i < n; ++i) loud[(size_t) i] = cleanedIsLoud (buffer.getSample (0, i)) || cleanedIsLoud (buffer.getSample (1, i));
        {
            vt::test::AllocationScope scope;
            rig.engine.setSideChain (side.data(), nullptr);
            rig.engine.process (buffer, rig.s.data(), {});
            allocations += scope.count();
        }
        for (int i = 0; i < n; ++i)
        {
            const long long t = (long long) done + i;
            if (loud[(size_t) i]) lastLoud = t;
            if (rig[Setting::listen] > 0.5f) lastListen = t;
            const float bound = (t - lastLoud <= D || t - lastListen < (long long) (0.5 * rate)) ? 64.0f : 1.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float y = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= bound)
                    << rate << " Hz: " << y << " over " << bound << " mode " << rig[Setting::mode] << " ext " << rig[Setting::ext] << " hp "
                    << rig[Setting::keyhp] << " lp " << rig[Setting::keylp] << " listen " << rig[Setting::listen] << " ch " << ch << " i "
                    << i << " n " << n;
            }
        }
        done += (size_t) n;
    }
    EXPECT_EQ (allocations, 0u);

    // Back to the defaults and a clean tone: once it has opened, the sound passes exactly.
    const auto specs = gate::gateSpecs();
    for (size_t i = 0; i < specs.size(); ++i) rig.s[i] = specs[i].def;
    const auto tone = sine ((size_t) (rate * 0.5), 100.0, 0.2, rate);
    const auto out = rig.run (tone);
    for (size_t i = (size_t) (rate * 0.45); i < tone.size(); ++i) ASSERT_EQ (out[i], tone[i - (size_t) D]) << rate << " Hz, sample " << i;
}

INSTANTIATE_TEST_SUITE_P (SampleRates, GateRobustness, ::testing::Values (8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0));

TEST (GateRobustness, DenormalSizedInputCostsNothingAndLeavesNoTrace)
{
    GateRig rig;
    const auto out = rig.run (dc (4800, 1e-38f));
    for (float y : out) ASSERT_EQ (y, 0.0f);
    EXPECT_EQ ((double) rig.report().getProperty ("key"), 0.0);
}

}   // namespace
