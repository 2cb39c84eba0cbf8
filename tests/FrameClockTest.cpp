#include "MessagePump.h"
#include "editor/FrameClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
void waitMs (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); }
}

// The clock ticks through the message loop: periods missed while the loop
// was busy come as one tick, a stopped clock is silent, and a clock that
// goes while its tick is due leaves nothing behind to call.
TEST (FrameClock, TicksThroughTheMessageLoop)
{
    int ticks = 0;
    {
        FrameClock clock ([&ticks] { ++ticks; });
        EXPECT_EQ (clock.periodMs(), 0);
        clock.start (5);
        EXPECT_EQ (clock.periodMs(), 5);

        waitMs (40);
        dispatchPendingMessages();
        EXPECT_EQ (ticks, 1) << "eight missed periods are one tick";

        waitMs (20);
        dispatchPendingMessages();
        EXPECT_EQ (ticks, 2);

        clock.stop();
        EXPECT_EQ (clock.periodMs(), 0);
        waitMs (20);
        dispatchPendingMessages();
        EXPECT_EQ (ticks, 2) << "stopped";

        clock.start (5);
        waitMs (20);
    }
    dispatchPendingMessages();
    EXPECT_EQ (ticks, 2) << "a tick due when the clock went";
}
