#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <ostream>

namespace ExitCode
{
constexpr int ok = 0;
constexpr int failure = 1; // a file could not be read or written, or the render was stopped
constexpr int usage = 2;   // the command line is wrong
} // namespace ExitCode

struct Console
{
    std::ostream& out;
    std::ostream& err;
    bool showProgress = false;        // err is a terminal
    std::function<bool()> shouldStop; // optional; true ends a render without output
    bool outIsTerminal = false;       // out is a terminal: no WAV goes there
};

// The whole program behind main(): parses the arguments (without the program
// name), renders and reports. Returns the exit status.
int runRenderCommand (const juce::StringArray& args, const Console& console);
