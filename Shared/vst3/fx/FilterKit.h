#pragma once

#include <array>
#include <cmath>

namespace vt::fx
{

// Second-order section coefficients: b0, b1, b2, a1, a2 (normalised by a0).
using Biquad = std::array<double, 5>;

// Transposed direct form II memory of one section.
using BiquadState = std::array<double, 2>;

enum class BiquadType
{
    lowPass = 0,
    highPass = 1
};

// Cookbook low- or high-pass. The frequency is held to 5 Hz .. 0.45 x sampleRate and the
// Q to at least 0.05, so no setting can make the design unstable or blow up.
Biquad biquad (BiquadType type, double frequency, double q, double sampleRate);

// One sample through a section, transposed direct form II.
inline double filt (const Biquad& c, BiquadState& z, double x)
{
    const double y = c[0] * x + z[0];
    z[0] = c[1] * x - c[3] * y + z[1];
    z[1] = c[2] * x - c[4] * y;
    return y;
}

// Clears memories that went non-finite or denormal-small, so a fault or a decaying tail
// never costs CPU time or poisons the next samples. Inline: it runs on every memory of every
// chunk, mostly on zeros.
inline void flush (BiquadState& z) noexcept
{
    for (auto& v : z)
        if (! std::isfinite (v) || (v > -1e-20 && v < 1e-20)) v = 0.0;
}

}   // namespace vt::fx
