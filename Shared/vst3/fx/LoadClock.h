#pragma once

#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
 #include <x86intrin.h>
#elif defined(_M_X64) || defined(_M_IX86)
 #include <intrin.h>
#endif

namespace vt::fx
{

// Time stamps for the load measurement. Where the processor has a time-stamp counter it is
// read directly (a few ns, where the system's steady clock can cost tens of ns, twice per
// block); the counter's rate is measured against the steady clock over each load window, so
// the steady clock is read once per window instead of twice per block. Elsewhere the ticks
// are the steady clock's own.
class LoadClock
{
public:
    using Ticks = std::uint64_t;

    static Ticks now() noexcept
    {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
        return (Ticks) __rdtsc();
#else
        return (Ticks) std::chrono::steady_clock::now().time_since_epoch().count();
#endif
    }

    // Ticks from a to b; 0 when the counter went back (a thread moved to a core whose counter
    // is not in step), so a bad stamp never counts as hours of work.
    static Ticks between (Ticks a, Ticks b) noexcept { return b > a ? b - a : 0; }

    // Starts a window for the rate at the stamp `at`.
    void startWindow (Ticks at) noexcept
    {
        windowTicks = at;
        windowWall = std::chrono::steady_clock::now();
    }

    // Seconds per tick over the window up to the stamp `at` (0 when it cannot tell yet);
    // the next window starts there.
    double closeWindow (Ticks at) noexcept
    {
        const auto wall = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double> (wall - windowWall).count();
        const Ticks ticks = between (windowTicks, at);
        windowTicks = at;
        windowWall = wall;
        return ticks > 0 && seconds > 0.0 ? seconds / (double) ticks : 0.0;
    }

private:
    Ticks windowTicks = 0;
    std::chrono::steady_clock::time_point windowWall {};
};

}   // namespace vt::fx
