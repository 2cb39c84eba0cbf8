#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class VorlinV2AudioProcessor;

// One --set ID=VALUE, as typed; resolved against the parameter set later.
struct ParameterAssignment
{
    juce::String id;
    juce::String value;
};

// Where the render's sound comes from, applied in this order before the first
// block: a saved state, a tuning, a preset, then single parameter values on
// top.
struct SoundSetup
{
    juce::String statePath;
    std::vector<ParameterAssignment> assignments;
    juce::String presetName;
    juce::String scalePath;  // --tuning
    juce::String keymapPath; // --keymap
};

// What went wrong while applying a setup; usage errors are the user's typing
// (exit 2), the others are files that could not be read (exit 1).
struct SetupError
{
    juce::String message;
    bool isUsageError = false;
};

// The full preset name that a typed name means: the exact name, else the one
// name that equals it ignoring case or whose display name does (so "Marimba"
// finds "Factory/Keys/Marimba"). Empty when there is no single answer; then
// suggestions holds the nearest names.
juce::String findPreset (const juce::StringArray& available, const juce::String& typed, juce::StringArray& suggestions);

// Applies the setup; warnings (clamped values) go to the callback. Returns
// false and fills the error when something cannot be applied.
bool applySoundSetup (VorlinV2AudioProcessor& processor, const SoundSetup& setup,
                      const std::function<void (const juce::String&)>& warn, SetupError& error);
