#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace AllocationCounter
{
std::atomic<bool> active { false };
std::atomic<std::size_t> count { 0 };
} // namespace AllocationCounter

// Under AddressSanitizer or ThreadSanitizer the sanitizer's own allocator
// stays in place, so that it can still check every new and delete, and its
// allocation hook counts instead (malloc included).
#include "SanitizerBuild.h"

#ifdef VORLIN_SANITIZER_ALLOCATOR
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t),
                                                         void (*) (const volatile void*));

namespace
{
void countAllocation (const volatile void*, std::size_t)
{
    if (AllocationCounter::active.load (std::memory_order_relaxed))
        AllocationCounter::count.fetch_add (1, std::memory_order_relaxed);
}

void ignoreRelease (const volatile void*) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreRelease);
} // namespace
#else
namespace
{
void* allocate (std::size_t size, std::size_t alignment = 0)
{
    if (AllocationCounter::active.load (std::memory_order_relaxed))
        AllocationCounter::count.fetch_add (1, std::memory_order_relaxed);

    if (size == 0)
        size = 1;
    void* p = nullptr;
    if (alignment > alignof (std::max_align_t))
    {
        if (posix_memalign (&p, alignment, size) != 0)
            p = nullptr;
    }
    else
    {
        p = std::malloc (size);
    }
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocate (size, (std::size_t) a); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif
