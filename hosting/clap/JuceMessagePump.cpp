#include "JuceMessagePump.h"

#include <juce_events/juce_events.h>
// Declares JUCE's own hooks for hosts that run its loop (marked internal;
// JUCE 7 offers nothing public on Linux). Included here and nowhere else.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace vorlinclap
{
struct JuceMessagePump::Watcher final : juce::LinuxEventLoopInternal::Listener
{
    explicit Watcher (std::function<void()> callback) : onChange (std::move (callback))
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
    }

    ~Watcher() override { juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this); }

    void fdCallbacksChanged() override
    {
        if (onChange)
            onChange();
    }

    std::function<void()> onChange;
};

JuceMessagePump::JuceMessagePump (std::function<void()> onDescriptorsChanged)
    : watcher (std::make_unique<Watcher> (std::move (onDescriptorsChanged)))
{
}

JuceMessagePump::~JuceMessagePump() = default;

std::vector<int> JuceMessagePump::descriptors()
{
    return juce::LinuxEventLoopInternal::getRegisteredFds();
}

void JuceMessagePump::dispatchAll()
{
    // Each callback reads only what is ready (JUCE's queue counts its bytes,
    // the X11 reader asks XPending first), so an idle descriptor costs a
    // check, never a wait.
    for (const int fd : descriptors())
        dispatch (fd);
}

void JuceMessagePump::dispatch (int descriptor)
{
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (descriptor);
}
} // namespace vorlinclap
