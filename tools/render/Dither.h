#pragma once

#include <cmath>
#include <cstdint>

namespace vt::render
{

// Triangular (TPDF) dither for 16-bit output: each sample gets the difference of two
// independent uniform values of one step (1/32768) each, so the error of rounding has no
// trace of the signal left. The generator starts from the same seed for every file
// (splitmix64, seed 0x56474c2d44495448), so a render repeats to the byte.
class TpdfDither
{
public:
    static constexpr std::uint64_t seed = 0x56474c2d44495448ull;

    // x in full scale (±1) to a 16-bit integer, dithered, rounded and limited.
    int toInt16 (float x)
    {
        if (! std::isfinite (x)) x = 0.0f;
        const auto r = next();
        constexpr double unit = 1.0 / 4294967296.0;
        const double d = (double) (r >> 32) * unit - (double) (r & 0xffffffffu) * unit;
        const double v = std::floor ((double) x * 32768.0 + d + 0.5);
        return (int) (v < -32768.0 ? -32768.0 : v > 32767.0 ? 32767.0 : v);
    }

private:
    std::uint64_t next()
    {
        auto z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    std::uint64_t state = seed;
};

}   // namespace vt::render
