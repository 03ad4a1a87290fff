// The key filters (fades, glides, when they are wanted), their effect on the decision, and
// KEY LISTEN.
#include "GateRig.h"
#include "gate/KeyFilters.h"

#include <gtest/gtest.h>

using namespace gate::test;
using gate::Setting;

namespace
{
// Tests the key path at two levels. FilterRig calls KeyFilters directly, chunk by chunk, with no
// audio, to follow fades and frequencies; GateRig then runs whole signals to show what the filters
// do to the decision and to KEY LISTEN. In the direct tests restart and takeAsSet come first, to
// fix the state from which later chunks move.
constexpr size_t D = 96;

struct FilterRig
{
    gate::KeyFilters filters;
    gate::GateChannel left, right;
    double rate = 48000.0;
    int n = 128;

    // Runs one chunk; true while the filters still move (the gate settles).
    bool chunk (double keyhp, double keylp)
    {
        // The share of the remaining distance covered per chunk for a 20 ms time constant: about
        // 0.125 for 128 samples at 48 kHz.
        const double a20 = 1.0 - std::exp (-n / (0.02 * rate));
        return filters.beginChunk (n, keyhp, keylp, a20, rate, left, right);
    }
};

TEST (GateKeyFilters, HighPassFadesInAtItsFrequencyAndSettlesWhileFading)
{
    FilterRig rig;
    rig.filters.restart();
    rig.filters.takeAsSet (20.0, 20000.0);
    EXPECT_FALSE (rig.chunk (20.0, 20000.0)) << "off at 20 Hz: nothing moves";
    EXPECT_EQ (rig.filters.hpFade(), 0.0);

    // 20 ms = 960 samples = 7.5 chunks of 128.
    for (int c = 1; c <= 8; ++c)
    {
        const bool moving = rig.chunk (1000.0, 20000.0);
        EXPECT_EQ (rig.filters.hpFrequency(), 1000.0) << "no glide from 20 Hz";
        // The fade is linear, about 0.133 per chunk. Eight chunks would give 1.067, so it is held
        // to 1 and movement ends there.
        EXPECT_NEAR (rig.filters.hpFade(), std::min (1.0, c * 128.0 / 960.0), 1e-12);
        EXPECT_EQ (moving, c < 8) << "chunk " << c;
    }
    EXPECT_FALSE (rig.chunk (1000.0, 20000.0));
}

TEST (GateKeyFilters, FrequencyGlidesInEqualRatiosAndLandsExactly)
{
    FilterRig rig;
    rig.filters.restart();
    rig.filters.takeAsSet (1000.0, 20000.0);
    rig.chunk (1000.0, 20000.0);

    std::vector<double> octaves { 0.0 };
    while (rig.chunk (2000.0, 20000.0) && octaves.size() < 1000) octaves.push_back (std::log2 (rig.filters.hpFrequency() / 1000.0));
    // The loop ends on the chunk that lands, before storing it, so the landing is added here. The
    // entry before it is the last one still gliding.
    octaves.push_back (std::log2 (rig.filters.hpFrequency() / 1000.0));

    // Chunk 7.5 is 20 ms: about 63 % of the way in octaves.
    const double at20ms = 0.5 * (octaves[7] + octaves[8]);
    EXPECT_NEAR (at20ms, 1.0 - std::exp (-1.0), 0.01);
    EXPECT_EQ (rig.filters.hpFrequency(), 2000.0);
    const double before = 1000.0 * std::pow (2.0, octaves[octaves.size() - 2]);
    const double a20 = 1.0 - std::exp (-128.0 / 960.0);
    EXPECT_LT (before, 1998.0);
    // Shows the snap was due: one more ordinary step from there would have come past 1998 Hz.
    EXPECT_GT (before * std::pow (2000.0 / before, a20), 1998.0) << "snaps once the glide comes within 2 Hz";
}

TEST (GateKeyFilters, LowPassIsNotWantedAtOrAboveNearlyHalfTheSampleRate)
{
    struct Case
    {
        double rate, keylp;
        bool wanted;
    };
    // 19845 is exactly 0.45 times 44100 and already counts as too high, while 19800 does not. At
    // 48 kHz that limit would be 21600, so the last case shows 19900 is refused on its own
    // account.
    for (auto c : { Case { 22050.0, 15000.0, false }, Case { 44100.0, 19845.0, false }, Case { 44100.0, 19800.0, true },
                    Case { 48000.0, 19900.0, false } })
    {
        FilterRig rig;
        rig.rate = c.rate;
        rig.filters.restart();
        rig.filters.takeAsSet (20.0, c.keylp);
        const double startFade = rig.filters.lpFade();
        EXPECT_EQ (startFade, c.keylp < 19900.0 ? 1.0 : 0.0) << "a clean start takes it as set";
        // Within 20 ms a filter that is not wanted has faded out.
        const int chunks = (int) std::ceil (0.02 * c.rate / rig.n);
        for (int i = 0; i < chunks; ++i) rig.chunk (20.0, c.keylp);
        EXPECT_EQ (rig.filters.lpFade(), c.wanted ? 1.0 : 0.0) << c.rate << " Hz, keylp " << c.keylp;
        EXPECT_EQ (rig.left.l1, (vt::fx::BiquadState {})) << "memories cleared once off";
    }
}

TEST (GateKeyFilters, TheKeyFiltersDecideWhatOpensTheGate)
{
    struct Case
    {
        float keyhp, keylp;
        double freq;
        int open;
    };
    // The tone is well above the threshold, so only the filters can keep the gate shut. Each
    // blocked tone is far outside the pass band.
    for (auto c : { Case { 20.0f, 20000.0f, 50.0, 1 }, Case { 1000.0f, 20000.0f, 50.0, 0 }, Case { 20.0f, 200.0f, 5000.0, 0 },
                    Case { 20.0f, 200.0f, 50.0, 1 } })
    {
        GateRig rig;
        rig[Setting::keyhp] = c.keyhp;
        rig[Setting::keylp] = c.keylp;
        rig.run (sine (24000, c.freq, 0.1));
        EXPECT_EQ ((int) rig.report().getProperty ("open"), c.open) << "keyhp " << c.keyhp << " keylp " << c.keylp << " tone " << c.freq;
    }
}

TEST (GateKeyListen, ReplacesSoundAndDryAtHalfMixButBypassBringsTheInputBack)
{
    struct Case
    {
        float bypass;
        size_t delay;
    };
    for (auto c : { Case { 0.0f, 0 }, Case { 1.0f, D } })
    {
        GateRig rig;
        rig[Setting::listen] = 1.0f;
        rig[Setting::mix] = 50.0f;
        rig[Setting::bypass] = c.bypass;
        const auto in = sine (4800, 300.0, 0.3);
        const auto out = rig.run (in);
        // Listening, the key comes out without delay. The dry path is 96 samples late, so any of
        // it left in the half mix would show.
        for (size_t i = 400; i < in.size(); ++i) ASSERT_NEAR (out[i], in[i - c.delay], 1e-6) << "bypass " << c.bypass << " sample " << i;
    }
}

}   // namespace
