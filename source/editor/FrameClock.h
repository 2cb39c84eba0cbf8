#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// The editor's refresh clock: calls back on the message thread every
// period. On Linux it is a timerfd the message loop watches, so a tick
// wakes the message thread once; a juce::Timer tick also wakes JUCE's timer
// thread two or three times (post, hand-back, re-arm), and on an idle
// window those wake-ups are most of what it costs. Elsewhere, or when the
// descriptor cannot be made, a juce::Timer does the same job.
class FrameClock : private juce::Timer
{
public:
    explicit FrameClock (std::function<void()> onTick);
    ~FrameClock() override;

    // Starts or re-times the clock; the first tick comes one period later.
    void start (int periodMs);
    void stop();
    // 0 while stopped.
    int periodMs() const noexcept { return period; }

private:
    void timerCallback() override { tick(); }
    void tick();

    std::function<void()> onTick;
    // The loop may still call a callback it copied before this clock went
    // (another descriptor's callback closing the editor in the same round):
    // the callback holds this and finds it cleared.
    std::shared_ptr<FrameClock*> alive;
    int descriptor = -1;
    int period = 0;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};
