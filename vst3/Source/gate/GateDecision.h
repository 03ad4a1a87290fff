#pragma once

#include "GateChannel.h"
#include "GateMath.h"

#include <algorithm>
#include <cmath>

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
// once, so nothing is stored per sample but the gain itself. The mode and a RANGE glide are
// template arguments: no setting is tested inside the loop. During a glide the range and
// floor of sample i are rngAt[i] and floorAt[i]. Returns the open/shut changes.
template <int M, bool Gliding>
int decideChannel (GateChannel& ch, const Decision& c, const double* d, const double* rngAt,
                   const double* floorAt, bool settling, double kS, double* gains, int n) noexcept
{
    double g = ch.g, red = ch.red, s1 = ch.s1, gs = ch.gs;
    bool rounding = ch.rounding;
    int on = ch.on, hold = ch.hold, flips = 0;
    const int holdN = c.holdN;

    for (int i = 0; i < n; ++i)
    {
        const double floorNow = Gliding ? floorAt[i] : c.floorNow;
        double tg;
        if constexpr (M == expanderMode)
        {
            const double rngNow = Gliding ? rngAt[i] : c.rngNow;
            const double want = expand (LN * std::log (d[i] + 1e-10), c.thr, c.ratio, c.knee, rngNow);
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
            const int open = red < c.openBelow ? 1 : 0;
            if (open != on)
            {
                on = open;
                ++flips;
            }
        }
        else
        {
            if (d[i] >= c.thOpen)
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
                if (d[i] >= c.thClose)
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
                g = std::max (tg, g - c.stepA);
            else if (g < tg)
                g = std::min (tg, g * c.kUp);
        }
        else
        {
            if (g < tg)
                g = std::min (tg, g + c.stepA);
            else if (g > tg)
                g = std::max (tg, g * c.kDown);
        }
        g = std::min (std::max (g, floorNow), 1.0);
        if (std::isnan (g))
            g = 1.0;

        // Settling: two one-pole smoothers, bypassed exactly once they have caught up.
        if (! settling && ! rounding)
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
    }

    ch.g = g;
    ch.red = red;
    ch.s1 = s1;
    ch.gs = gs;
    ch.rounding = rounding;
    ch.on = on;
    ch.hold = hold;
    return flips;
}

} // namespace gate
