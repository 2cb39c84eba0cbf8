#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace vorlinclap
{
// JUCE's Linux message loop, driven from the host's main thread: the host
// watches JUCE's descriptors (its message queue, the X11 connection) and
// gives us timer ticks; each tick or ready descriptor runs what JUCE has
// pending. JUCE 7 has no public call for this, so everything that touches
// its loop internals stays in this one place (JuceMessagePump.cpp), which
// uses the same entry points JUCE's own VST3 wrapper uses on Linux.
class JuceMessagePump
{
public:
    // onDescriptorsChanged: JUCE opened or closed a descriptor (the X11
    // connection, say); the host's registrations should follow.
    explicit JuceMessagePump (std::function<void()> onDescriptorsChanged);
    ~JuceMessagePump();

    static std::vector<int> descriptors();

    // Everything pending: queued messages, timers' callbacks, window events.
    static void dispatchAll();
    static void dispatch (int descriptor);

private:
    struct Watcher;
    std::unique_ptr<Watcher> watcher;
};
} // namespace vorlinclap
