#pragma once

#include <memory>

namespace gate
{

// The largest of the last w + 1 values pushed, in constant time per sample whatever w.
//
// The stream is cut into blocks of w + 1 samples. A window ending at position k of a block
// covers the tail of the previous block from k + 1 and the head of this one up to k, so its
// maximum is max(suffix of the previous block at k + 1, running maximum of this block). The
// running maximum costs one comparison per sample and the suffixes one backward pass per
// block: no data-dependent loop, nothing a noisy input can make unpredictable. Before the
// first full block the previous one reads as zeros, which is the maximum of what has been
// pushed since clear (values are magnitudes, never below 0). Storage is made once, at
// construction.
class SlideMax
{
public:
    static constexpr int capacity = 4096;

    SlideMax();

    // Empties the detector for a window of w (held to 1 .. capacity - 2).
    void clear (int w) noexcept;

    // out[i] = the largest of the last w + 1 values up to x[i]; x >= 0. out may be x.
    // Returns the largest of the n results (0 for none).
    double run (const double* x, double* out, int n) noexcept;

    // `run` on two detectors in step (same window, same history length), interleaved so the
    // two running maxima are independent chains the processor overlaps. Falls back to two
    // runs when they are not in step. Returns the largest result of both.
    static double runPair (SlideMax& a, SlideMax& b, const double* xa, const double* xb, double* outA, double* outB, int n) noexcept;

    // True when everything the detector remembers is zero: its next results for zeros are
    // zeros whatever it holds, so pushZeros can stand in for run.
    bool holdsOnlyZeros() const noexcept { return quiet >= at + size; }

    // `run` on n zeros for a detector that holdsOnlyZeros: the same stores, and no maxima to
    // take, since every one of them is 0.
    void pushZeros (int n) noexcept;

private:
    struct Store
    {
        alignas (32) double block[capacity];    // this block's values so far
        alignas (32) double suffix[capacity];   // previous block: maximum from each position on
    };

    std::unique_ptr<Store> store;
    int size = 2;           // block length, w + 1
    int at = 0;             // position of the next value in its block
    double running = 0.0;   // maximum of this block so far
    int quiet = 0;          // the latest values pushed that are known to be zero, saturating

    static constexpr int quietCap = 4 * capacity;
    void countQuiet (double largest, int n) noexcept;
};

}   // namespace gate
