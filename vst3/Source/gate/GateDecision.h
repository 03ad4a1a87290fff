#pragma once

#include "GateChannel.h"
#include "GateMath.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace gate
{

enum Mode { gateMode = 0, expanderMode = 1, duckMode = 2 };

// The decision constants of one chunk, made once by the engine before the sample loop.
struct Decision
{
    double thr = -26.0, ratio = 2.0, knee = 6.0;   // Expander
    double thOpen = 0.0, thClose = 0.0;            // Gate and Duck, linear
    double stepA = 0.0, kDown = 1.0, kUp = 1.0;    // gain speeds per sample
    double rngNow = 40.0, floorNow = 0.01;         // range (dB) and linear floor
    double openBelow = 1.0;                        // Expander counts as open below this
    int holdN = 0;                                 // hold length in samples
};

// One channel's decision, gain movement and settling smoothers over a chunk of n detector
// levels, into n gains. The state lives in locals for the loop and goes back to the channel
// once, so nothing is stored per sample but the gain itself. The mode, a RANGE glide and
// whether the smoothers can run are template arguments: no setting is tested inside the
// loop. During a glide the range and floor of sample i are rngAt[i] and floorAt[i].
// Returns the open/shut changes; lo and hi take in the smallest and largest gain.
template <int M, bool Gliding, bool Smoothing>
int decideSamples (GateChannel& ch, const Decision& c, const double* d, const double* rngAt,
                   const double* floorAt, bool settling, double kS, double* gains, int n,
                   double& lo, double& hi) noexcept
{
    double low = lo, high = hi;
    double g = ch.g, red = ch.red, s1 = ch.s1, gs = ch.gs;
    bool rounding = ch.rounding;
    int on = ch.on, hold = ch.hold, flips = 0;

    // Copies, so the stores to gains cannot make the compiler read them again every sample.
    const int holdN = c.holdN;
    const double thOpen = c.thOpen, thClose = c.thClose, stepA = c.stepA, kDown = c.kDown, kUp = c.kUp;
    const double floorConst = c.floorNow, rngConst = c.rngNow;
    const double thr = c.thr, ratio = c.ratio, knee = c.knee, openBelow = c.openBelow;

    for (int i = 0; i < n; ++i)
    {
        const double floorNow = Gliding ? floorAt[i] : floorConst;
        double tg;
        if constexpr (M == expanderMode)
        {
            const double rngNow = Gliding ? rngAt[i] : rngConst;
            const double want = expand (LN * std::log (d[i] + 1e-10), thr, ratio, knee, rngNow);
            if (want <= red)
            {
                red = want;          // less reduction is taken at once
                hold = holdN;
            }
            else if (hold > 0)
            {
                --hold;              // more reduction waits for HOLD
            }
            else
            {
                red = want;
            }
            tg = std::exp (-NL * red);
            const int open = red < openBelow ? 1 : 0;
            if (open != on)
            {
                on = open;
                ++flips;
            }
        }
        else
        {
            if (d[i] >= thOpen)
            {
                if (on == 0)
                {
                    on = 1;
                    ++flips;
                }
                hold = holdN;
            }
            else if (on == 1)
            {
                if (d[i] >= thClose)
                    hold = holdN;    // inside the hysteresis band
                else if (hold > 0)
                    --hold;
                else
                {
                    on = 0;
                    ++flips;
                }
            }
            tg = (on == 1) == (M == duckMode) ? floorNow : 1.0;
        }

        if constexpr (M == duckMode)
        {
            if (g > tg)
                g = std::max (tg, g - stepA);
            else if (g < tg)
                g = std::min (tg, g * kUp);
        }
        else
        {
            if (g < tg)
                g = std::min (tg, g + stepA);
            else if (g > tg)
                g = std::max (tg, g * kDown);
        }
        g = std::min (std::max (g, floorNow), 1.0);
        if (std::isnan (g))
            g = 1.0;

        // Settling: two one-pole smoothers, bypassed exactly once they have caught up.
        if (! Smoothing || (! settling && ! rounding))
        {
            s1 = gs = g;
        }
        else
        {
            s1 += kS * (g - s1);
            gs += kS * (s1 - gs);
            rounding = std::abs (s1 - g) > 1e-7 || std::abs (gs - g) > 1e-7;
        }
        gains[i] = gs;
        low = std::min (low, gs);
        high = std::max (high, gs);
    }
    lo = low;
    hi = high;

    ch.g = g;
    ch.red = red;
    ch.s1 = s1;
    ch.gs = gs;
    ch.rounding = rounding;
    ch.on = on;
    ch.hold = hold;
    return flips;
}

// A gate or ducker at rest for the whole chunk: the gain sits exactly on its target and no
// level crosses the line that would move the open/shut state (NaN levels count as low, as
// in the sample loop). Then every sample would leave the state as it is and give the same
// gain, so the chunk needs no sample loop. The scan is branch-free and vectorises.
template <int M>
bool restsThrough (const GateChannel& ch, const Decision& c, const double* d, int n) noexcept
{
    const double tg = (ch.on == 1) == (M == duckMode) ? c.floorNow : 1.0;
    const double held = std::min (std::max (ch.g, c.floorNow), 1.0);
    if (! (juce::exactlyEqual (ch.g, tg) && juce::exactlyEqual (held, ch.g)))
        return false;

    double moves = 0.0;
    const double thOpen = c.thOpen, thClose = c.thClose;
    if (ch.on == 1)
        for (int i = 0; i < n; ++i)   // open stays open while the level is at or above either line
            moves = (d[i] >= thOpen) | (d[i] >= thClose) ? moves : 1.0;
    else
        for (int i = 0; i < n; ++i)   // shut stays shut while the level is below the open line
            moves = d[i] >= thOpen ? 1.0 : moves;
    return ! (moves > 0.0);
}

template <int M, bool Gliding>
int decideChannel (GateChannel& ch, const Decision& c, const double* d, const double* rngAt,
                   const double* floorAt, bool settling, double kS, double* gains, int n,
                   double& lo, double& hi) noexcept
{
    const bool smoothing = settling || ch.rounding;
    if constexpr (M != expanderMode && ! Gliding)
    {
        if (! smoothing && restsThrough<M> (ch, c, d, n))
        {
            std::fill (gains, gains + n, ch.g);
            lo = std::min (lo, ch.g);
            hi = std::max (hi, ch.g);
            ch.s1 = ch.gs = ch.g;       // the smoothers are bypassed exactly
            if (ch.on == 1)
                ch.hold = c.holdN;      // a level at or above the close line restarts HOLD
            return 0;
        }
    }
    if (smoothing)
        return decideSamples<M, Gliding, true> (ch, c, d, rngAt, floorAt, settling, kS, gains, n, lo, hi);
    return decideSamples<M, Gliding, false> (ch, c, d, rngAt, floorAt, settling, kS, gains, n, lo, hi);
}

} // namespace gate
