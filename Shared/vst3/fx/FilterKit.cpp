/*
 * Designs the normalised coefficients that filt then applies sample by sample; both filter types
 * share one denominator and differ only in b0, b1 and b2.
 */
#include "FilterKit.h"

#include <algorithm>
#include <cmath>

namespace vt::fx
{

Biquad biquad (BiquadType type, double frequency, double q, double sampleRate)
{
    // The ceiling, 21600 Hz at 48000, keeps w below pi, so sn and alpha stay positive and a0 above
    // 1.
    const double f = std::min (std::max (frequency, 5.0), 0.45 * sampleRate);
    const double w = 2.0 * 3.14159265358979323846 * f / sampleRate;
    const double cs = std::cos (w);
    const double sn = std::sin (w);
    const double alpha = sn / (2.0 * std::max (q, 0.05));

    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * cs;
    const double a2 = 1.0 - alpha;

    double b0, b1, b2;
    if (type == BiquadType::lowPass)
    {
        b0 = b2 = (1.0 - cs) / 2.0;
        b1 = 1.0 - cs;
    }
    else
    {
        b0 = b2 = (1.0 + cs) / 2.0;
        b1 = -(1.0 + cs);
    }
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

}   // namespace vt::fx
