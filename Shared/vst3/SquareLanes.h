#pragma once

// The sum of squares of float samples as the output meter takes it: sample i of a run in lane
// i % 8, each lane summed in order, the lanes added up in one fixed order, then the samples
// past the last whole eight in order. Every way of making it (plain loops, SSE2, AVX, a run
// split at multiples of eight) gives the same bytes, so the shell and the engine frame can
// each take it and agree.
namespace vt::squares
{

constexpr int lanes = 8;

inline double addLanes (const double* l) noexcept { return ((l[0] + l[2]) + (l[4] + l[6])) + ((l[1] + l[3]) + (l[5] + l[7])); }

// Adds the squares of x[0..n) into the lanes; n is a multiple of eight.
inline void addWhole (double* lane, const float* x, int n) noexcept
{
    for (int i = 0; i + lanes <= n; i += lanes)
        for (int j = 0; j < lanes; ++j) lane[j] += (double) x[i + j] * (double) x[i + j];
}

// The run's sum: the lanes, then x[from..n) in order.
inline double finish (const double* lane, const float* x, int from, int n) noexcept
{
    double total = addLanes (lane);
    for (int i = from; i < n; ++i) total += (double) x[i] * (double) x[i];
    return total;
}

}   // namespace vt::squares
