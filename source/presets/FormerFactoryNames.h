#pragma once

#include <juce_core/juce_core.h>

// Factory presets that moved: categories that were near-twins were merged and
// presets that shared a name with another were renamed. Saved states, host
// sessions and program lists keep naming the old places; this table leads each
// old name to where the sound lives now.
namespace FormerFactoryNames
{
// The present name of a factory preset named `presetName` ("Factory/..."):
// itself when it never moved, else its new name. Names that are not factory
// names come back unchanged.
juce::String currentName (const juce::String& presetName);

// Every former name with its present name, for tests and tools.
struct Entry
{
    const char* former; // "Category/Name" or a whole "Category"
    const char* current;
};
const Entry* presetEntries (int& count);   // one preset each
const Entry* categoryEntries (int& count); // whole categories
} // namespace FormerFactoryNames
