// Properties a user hears: no clicks, no chatter, dry and wet aligned through a latency change.
#include "GateRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace gate::test;
using gate::Setting;

namespace
{

double largestStep (const std::vector<float>& x, size_t from = 1)
{
    double largest = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i) largest = std::max (largest, (double) std::abs (x[i] - x[i - 1]));
    return largest;
}

double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) (to - from) + 1e-30);
}

struct ClickCase
{
    const char* name;
    double before, after;   // tone level (linear) before and after the event
    std::function<void (GateRig&)> setUp, change;
};

void PrintTo (const ClickCase& c, std::ostream* os) { *os << c.name; }

class GateNoClicks : public ::testing::TestWithParam<ClickCase>
{};

// A 200 Hz tone plays; at the event a setting moves or the level changes. No output step
// may be much larger than the tone's own largest step, and the event must be heard.
TEST_P (GateNoClicks, NoOutputStepBeyondTheTonesOwn)
{
    const auto& c = GetParam();
    GateRig rig;
    if (c.setUp) c.setUp (rig);
    const size_t half = 24000;
    auto first = sine (half, 200.0, c.before);
    auto second = sine (half, 200.0, c.after);
    const auto a = rig.run (first);
    if (c.change) c.change (rig);
    const auto b = rig.run (second);
    const auto out = join (a, b);
    const auto in = join (first, second);

    const double bound = 1.5 * largestStep (in) + 1e-6;
    EXPECT_LT (largestStep (out, 400), bound) << c.name;
    const double levelBefore = rms (out, half - 4800, half), levelAfter = rms (out, out.size() - 4800, out.size());
    EXPECT_GT (std::abs (20.0 * std::log10 (levelAfter / levelBefore)), 3.0) << c.name << ": the event is heard";
}

INSTANTIATE_TEST_SUITE_P (
    Events, GateNoClicks,
    ::testing::Values (ClickCase { "opens", 0.0, 0.2, nullptr, nullptr }, ClickCase { "closes", 0.2, 0.005, nullptr, nullptr },
                       ClickCase { "bypass on while shut", 0.03, 0.03, nullptr, [] (GateRig& r) { r[Setting::bypass] = 1.0f; } },
                       ClickCase { "bypass off while shut", 0.03, 0.03, [] (GateRig& r) { r[Setting::bypass] = 1.0f; },
                                   [] (GateRig& r) { r[Setting::bypass] = 0.0f; } },
                       ClickCase { "threshold opens a playing sound", 0.03, 0.03, nullptr,
                                   [] (GateRig& r) { r[Setting::threshold] = -50.0f; } },
                       ClickCase { "threshold shuts a playing sound", 0.2, 0.2, nullptr,
                                   [] (GateRig& r) {
                                       r[Setting::threshold] = -5.0f;
                                       r[Setting::release] = 5.0f;
                                   } },
                       ClickCase { "range moves", 0.03, 0.03, nullptr, [] (GateRig& r) { r[Setting::range] = 10.0f; } },
                       ClickCase { "mode to duck", 0.2, 0.2, nullptr, [] (GateRig& r) { r[Setting::mode] = 2.0f; } },
                       ClickCase { "mix moves", 0.03, 0.03, nullptr, [] (GateRig& r) { r[Setting::mix] = 0.0f; } },
                       ClickCase { "output moves", 0.2, 0.2, nullptr, [] (GateRig& r) { r[Setting::out] = -12.0f; } },
                       ClickCase { "look-ahead moves", 0.2, 0.01, nullptr, [] (GateRig& r) { r[Setting::look] = 5.0f; } },
                       ClickCase { "key listen on", 0.2, 0.2, [] (GateRig& r) { r[Setting::keyhp] = 2000.0f; },
                                   [] (GateRig& r) { r[Setting::listen] = 1.0f; } }));

TEST (GateNoChatter, ANoisyToneInsideTheHysteresisBandKeepsTheGateOpen)
{
    // After an opening burst the tone wanders between -29.5 and -26.5 dB in 80 ms steps,
    // with noise on it: inside the 4 dB band, and below a 0.5 dB band for longer than HOLD.
    struct Case
    {
        float hyst;
        int flips;
    };
    for (auto c : { Case { 4.0f, 2 }, Case { 0.5f, 4 } })
    {
        GateRig rig;
        rig[Setting::hyst] = c.hyst;
        std::mt19937 random (11);
        std::uniform_real_distribution<double> level (-29.5, -26.5), noise (-1.0, 1.0);
        auto in = sine (9600, 1000.0, 0.1);
        for (int seg = 0; seg < 40; ++seg)
        {
            const double amp = std::pow (10.0, level (random) / 20.0);
            for (int i = 0; i < 3840; ++i)
            {
                const double t = (double) (in.size()) / 48000.0;
                in.push_back ((float) (amp * (0.97 * std::sin (2.0 * 3.14159265358979323846 * 1000.0 * t) + 0.03 * noise (random))));
            }
        }
        rig.run (in);
        EXPECT_EQ ((int) rig.report().getProperty ("flips"), c.flips) << "hysteresis " << c.hyst << " dB";
    }
}

TEST (GateAlignment, DryAndWetStayAlignedAtTheReportedLatencyThroughAChange)
{
    GateRig rig;
    rig[Setting::mix] = 50.0f;
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> in (48000);
    for (auto& x : in) x = noise (random);

    juce::AudioBuffer<float> buffer (2, 128);
    std::vector<float> out;
    std::vector<int> latencyPerChunk;
    for (size_t at = 0; at < in.size(); at += 128)
    {
        if (at == 9600) rig[Setting::look] = 4.0f;   // 96 -> 192 samples
        for (int ch = 0; ch < 2; ++ch) std::copy (in.begin() + (long) at, in.begin() + (long) at + 128, buffer.getWritePointer (ch));
        rig.engine.process (buffer, rig.s.data(), {});
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 128);
        latencyPerChunk.push_back (rig.engine.latencySamples());
    }
    ASSERT_EQ (latencyPerChunk.front(), 96);
    ASSERT_EQ (latencyPerChunk.back(), 192);

    // Every output sample is the input at the reported latency, scaled by fades and gain
    // alone: a misaligned blend of noise would break sign or size.
    for (size_t i = 200; i < out.size(); ++i)
    {
        const size_t D = (size_t) latencyPerChunk[i / 128];
        const double ref = in[i - D];
        ASSERT_LE (std::abs (out[i]), std::abs (ref) * (1.0 + 1e-6) + 1e-7) << "sample " << i;
        ASSERT_GE (out[i] * ref, -1e-12) << "sample " << i;
    }
    for (size_t i = out.size() - 4800; i < out.size(); ++i) ASSERT_NEAR (out[i], in[i - 192], 1e-6);
}

}   // namespace
