#pragma once

#include <cmath>
#include <cstdint>

namespace gate
{

// The seeded generator of the preview's test sounds. The state is kept in a double and
// stepped exactly as the page's script does it (product rounded to a double, then the low
// 31 bits), so the renderer and the browser preview draw the same numbers.
class TakeRandom
{
public:
    explicit TakeRandom (int32_t seed) : state ((double) seed) {}

    // Uniform in -1 ... +1 (the top end overshoots 1 by one part in 2^30).
    double next()
    {
        const double product = state * 1103515245.0;   // rounded to 53 bits, as in the script
        state = std::fmod (product + 12345.0, 2147483648.0);
        return state / 1073741823.0 - 1.0;
    }

private:
    double state;
};

}   // namespace gate
