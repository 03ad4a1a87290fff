#include "SlideMax.h"

#include <algorithm>

namespace gate
{

SlideMax::SlideMax() : store (std::make_unique<Store>())
{
    clear (1);
}

void SlideMax::clear (int w) noexcept
{
    size = std::min (std::max (w, 1), capacity - 2) + 1;
    at = 0;
    running = 0.0;
    std::fill (store->suffix, store->suffix + capacity, 0.0);
}

double SlideMax::run (const double* x, double* out, int n) noexcept
{
    double* const block = store->block;
    double* const suffix = store->suffix;
    const int last = size - 1;
    int k = at;
    double top = running;
    double largest = 0.0;

    for (int i = 0; i < n;)
    {
        // Up to the block's last position, the window straddles two blocks.
        const int stop = i + std::min (n - i, last - k);
        for (; i < stop; ++i, ++k)
        {
            const double v = x[i];
            block[k] = v;
            top = std::max (top, v);
            out[i] = std::max (suffix[k + 1], top);
            largest = std::max (largest, out[i]);
        }
        if (i == n)
            break;

        // The block's last value: the window is exactly this block. Its suffixes serve the next.
        const double v = x[i];
        block[k] = v;
        top = std::max (top, v);
        out[i] = top;
        largest = std::max (largest, top);
        ++i;
        double s = 0.0;
        for (int j = last; j >= 0; --j)
        {
            s = std::max (s, block[j]);
            suffix[j] = s;
        }
        k = 0;
        top = 0.0;
    }

    at = k;
    running = top;
    return largest;
}

} // namespace gate
