#pragma once

#include "engine/TuningTable.h"

#include <array>
#include <atomic>

// Hands tuning tables from the message thread to the audio thread: three
// preallocated tables, each owned at any moment by exactly one of the
// writer (back), the hand-over slot (middle) and the reader (front).
// Ownership moves only by atomic exchange, never by compare-and-swap, so
// there is no ABA case: no thread decides anything from a value it saw
// earlier, and no table is ever freed or reallocated while the exchange
// lives. The reader never waits and allocates nothing; the writer never
// touches the table the reader holds.
class TuningExchange
{
public:
    TuningExchange() noexcept
    {
        tables.fill (TuningTable::standard());
    }

    // Message thread (one writer). Publishing again before the reader took
    // the last table replaces it: the reader gets the newest.
    void publish (const TuningTable& table) noexcept
    {
        tables[(size_t) back] = table;
        back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & indexMask;
    }

    // Audio thread (one reader): the newest published table. It stays
    // valid and unchanged until the next call.
    const TuningTable& current() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) != 0)
            front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
        return tables[(size_t) front];
    }

private:
    static constexpr int freshBit = 4;
    static constexpr int indexMask = 3;

    std::array<TuningTable, 3> tables;
    int back = 2;                  // writer's
    std::atomic<int> middle { 1 }; // index, freshBit when not yet read
    int front = 0;                 // reader's
};
