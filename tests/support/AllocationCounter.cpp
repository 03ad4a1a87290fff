/*
 * Counts the heap calls, frees included, that a thread makes while an AllocationScope is open on
 * it. Where glibc's allocator can be wrapped, the C functions do the counting and operator new and
 * delete reach it through them; elsewhere the operators count for themselves. The switch and the
 * counter belong to each thread, so work on other threads does not disturb a scope.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// Every heap call is counted: operator new and delete, and below them the C allocator that
// JUCE's buffers use directly. Sanitizer builds keep their own allocator (they replace the C
// functions themselves), so there only operator new and delete are counted.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
 #define VT_COUNT_C_ALLOCATOR 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
  #define VT_COUNT_C_ALLOCATOR 0
 #endif
#endif
#if ! defined(VT_COUNT_C_ALLOCATOR) && defined(__GLIBC__)
 // __GLIBC__ is defined by the C library's headers, so this test has to come after the includes.
 #define VT_COUNT_C_ALLOCATOR 1
#endif
#ifndef VT_COUNT_C_ALLOCATOR
 #define VT_COUNT_C_ALLOCATOR 0
#endif

namespace
{
thread_local bool counting = false;
// Never reset: a scope remembers where it began and reports the difference, which lets scopes
// nest.
thread_local size_t allocations = 0;

// Runs inside malloc itself, so anything here that allocated would call back into it without end.
inline void note() noexcept
{
    if (counting) ++allocations;
}
}   // namespace

#if VT_COUNT_C_ALLOCATOR
// glibc's own entry points: the replacements below count, then hand over to them.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        note();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        // One call counts once, whether the block moves, grows in place or is newly made.
        note();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        // Freeing null does nothing and is not counted; a malloc with its free counts as 2.
        if (p != nullptr) note();
        __libc_free (p);
    }

    void* memalign (size_t alignment, size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        note();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        // The alignment must be a power of two no smaller than a pointer: 24 & 23 leaves 16 and is
        // refused, 32 & 31 leaves 0 and passes. Errors are returned, not put in errno, and a
        // refused call is not counted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
        note();
        void* p = __libc_memalign (alignment, size);
        if (p == nullptr) return ENOMEM;
        *out = p;
        return 0;
    }
}

// The C functions above count; operator new counts through them.
 #define VT_NOTE_NEW() ((void) 0)
 #define VT_NOTE_DELETE() ((void) 0)
#else
 // No C function counts in this build, so the operators must; doing both would count each new
 // twice.
 #define VT_NOTE_NEW() note()
 #define VT_NOTE_DELETE() note()
#endif

namespace
{
void* allocate (size_t size, size_t alignment = 0)
{
    VT_NOTE_NEW();
    // operator new must give a real pointer even for size 0, while malloc (0) may return null,
    // which would look like a failure below.
    if (size == 0) size = 1;
    void* p = nullptr;
    // aligned_alloc takes a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at 64 become 128. Smaller alignments, and the 0 of plain new, are already met by
    // malloc.
    if (alignment > alignof (std::max_align_t)) p = std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
    else p = std::malloc (size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void release (void* p) noexcept
{
    if (p != nullptr) VT_NOTE_DELETE();
    // Both ways of allocating above end in free, so the delete forms can ignore their size and
    // alignment.
    std::free (p);
}
}   // namespace

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, std::align_val_t a) { return allocate (size, static_cast<size_t> (a)); }
void* operator new[] (size_t size, std::align_val_t a) { return allocate (size, static_cast<size_t> (a)); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    // The exception has to stop here and become null, since leaving a noexcept function would end
    // the program.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, size_t) noexcept { release (p); }
void operator delete[] (void* p, size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { release (p); }

namespace vt::test
{
// The earlier state is kept so that an inner scope's end leaves an outer one counting; the outer
// count includes the inner calls.
AllocationScope::AllocationScope() : start (allocations), wasCounting (counting) { counting = true; }
AllocationScope::~AllocationScope() { counting = wasCounting; }
// Call it on the thread that opened the scope, as another thread would read its own counter.
size_t AllocationScope::count() const { return allocations - start; }
// Tells a test whether direct malloc calls are in the count or just operator new and delete.
bool AllocationScope::seesCAllocator() { return VT_COUNT_C_ALLOCATOR != 0; }
}   // namespace vt::test
