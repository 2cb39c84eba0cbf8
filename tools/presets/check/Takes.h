#pragma once

// Loads preset files into the engine the way the preset library does and
// plays the check's phrase through processBlock at 48 kHz with the safety
// limiter off. Every take starts from a silent, freshly prepared engine.

#include "engine/PluginProcessor.h"

#include <array>

namespace check
{
struct Take
{
    juce::AudioBuffer<float> audio;
    int releaseSample = 0;
};

// The single notes, lowest first.
constexpr std::array<int, 3> noteNumbers { 36, 60, 84 };
constexpr std::array<const char*, 3> noteNames { "C2", "C4", "C6" };
constexpr int c4 = 1;
double noteFrequency (int noteNumber);

constexpr double holdSeconds = 1.5;
constexpr double longHoldSeconds = 8.0;

struct Takes
{
    std::array<Take, 3> notes; // as heard: held 1.5 s, then the tail
    Take chord;                // C3 G3 E4 B4 held 1.5 s
    std::array<Take, 3> dry;   // the echo's mix at 0, no tail; C4 held 8 s
};

struct PresetFile
{
    juce::File file;
    juce::String category, name, generation, problems;
    bool loaded = false;

    juce::String title() const { return category.isEmpty() ? name : category + "/" + name; }
};

// Reads the file, replaces the engine's parameters with it (every parameter
// first back at its default) and switches the limiter off.
PresetFile loadPresetFile (VorlinV2AudioProcessor& engine, const juce::File& file);

Takes renderTakes (VorlinV2AudioProcessor& engine);

// C2, C4 and C6 as heard (Takes::notes), once more.
std::array<Take, 3> renderHeardNotes (VorlinV2AudioProcessor& engine);

// A take of one note, for the gallery and for tests of the measures.
Take renderNote (VorlinV2AudioProcessor& engine, int noteNumber, double hold, double maxTail);
} // namespace check
