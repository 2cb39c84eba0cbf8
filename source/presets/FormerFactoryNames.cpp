#include "presets/FormerFactoryNames.h"

#include <iterator>

namespace
{
const juce::String factoryPrefix ("Factory/");

// Names that stood in two folders for different sounds: the second of each
// pair now says what sets it apart.
constexpr FormerFactoryNames::Entry renamedPresets[] = {
    { "Experimental/08 Resonant Percussion", "Experimental/08 Ring Tongue Drum" },
    { "Experimental/11 Plucked Guitar", "Experimental/11 Smeared Pluck" },
    { "Keys & Mallets/10 Prepared Piano", "Keys & Mallets/10 Muted Bolt Piano" },
    { "Organs & Strings/04 Harmonic Organ", "Organs & Strings/04 Rotary Drawbar Organ" },
    { "Pads & Atmospheres/06 Evolving Pad", "Pads & Atmospheres/06 Dark Fifth Pad" },
    { "Winds & Glass/05 Airy Wind", "Winds & Glass/05 Breathing Pipe" },
};

// Near-twin categories, folded into one each.
constexpr FormerFactoryNames::Entry mergedCategories[] = {
    { "Basses", "Bass" },
    { "Keys", "Keys & Mallets" },
    { "Pad", "Pads & Atmospheres" },
    { "Wind", "Winds & Glass" },
};
} // namespace

namespace FormerFactoryNames
{
const Entry* presetEntries (int& count)
{
    count = (int) std::size (renamedPresets);
    return renamedPresets;
}

const Entry* categoryEntries (int& count)
{
    count = (int) std::size (mergedCategories);
    return mergedCategories;
}

juce::String currentName (const juce::String& presetName)
{
    if (! presetName.startsWith (factoryPrefix))
        return presetName;
    const auto rest = presetName.substring (factoryPrefix.length());

    for (const auto& e : renamedPresets)
        if (rest == e.former)
            return factoryPrefix + e.current;

    const auto category = rest.upToFirstOccurrenceOf ("/", false, false);
    if (category.length() == rest.length())
        return presetName;
    for (const auto& e : mergedCategories)
        if (category == e.former)
            return factoryPrefix + e.current + rest.substring (category.length());
    return presetName;
}
} // namespace FormerFactoryNames
