#pragma once

// The wider vector path: hot chunk code is compiled twice, once for the baseline x86-64 and
// once with AVX2 (no FMA: the same operations in the same order, so the same bytes), and the
// processor the program runs on picks one. Builds without a target attribute (other compilers
// or processors) have the baseline alone.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
 #define VT_FX_WIDE_PATH 1
 #define VT_FX_WIDE __attribute__ ((target ("avx2"), flatten))
 #define VT_FX_BASE __attribute__ ((flatten))
#else
 #define VT_FX_WIDE_PATH 0
#endif

namespace vt::fx
{

// Whether the wide path runs: the processor has AVX2 and nothing asked for the baseline.
bool wideVectors() noexcept;

// Tests: runs the baseline even where AVX2 is there (false), or lets the processor decide.
void allowWideVectors (bool allowed) noexcept;

}   // namespace vt::fx
