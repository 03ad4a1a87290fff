#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include <juce_audio_basics/juce_audio_basics.h>

#include "../SquareLanes.h"
#include "WideVectors.h"

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if VT_FX_WIDE_PATH
 #include <immintrin.h>
#endif

// Straight loops over one chunk, written without branches so the compiler can vectorise
// them. Each gives exactly the values of the plain per-sample rule it replaces.
namespace vt::fx::loops
{

// The input rule (Processor::clean) for n samples. The range test and the clamp are exact
// in single precision, and a select instead of early returns keeps the loop straight. On x86
// the select is written out in SSE2: the compiler's own version of it is three times longer.
inline void clean (const float* in, float* out, int n) noexcept
{
    constexpr float tiny = 1e-20f;
    constexpr float largest = std::numeric_limits<float>::max();
    int i = 0;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 lo = _mm_set1_ps (tiny), hi = _mm_set1_ps (largest);
    const __m128 low = _mm_set1_ps (-64.0f), high = _mm_set1_ps (64.0f);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps (in + i);
        const __m128 a = _mm_and_ps (v, magnitude);
        const __m128 usable = _mm_and_ps (_mm_cmpge_ps (a, lo), _mm_cmple_ps (a, hi));   // NaN fails both
        _mm_storeu_ps (out + i, _mm_and_ps (usable, _mm_min_ps (_mm_max_ps (v, low), high)));
    }
#endif
    for (; i < n; ++i)
    {
        const float v = in[i];
        const float a = std::abs (v);
        const float held = std::min (std::max (v, -64.0f), 64.0f);
        out[i] = ((a >= tiny) & (a <= largest)) ? held : 0.0f;   // NaN fails both tests
    }
}

inline void toDouble (const float* in, double* out, int n) noexcept
{
    for (int i = 0; i < n; ++i) out[i] = in[i];
}

// The largest magnitude of n floats that hold no NaN (+0 when all are zeros).
inline float peak (const float* x, int n) noexcept
{
    float top = 0.0f;
    int i = 0;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 tops = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4) tops = _mm_max_ps (tops, _mm_and_ps (_mm_loadu_ps (x + i), magnitude));
    float lanes[4];
    _mm_storeu_ps (lanes, tops);
    top = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
#endif
    for (; i < n; ++i) top = std::max (top, std::abs (x[i]));
    return top;
}

// squares::addWhole written out: the compiler's own version keeps the lanes in memory.
inline void addSquares (double* lane, const float* x, int n) noexcept
{
#if defined(__SSE2__)
    __m128d s0 = _mm_loadu_pd (lane), s1 = _mm_loadu_pd (lane + 2), s2 = _mm_loadu_pd (lane + 4), s3 = _mm_loadu_pd (lane + 6);
    for (int i = 0; i + 8 <= n; i += 8)
    {
        const __m128 a = _mm_loadu_ps (x + i), b = _mm_loadu_ps (x + i + 4);
        const __m128d a0 = _mm_cvtps_pd (a), a1 = _mm_cvtps_pd (_mm_movehl_ps (a, a));
        const __m128d b0 = _mm_cvtps_pd (b), b1 = _mm_cvtps_pd (_mm_movehl_ps (b, b));
        s0 = _mm_add_pd (s0, _mm_mul_pd (a0, a0));
        s1 = _mm_add_pd (s1, _mm_mul_pd (a1, a1));
        s2 = _mm_add_pd (s2, _mm_mul_pd (b0, b0));
        s3 = _mm_add_pd (s3, _mm_mul_pd (b1, b1));
    }
    _mm_storeu_pd (lane, s0);
    _mm_storeu_pd (lane + 2, s1);
    _mm_storeu_pd (lane + 4, s2);
    _mm_storeu_pd (lane + 6, s3);
#else
    squares::addWhole (lane, x, n);
#endif
}

#if VT_FX_WIDE_PATH
// The same in AVX: lanes 0 to 3 in one register, 4 to 7 in the other.
__attribute__ ((target ("avx2"))) inline void addSquaresWide (double* lane, const float* x, int n) noexcept
{
    __m256d lo = _mm256_loadu_pd (lane), hi = _mm256_loadu_pd (lane + 4);
    for (int i = 0; i + 8 <= n; i += 8)
    {
        const __m256 a = _mm256_loadu_ps (x + i);
        const __m256d a0 = _mm256_cvtps_pd (_mm256_castps256_ps128 (a)), a1 = _mm256_cvtps_pd (_mm256_extractf128_ps (a, 1));
        lo = _mm256_add_pd (lo, _mm256_mul_pd (a0, a0));
        hi = _mm256_add_pd (hi, _mm256_mul_pd (a1, a1));
    }
    _mm256_storeu_pd (lane, lo);
    _mm256_storeu_pd (lane + 4, hi);
}
#endif

// The largest magnitude of x, starting from peak (x holds no NaN).
inline double peak (const double* x, int n, double peakSoFar) noexcept
{
    for (int i = 0; i < n; ++i) peakSoFar = std::max (peakSoFar, std::abs (x[i]));
    return peakSoFar;
}

// True when every value of both arrays lies strictly between -limit and limit (NaN fails).
inline bool allInside (const double* a, const double* b, int n, double limit) noexcept
{
    double bad = 0.0;
    for (int i = 0; i < n; ++i)
    {
        bad = std::abs (a[i]) < limit ? bad : 1.0;
        bad = std::abs (b[i]) < limit ? bad : 1.0;
    }
    return ! (bad > 0.0);
}

// n values into a ring of `size` floats (a power of two) from position `at`, in at most two runs.
template <typename Sample>
void ringWrite (float* ring, int size, int at, const Sample* x, int n) noexcept
{
    const int first = std::min (n, size - at);
    for (int i = 0; i < first; ++i) ring[at + i] = (float) x[i];
    for (int i = first; i < n; ++i) ring[i - first] = (float) x[i];
}

// n values out of a ring of `size` floats from position `at` (already wrapped).
inline void ringRead (const float* ring, int size, int at, double* x, int n) noexcept
{
    const int first = std::min (n, size - at);
    for (int i = 0; i < first; ++i) x[i] = ring[at + i];
    for (int i = first; i < n; ++i) x[i] = ring[i - first];
}

}   // namespace vt::fx::loops
