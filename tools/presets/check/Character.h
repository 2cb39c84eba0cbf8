#pragma once

// What a preset's name promises, as the recipes state it (character.json,
// written by make_presets.py), and the test of a measured preset against it.
//
//   { "Keys/Marimba": { "pitch": "note", "bass": false, "mono": false,
//                       "partials": [1, 3.97, 9.6], "decay40": [0.8, 4], ... } }
//
// Ranges are [low, high] with null for an open end. Presets missing from the
// file are pitched at the note, not basses, and stereo.

#include "check/Measures.h"

#include <map>
#include <optional>

namespace check
{
struct Range
{
    std::optional<double> low, high;
    bool contains (double v) const; // NaN counts as beyond any bound it has
    bool isSet() const { return low.has_value() || high.has_value(); }
    juce::String text (int places) const;
};

struct Character
{
    enum class Pitch { note, octaveBelow, none };
    Pitch pitch = Pitch::note;
    bool bass = false; // may fall at C6
    bool mono = false; // needs no stereo
    std::vector<double> partials; // ratios to the note that must sound at C4
    Range decay40, sustainDb, noiseShare, movement, widthDb;
};

using Characters = std::map<juce::String, Character>; // by "Category/Name"

// Empty with a message in `error` when the file is unreadable or malformed.
Characters readCharacters (const juce::File& file, juce::String& error);

// The promises a preset does not keep, one text each.
juce::StringArray brokenPromises (const Character& character, const PresetFigures& figures);

// Figures the promises are stated in.
constexpr double partialToleranceRatio = 0.015; // a partial found within 1.5 % of its ratio
constexpr double partialRangeDb = 40.0;          // and at most 40 dB under the loudest
} // namespace check
