#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <ostream>

// Exit statuses of vorlin-fit, one per kind of refusal.
namespace FitExit
{
constexpr int ok = 0;
constexpr int writeFailed = 1; // the preset could not be written
constexpr int usage = 2;       // the command line is wrong
constexpr int unreadable = 3;  // missing, a folder, no permission, an I/O error
constexpr int notAudio = 4;    // not WAV, FLAC or AIFF, or a sample rate out of range
constexpr int silent = 5;      // empty or silent
constexpr int tooShort = 6;    // under 50 ms
constexpr int tooLong = 7;     // over --max-length (60 s unless raised)
constexpr int noFit = 8;       // nothing the resonators can play was found
} // namespace FitExit

struct FitCommandOptions
{
    juce::String recordingPath;
    juce::String outputPath;
    std::optional<int> note;
    juce::String name;
    bool report = false;
    double maxLengthSeconds = 60.0;
    double engineRate = 48000.0;
    bool showHelp = false;
};

// Empty when the command line is good.
juce::String parseFitCommandLine (const juce::StringArray& args, FitCommandOptions& options);

juce::String fitHelpText();

// The whole program behind main(): returns the exit status. Progress goes to
// err when progressToTerminal is set.
int runFitCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool progressToTerminal);
