/*
 * Combines a processor test made once at start-up with a switch that can change at run time.
 */
#include "WideVectors.h"

#include <atomic>

namespace vt::fx
{

namespace
{
bool processorHasAvx2() noexcept
{
#if VT_FX_WIDE_PATH
    // Needed first, as this runs during static initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

const bool hasAvx2 = processorHasAvx2();
std::atomic<bool> allowed { true };
}   // namespace

bool wideVectors() noexcept { return hasAvx2 && allowed.load (std::memory_order_relaxed); }

void allowWideVectors (bool allow) noexcept { allowed.store (allow, std::memory_order_relaxed); }

}   // namespace vt::fx
