#include "fit/FitCommand.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

int main (int argc, char* argv[])
{
    // The parameter state runs a timer, which needs the message system.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));
    return runFitCommand (args, std::cout, std::cerr, isatty (STDERR_FILENO) != 0);
}
