#pragma once

#include "render/SoundSetup.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

enum class SampleFormat
{
    float32,
    pcm24
};

// Everything the command line decides.
struct RenderOptions
{
    enum class Action
    {
        render,
        showHelp,
        listParameters,
        listPresets
    };

    Action action = Action::render;
    juce::String inputPath;  // empty: the built-in demo phrase
    juce::String outputPath; // empty: derived from the input, see defaultOutputName
    double sampleRate = 48000.0;
    int blockSize = 256;
    SampleFormat format = SampleFormat::float32;
    double maxTailSeconds = 30.0;
    double maxLengthSeconds = 3600.0; // longer songs are refused up front
    bool quiet = false;
    std::optional<std::uint32_t> noiseSeed; // --seed; without it the engine's fixed offline seed
    SoundSetup sound;
};

struct ParseResult
{
    RenderOptions options;
    juce::String error; // empty when the command line is good

    bool ok() const { return error.isEmpty(); }
};

// The largest --max-length: a day.
constexpr double maxLengthLimit = 86400.0;

// Parses the arguments after the program name.
ParseResult parseCommandLine (const juce::StringArray& args);

// The output name when -o is not given: the input's name with ".wav", in the
// current folder, or "vorlin-demo.wav" for the demo phrase.
juce::String defaultOutputName (const juce::String& inputPath);

juce::String helpText();
