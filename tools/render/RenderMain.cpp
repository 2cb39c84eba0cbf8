#include "render/RenderCommand.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace
{
std::atomic<bool> stopRequested { false };

// Ctrl-C ends the render cleanly, so that no temporary file is left behind;
// a second one kills at once.
void requestStop (int) { stopRequested.store (true); }

void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset (&action.sa_mask);
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter state runs a timer, which needs the message system.
    juce::ScopedJuceInitialiser_GUI juce;
    catchStopSignals();

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    const Console console { std::cout, std::cerr, isatty (STDERR_FILENO) != 0, [] { return stopRequested.load(); },
                            isatty (STDOUT_FILENO) != 0 };
    return runRenderCommand (args, console);
}
