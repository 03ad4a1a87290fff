#pragma once

#include <cstddef>

namespace vt::test
{

// Counts heap allocations made on the calling thread while it is alive
// (the test binary replaces the global operator new).
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();
    size_t count() const;

private:
    size_t start;
    bool wasCounting;
};

} // namespace vt::test
