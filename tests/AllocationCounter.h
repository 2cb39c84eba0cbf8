#pragma once

#include <atomic>
#include <cstddef>

// Counts global operator new calls (under a sanitizer: every heap allocation)
// while a Scope is alive.
namespace AllocationCounter
{
extern std::atomic<bool> active;
extern std::atomic<std::size_t> count;

struct Scope
{
    Scope() { count = 0; active = true; }
    ~Scope() { active = false; }
    std::size_t allocations() const { return count.load(); }
};
} // namespace AllocationCounter
