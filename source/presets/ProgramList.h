#pragma once

#include <juce_core/juce_core.h>

// The presets a VST3 or LV2 host lists as programs: the factory presets in
// the library's order, then the user presets found when the list was made.
// Factory programs come first and in a fixed order, so a factory program's
// index names the same preset in every installation of one build (the LV2
// bundle's presets are written by index at build time).
class ProgramList
{
public:
    ProgramList() = default;
    ProgramList (juce::StringArray factoryNames, juce::StringArray userNames);

    // Factory presets and the user presets on disk now.
    static ProgramList scan();

    int size() const noexcept { return presets.size(); }
    int numFactory() const noexcept { return factoryCount; }
    // The preset name ("Factory/Keys/Marimba", "Bass/Kick 01"); empty out of range.
    juce::String presetAt (int index) const { return presets[index]; }
    // What a host shows: category and display name for a factory preset
    // ("Keys & Mallets/Glass Piano"), "User/" and the name for a user preset.
    juce::String programName (int index) const;
    // The index of a preset name, or -1.
    int indexOf (const juce::String& presetName) const { return presets.indexOf (presetName); }

private:
    juce::StringArray presets;
    int factoryCount = 0;
};
