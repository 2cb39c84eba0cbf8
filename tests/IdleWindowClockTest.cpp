// JUCE's X11 window clock as this build edits it
// (cmake/patches/juce_gui_basics-idle-vblank.patch): it sleeps while the
// window has nothing to paint and wakes with the next repaint. Needs a
// screen: CTest runs it on a virtual display.

#include "MessagePump.h"
#include "XErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// The message loop for a while: the clock's timer posts to it.
void runMessagesFor (int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (std::chrono::steady_clock::now() < end)
    {
        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}
} // namespace

TEST (IdleWindowClock, SleepsWhileNothingIsPaintedAndARepaintWakesIt)
{
#if ! VORLIN_JUCE_IDLE_VBLANK
    GTEST_SKIP() << "built with JUCE unedited (VORLIN_ALLOW_UNEDITED_JUCE)";
#else
    if (! hasScreen())
        GTEST_SKIP() << "needs a display";

    juce::Component window;
    window.setBounds (40, 40, 240, 120);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    runMessagesFor (800); // shown, painted, then idle

    // A vertical-blank listener on an idle window hears nothing until the
    // window has something to paint: the clock is asleep.
    int blanks = 0;
    juce::VBlankAttachment attachment (&window, [&blanks] { ++blanks; });
    runMessagesFor (300);
    EXPECT_EQ (blanks, 0) << "the clock of an idle window runs";

    window.repaint();
    runMessagesFor (300);
    EXPECT_GT (blanks, 3) << "a repaint did not wake the clock";
#endif
}
