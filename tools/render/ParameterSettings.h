#pragma once

#include "render/SoundSetup.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The parameter set as the command line sees it: a listing, lookup by ID with
// suggestions for typos, and values typed in a parameter's own units or text.
namespace ParameterSettings
{
// One line per parameter: index, ID, name, min..max, default, tab-separated.
juce::String listing (const juce::AudioProcessor& processor);

// Case-insensitive edit distance between two names.
int editDistance (const juce::String& a, const juce::String& b);

// The IDs nearest to a mistyped one by edit distance, best first; empty when
// none is near enough to be a likely typo.
juce::StringArray nearestIds (const juce::AudioProcessor& processor, const juce::String& id, int maxCount = 3);

struct ResolvedValue
{
    juce::RangedAudioParameter* parameter = nullptr;
    float value = 0.0f;   // in the parameter's units, inside its range
    juce::String warning; // set when the typed value had to be clamped
};

// Finds the parameter and reads the typed value: a number in the parameter's
// units, its display text ("2.5 kHz"), a choice name or on/off. Returns an
// error message, or an empty string on success.
juce::String resolve (const juce::AudioProcessor& processor, const ParameterAssignment& assignment, ResolvedValue& result);

// Sets the value the way a host automates a parameter.
void apply (const ResolvedValue& resolved);
} // namespace ParameterSettings
