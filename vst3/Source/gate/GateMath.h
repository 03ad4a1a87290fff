#pragma once

#include <algorithm>
#include <cmath>

namespace gate
{

constexpr double WINDOW_MS = 5.0;            // detector window; also the shortest hold
constexpr double SETTLE_S = 0.25;            // settling after a decision setting moves
constexpr double SMOOTH_S = 0.002;           // time constant of each settling smoother
constexpr double LN = 8.685889638065035;     // natural log to dB
constexpr double NL = 0.11512925464970229;   // dB to natural log
constexpr double WAKE_S = 0.004;             // fade-in after a clean start

// Nearest integer, ties to even (the default floating-point rounding mode); a value that
// is not a number counts as 0 so it can never reach an integer conversion.
inline int roundEven (double x) noexcept
{
    if (! std::isfinite (x)) return 0;
    return (int) std::nearbyint (std::min (std::max (x, -2.0e9), 2.0e9));
}

// dB taken off by the expander for a level of lvl dB: soft knee around thr, at most range.
inline double expand (double lvl, double thr, double ratio, double knee, double range) noexcept
{
    const double k = std::max (knee, 0.01);
    const double over = thr - lvl;
    double reduction;
    if (over <= -k / 2.0) reduction = 0.0;
    else if (over < k / 2.0) reduction = (ratio - 1.0) * (over + k / 2.0) * (over + k / 2.0) / (2.0 * k);
    else reduction = (ratio - 1.0) * over;
    return std::min (reduction, range);
}

}   // namespace gate
