#pragma once

// Runs what the message thread has been posted (async callbacks, modal
// results, button clicks). The tests are the message thread; JUCE's public
// loops are either modal (compiled out) or run until the application quits.

#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

inline void dispatchPendingMessages()
{
    // Bounded: a message that posts itself again must not hang a test.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
