#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local size_t allocations = 0;

void* allocate (size_t size, size_t alignment = 0)
{
    if (counting)
        ++allocations;
    if (size == 0)
        size = 1;
    void* p = nullptr;
    if (alignment > alignof (std::max_align_t))
        p = std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
    else
        p = std::malloc (size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, std::align_val_t a) { return allocate (size, static_cast<size_t> (a)); }
void* operator new[] (size_t size, std::align_val_t a) { return allocate (size, static_cast<size_t> (a)); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { std::free (p); }

namespace vt::test
{
AllocationScope::AllocationScope() : start (allocations), wasCounting (counting) { counting = true; }
AllocationScope::~AllocationScope() { counting = wasCounting; }
size_t AllocationScope::count() const { return allocations - start; }
} // namespace vt::test
