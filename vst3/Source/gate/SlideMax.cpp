/*
 * Takes a sliding maximum by blocks: each value is stored in the current block and raises its
 * running maximum, and a finished block is swept backwards into the suffix maxima that the next
 * block reads. run does this for one detector, runPair for two at the same block position, and
 * pushZeros stands in for a stretch of zeros. Position, running maximum and zero count carry over
 * between calls, so a stream may be split anywhere, even inside a block.
 */
#include "SlideMax.h"

#include <algorithm>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace gate
{

// The store has a fixed capacity, so clear only resets it and never allocates.
SlideMax::SlideMax() : store (std::make_unique<Store>()) { clear (1); }

void SlideMax::clear (int w) noexcept
{
    // w = 1 gives blocks of 2; w = 5000 is held to 4094 and gives blocks of 4095, which still fit
    // the arrays.
    size = std::min (std::max (w, 1), capacity - 2) + 1;
    at = 0;
    running = 0.0;
    quiet = quietCap;   // empty: all zeros
    // The block array needs no clearing, since each position is written again before the backward
    // sweep reads it.
    std::fill (store->suffix, store->suffix + capacity, 0.0);
}

// A chunk whose largest result is 0 pushed only zeros (a result is never below its value).
void SlideMax::countQuiet (double largest, int n) noexcept
{
    // The count may fall short but never overstates: zeros pushed while an older peak is still in
    // the window reset it too. Comparing against quietCap - n keeps the sum from passing the cap.
    if (largest > 0.0) quiet = 0;
    else quiet = quiet >= quietCap - n ? quietCap : quiet + n;
}

// The stores are needed although no maximum changes: a later run sweeps the whole block, and old
// peaks left in it would return as suffixes. With blocks of 4 at position 3, six zeros go in as 1,
// 4 and 1, ending at position 1.
void SlideMax::pushZeros (int n) noexcept
{
    // Every suffix and the running maximum are zero already and stay so; only the values go
    // in, with the block position wrapping where run would start a new block.
    double* const block = store->block;
    int k = at;
    for (int left = n; left > 0;)
    {
        const int count = std::min (left, size - k);
        std::fill (block + k, block + k + count, 0.0);
        left -= count;
        k += count;
        if (k == size) k = 0;
    }
    at = k;
    countQuiet (0.0, n);
}

double SlideMax::run (const double* x, double* out, int n) noexcept
{
    double* const block = store->block;
    double* const suffix = store->suffix;
    const int last = size - 1;
    int k = at;
    double top = running;
    double largest = 0.0;

    // With w = 2 and 5, 1, 2, 0 pushed after clear, the first block gives 5, 5, 5 and leaves
    // suffixes 5, 2, 2. The 0 then reads suffix[1] and gives 2, because the 5 has left the window.
    for (int i = 0; i < n;)
    {
        // Up to the block's last position, the window straddles two blocks.
        const int stop = i + std::min (n - i, last - k);
        for (; i < stop; ++i, ++k)
        {
            // Read and copied to the block before out[i] is stored, so working in place loses
            // nothing the sweep needs.
            const double v = x[i];
            block[k] = v;
            top = std::max (top, v);
            out[i] = std::max (suffix[k + 1], top);
            largest = std::max (largest, out[i]);
        }
        // The input ended inside the block, which stays open for the next call.
        if (i == n) break;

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
            // No later window reaches the block before this one, so its suffixes can be
            // overwritten in place.
            s = std::max (s, block[j]);
            suffix[j] = s;
        }
        k = 0;
        top = 0.0;
    }

    at = k;
    running = top;
    countQuiet (largest, n);
    return largest;
}

double SlideMax::runPair (SlideMax& a, SlideMax& b, const double* xa, const double* xb, double* outA, double* outB, int n) noexcept
{
    // One position counter and one sweep serve both detectors below, which only works when block
    // length and position agree.
    if (a.size != b.size || a.at != b.at) return std::max (a.run (xa, outA, n), b.run (xb, outB, n));

    double* const blockA = a.store->block;
    double* const suffixA = a.store->suffix;
    double* const blockB = b.store->block;
    double* const suffixB = b.store->suffix;
    const int last = a.size - 1;
    int k = a.at;
    double topA = a.running, topB = b.running;
    double largestA = 0.0, largestB = 0.0;

#if defined(__SSE2__)
    // The two detectors as the two lanes of one register. Each max takes its new value first,
    // so equal values and a NaN input resolve as std::max does.
    __m128d top = _mm_set_pd (topB, topA);
    __m128d largest = _mm_setzero_pd();
    for (int i = 0; i < n;)
    {
        const int stop = i + std::min (n - i, last - k);
        for (; i < stop; ++i, ++k)
        {
            // a sits in the low lane and b in the high one; these loads ask for no 16-byte
            // alignment of the input arrays.
            const __m128d v = _mm_loadh_pd (_mm_load_sd (xa + i), xb + i);
            _mm_store_sd (blockA + k, v);
            _mm_storeh_pd (blockB + k, v);
            top = _mm_max_pd (v, top);
            const __m128d o = _mm_max_pd (top, _mm_loadh_pd (_mm_load_sd (suffixA + k + 1), suffixB + k + 1));
            _mm_store_sd (outA + i, o);
            _mm_storeh_pd (outB + i, o);
            largest = _mm_max_pd (o, largest);
        }
        if (i == n) break;

        const __m128d v = _mm_loadh_pd (_mm_load_sd (xa + i), xb + i);
        _mm_store_sd (blockA + k, v);
        _mm_storeh_pd (blockB + k, v);
        top = _mm_max_pd (v, top);
        _mm_store_sd (outA + i, top);
        _mm_storeh_pd (outB + i, top);
        largest = _mm_max_pd (top, largest);
        ++i;
        __m128d s = _mm_setzero_pd();
        for (int j = last; j >= 0; --j)
        {
            s = _mm_max_pd (_mm_loadh_pd (_mm_load_sd (blockA + j), blockB + j), s);
            _mm_store_sd (suffixA + j, s);
            _mm_storeh_pd (suffixB + j, s);
        }
        k = 0;
        top = _mm_setzero_pd();
    }
    _mm_store_sd (&topA, top);
    _mm_storeh_pd (&topB, top);
    _mm_store_sd (&largestA, largest);
    _mm_storeh_pd (&largestB, largest);
#else
    // The same steps in scalar form; a change to either branch has to be made in both to keep
    // their results equal.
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
        if (i == n) break;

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

#endif

    a.at = b.at = k;
    a.running = topA;
    b.running = topB;
    // Each detector counts by its own largest result, so a silent one keeps gathering zeros beside
    // a loud one.
    a.countQuiet (largestA, n);
    b.countQuiet (largestB, n);
    return std::max (largestA, largestB);
}

}   // namespace gate
