#pragma once

#include "GateChannel.h"
#include "GateMath.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace gate
{

enum Mode
{
    gateMode = 0,
    expanderMode = 1,
    duckMode = 2
};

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

// One channel's decision state, held in locals for a chunk's loop and stored back once, so
// nothing is stored per sample but the gain itself.
struct Lane
{
    double g, red, s1, gs;     // as in GateChannel: gain, Expander reduction, the two settling smoothers
    bool rounding;             // the smoothers have not caught up yet
    int on, hold, flips = 0;   // open, hold samples left, open/shut changes in this chunk

    explicit Lane (const GateChannel& ch) noexcept
        : g (ch.g),
          red (ch.red),
          s1 (ch.s1),
          gs (ch.gs),
          rounding (ch.rounding),
          on (ch.on),
          hold (ch.hold)
    {}

    void storeTo (GateChannel& ch) const noexcept
    {
        ch.g = g;
        ch.red = red;
        ch.s1 = s1;
        ch.gs = gs;
        ch.rounding = rounding;
        ch.on = on;
        ch.hold = hold;
    }

    // One sample: decision, gain movement and settling smoothers for a detector level d.
    // The mode and whether the smoothers can run are template arguments: no setting is
    // tested here. Returns the gain as it leaves.
    template <int M, bool Smoothing>
    forcedinline double step (const Decision& c, double d, double floorNow, double rngNow, bool settling, double kS) noexcept
    {
        double tg;
        if constexpr (M == expanderMode)
        {
            const double want = expand (LN * std::log (d + 1e-10), c.thr, c.ratio, c.knee, rngNow);
            if (want <= red)
            {
                red = want;   // less reduction is taken at once
                hold = c.holdN;
            }
            else if (hold > 0)
            {
                --hold;   // more reduction waits for HOLD
            }
            else { red = want; }
            tg = std::exp (-NL * red);
            const int open = red < c.openBelow ? 1 : 0;
            if (open != on)
            {
                on = open;
                ++flips;
            }
        }
        else
        {
            juce::ignoreUnused (rngNow);
            if (d >= c.thOpen)
            {
                if (on == 0)
                {
                    on = 1;
                    ++flips;
                }
                hold = c.holdN;
            }
            else if (on == 1)
            {
                if (d >= c.thClose) hold = c.holdN;   // inside the hysteresis band
                else if (hold > 0) --hold;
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
            if (g > tg) g = std::max (tg, g - c.stepA);
            else if (g < tg) g = std::min (tg, g * c.kUp);
        }
        else
        {
            if (g < tg) g = std::min (tg, g + c.stepA);
            else if (g > tg) g = std::max (tg, g * c.kDown);
        }
        g = std::min (std::max (g, floorNow), 1.0);
        if (std::isnan (g)) g = 1.0;

        // Settling: two one-pole smoothers, bypassed exactly once they have caught up.
        if (! Smoothing || (! settling && ! rounding)) { s1 = gs = g; }
        else
        {
            s1 += kS * (g - s1);
            gs += kS * (s1 - gs);
            rounding = std::abs (s1 - g) > 1e-7 || std::abs (gs - g) > 1e-7;
        }
        return gs;
    }
};

// One channel over a chunk of n detector levels, into n gains. During a RANGE glide the
// range and floor of sample i are rngAt[i] and floorAt[i]. Returns the open/shut changes;
// lo and hi take in the smallest and largest gain.
template <int M, bool Gliding, bool Smoothing>
int decideSamples (GateChannel& ch, const Decision& decision, const double* d, const double* rngAt, const double* floorAt, bool settling,
                   double kS, double* gains, int n, double& lo, double& hi) noexcept
{
    const Decision c = decision;   // a copy, so the stores to gains cannot make it be read again
    double low = lo, high = hi;
    Lane lane (ch);
    for (int i = 0; i < n; ++i)
    {
        const double gs = lane.step<M, Smoothing> (c, d[i], Gliding ? floorAt[i] : c.floorNow, Gliding ? rngAt[i] : c.rngNow, settling, kS);
        gains[i] = gs;
        low = std::min (low, gs);
        high = std::max (high, gs);
    }
    lo = low;
    hi = high;
    lane.storeTo (ch);
    return lane.flips;
}

// Both channels in one loop: their gain chains are independent, so the processor overlaps
// them instead of paying each one's latency in turn.
template <int M, bool Gliding, bool Smoothing>
int decidePair (GateChannel& chA, GateChannel& chB, const Decision& decision, const double* dA, const double* dB, const double* rngAt,
                const double* floorAt, bool settling, double kS, double* gainsA, double* gainsB, int n, double& lo, double& hi) noexcept
{
    const Decision c = decision;
    double low = lo, high = hi;
    Lane a (chA), b (chB);
    for (int i = 0; i < n; ++i)
    {
        const double floorNow = Gliding ? floorAt[i] : c.floorNow;
        const double rngNow = Gliding ? rngAt[i] : c.rngNow;
        const double ga = a.step<M, Smoothing> (c, dA[i], floorNow, rngNow, settling, kS);
        const double gb = b.step<M, Smoothing> (c, dB[i], floorNow, rngNow, settling, kS);
        gainsA[i] = ga;
        gainsB[i] = gb;
        low = std::min (low, std::min (ga, gb));
        high = std::max (high, std::max (ga, gb));
    }
    lo = low;
    hi = high;
    a.storeTo (chA);
    b.storeTo (chB);
    return a.flips + b.flips;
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
    if (! (juce::exactlyEqual (ch.g, tg) && juce::exactlyEqual (held, ch.g))) return false;

    double moves = 0.0;
    const double thOpen = c.thOpen, thClose = c.thClose;
    if (ch.on == 1)
        for (int i = 0; i < n; ++i)   // open stays open while the level is at or above either line
            moves = ((d[i] >= thOpen) | (d[i] >= thClose)) ? moves : 1.0;
    else
        for (int i = 0; i < n; ++i)   // shut stays shut while the level is below the open line
            moves = d[i] >= thOpen ? 1.0 : moves;
    return ! (moves > 0.0);
}

// A channel found at rest: its state as the sample loop leaves it; its gain for every sample
// is ch.g.
inline void stayAtRest (GateChannel& ch, const Decision& c, double& lo, double& hi) noexcept
{
    lo = std::min (lo, ch.g);
    hi = std::max (hi, ch.g);
    ch.s1 = ch.gs = ch.g;                // the smoothers are bypassed exactly
    if (ch.on == 1) ch.hold = c.holdN;   // a level at or above the close line restarts HOLD
}

// stayAtRest with the gain written out for every sample.
inline void holdAtRest (GateChannel& ch, const Decision& c, double* gains, int n, double& lo, double& hi) noexcept
{
    std::fill (gains, gains + n, ch.g);
    stayAtRest (ch, c, lo, hi);
}

// A shut gate whose level stays below the open line for the whole chunk, with its gain
// between the floor and 1 and a release step of at most 1: each sample leaves the open/shut
// state and HOLD as they are, takes the gain down by the step to no lower than the floor,
// and the clamp and the NaN test after it change nothing. Branch-free scan, so it vectorises.
inline bool releasesShut (const GateChannel& ch, const Decision& c, const double* d, int n) noexcept
{
    if (ch.on != 0 || ! (ch.g >= c.floorNow && ch.g <= 1.0 && c.kDown > 0.0 && c.kDown <= 1.0)) return false;
    double moves = 0.0;
    const double thOpen = c.thOpen;
    for (int i = 0; i < n; ++i) moves = d[i] >= thOpen ? 1.0 : moves;
    return ! (moves > 0.0);
}

// A channel found releasing shut: the sample loop's gains and state with only the gain's own
// step left in it (one multiply and one maximum per sample instead of the whole decision).
inline void releaseShut (GateChannel& ch, const Decision& c, double* gains, int n, double& lo, double& hi) noexcept
{
    const double tg = c.floorNow, k = c.kDown;
    double g = ch.g, low = lo, high = hi;
    for (int i = 0; i < n; ++i)
    {
        g = std::max (tg, g * k);
        gains[i] = g;
        low = std::min (low, g);
        high = std::max (high, g);
    }
    lo = low;
    hi = high;
    ch.g = ch.s1 = ch.gs = g;   // the smoothers are bypassed exactly
}

// Both channels' decisions for a chunk. A gate or ducker channel that rests, or a gate that
// releases shut, skips the sample loop; the channels that do not run together. The smoothers
// run when either channel needs them (for the other they are bypassed exactly, as in its own
// loop).
template <int M, bool Gliding>
int decideChannels (GateChannel& chL, GateChannel& chR, const Decision& c, const double* dL, const double* dR, const double* rngAt,
                    const double* floorAt, bool settling, double kS, double* gainL, double* gainR, int n, double& lo, double& hi) noexcept
{
    const bool smoothL = settling || chL.rounding, smoothR = settling || chR.rounding;
    bool restL = false, restR = false;
    if constexpr (M != expanderMode && ! Gliding)
    {
        restL = ! smoothL && restsThrough<M> (chL, c, dL, n);
        restR = ! smoothR && restsThrough<M> (chR, c, dR, n);
        if (restL) holdAtRest (chL, c, gainL, n, lo, hi);
        if (restR) holdAtRest (chR, c, gainR, n, lo, hi);
        if constexpr (M == gateMode)
        {
            const bool downL = ! restL && ! smoothL && releasesShut (chL, c, dL, n);
            const bool downR = ! restR && ! smoothR && releasesShut (chR, c, dR, n);
            if (downL) releaseShut (chL, c, gainL, n, lo, hi);
            if (downR) releaseShut (chR, c, gainR, n, lo, hi);
            restL = restL || downL;
            restR = restR || downR;
        }
    }
    if (! restL && ! restR)
    {
        if (smoothL || smoothR)
            return decidePair<M, Gliding, true> (chL, chR, c, dL, dR, rngAt, floorAt, settling, kS, gainL, gainR, n, lo, hi);
        return decidePair<M, Gliding, false> (chL, chR, c, dL, dR, rngAt, floorAt, settling, kS, gainL, gainR, n, lo, hi);
    }
    if (restL && restR) return 0;
    GateChannel& ch = restL ? chR : chL;
    const double* d = restL ? dR : dL;
    double* gains = restL ? gainR : gainL;
    if (restL ? smoothR : smoothL) return decideSamples<M, Gliding, true> (ch, c, d, rngAt, floorAt, settling, kS, gains, n, lo, hi);
    return decideSamples<M, Gliding, false> (ch, c, d, rngAt, floorAt, settling, kS, gains, n, lo, hi);
}

}   // namespace gate
