#pragma once

#include <cstddef>

namespace vt::test
{

// Counts heap calls made on the calling thread while it is alive: allocations and releases
// (the test binary replaces operator new and delete, and malloc, calloc, realloc, free and
// the aligned forms where the C library allows it).
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    size_t count() const;

    // False in sanitizer builds, where only operator new and delete are counted.
    static bool seesCAllocator();

private:
    size_t start;
    bool wasCounting;
};

}   // namespace vt::test
