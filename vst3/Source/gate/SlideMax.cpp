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

double SlideMax::runPair (SlideMax& a, SlideMax& b, const double* xa, const double* xb,
                          double* outA, double* outB, int n) noexcept
{
    if (a.size != b.size || a.at != b.at)
        return std::max (a.run (xa, outA, n), b.run (xb, outB, n));

    double* const blockA = a.store->block;
    double* const suffixA = a.store->suffix;
    double* const blockB = b.store->block;
    double* const suffixB = b.store->suffix;
    const int last = a.size - 1;
    int k = a.at;
    double topA = a.running, topB = b.running;
    double largestA = 0.0, largestB = 0.0;

    for (int i = 0; i < n;)
    {
        const int stop = i + std::min (n - i, last - k);
        for (; i < stop; ++i, ++k)
        {
            const double va = xa[i], vb = xb[i];
            blockA[k] = va;
            blockB[k] = vb;
            topA = std::max (topA, va);
            topB = std::max (topB, vb);
            const double oa = std::max (suffixA[k + 1], topA);
            const double ob = std::max (suffixB[k + 1], topB);
            outA[i] = oa;
            outB[i] = ob;
            largestA = std::max (largestA, oa);
            largestB = std::max (largestB, ob);
        }
        if (i == n)
            break;

        const double va = xa[i], vb = xb[i];
        blockA[k] = va;
        blockB[k] = vb;
        topA = std::max (topA, va);
        topB = std::max (topB, vb);
        outA[i] = topA;
        outB[i] = topB;
        largestA = std::max (largestA, topA);
        largestB = std::max (largestB, topB);
        ++i;
        double sa = 0.0, sb = 0.0;
        for (int j = last; j >= 0; --j)
        {
            sa = std::max (sa, blockA[j]);
            sb = std::max (sb, blockB[j]);
            suffixA[j] = sa;
            suffixB[j] = sb;
        }
        k = 0;
        topA = topB = 0.0;
    }

    a.at = b.at = k;
    a.running = topA;
    b.running = topB;
    return std::max (largestA, largestB);
}

} // namespace gate
