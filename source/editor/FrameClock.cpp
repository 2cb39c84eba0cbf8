#include "editor/FrameClock.h"

#if JUCE_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

FrameClock::FrameClock (std::function<void()> callback)
    : onTick (std::move (callback))
{
#if JUCE_LINUX
    descriptor = timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (descriptor >= 0)
    {
        alive = std::make_shared<FrameClock*> (this);
        juce::LinuxEventLoop::registerFdCallback (descriptor, [clock = alive] (int)
        {
            if (*clock != nullptr)
                (*clock)->tick();
        });
    }
#endif
}

FrameClock::~FrameClock()
{
    stop();
#if JUCE_LINUX
    if (descriptor >= 0)
    {
        *alive = nullptr;
        juce::LinuxEventLoop::unregisterFdCallback (descriptor);
        ::close (descriptor);
    }
#endif
}

void FrameClock::start (int periodMs)
{
    period = juce::jmax (1, periodMs);
#if JUCE_LINUX
    if (descriptor >= 0)
    {
        itimerspec timing {};
        timing.it_interval.tv_sec = period / 1000;
        timing.it_interval.tv_nsec = (long) (period % 1000) * 1000000L;
        timing.it_value = timing.it_interval;
        timerfd_settime (descriptor, 0, &timing, nullptr);
        return;
    }
#endif
    startTimer (period);
}

void FrameClock::stop()
{
    period = 0;
#if JUCE_LINUX
    if (descriptor >= 0)
    {
        const itimerspec off {};
        timerfd_settime (descriptor, 0, &off, nullptr);
        return;
    }
#endif
    stopTimer();
}

void FrameClock::tick()
{
#if JUCE_LINUX
    if (descriptor >= 0)
    {
        // Clears the descriptor's readiness; ticks missed while the message
        // thread was busy are one tick, not a burst.
        std::uint64_t expirations = 0;
        if (::read (descriptor, &expirations, sizeof (expirations)) != (ssize_t) sizeof (expirations))
            return;
    }
#endif
    if (period > 0 && onTick)
        onTick();
}
