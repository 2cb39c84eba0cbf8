#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Host-facing value text. Every number a host or a text entry shows carries
// its unit, and reading accepts what writing produced, with or without the
// unit: a bare number is in the unit the text shows. Each parameter keeps
// one display unit (times in ms, levels in dB), so that holds exactly; the
// output-filter cutoffs keep their own fixed rule (cutoffToText).
namespace Params
{
enum class Unit
{
    hertz,          // "440 Hz", "0.015 Hz"; reads "2.5 kHz", "2.5k"
    cutoff,         // output-filter cutoff: cutoffToText / cutoffFromText
    milliseconds,   // value in ms: "250 ms"; reads "1.2 s"
    seconds,        // value in s, shown in ms
    percent,        // 0..1 as "25.0 %"
    signedPercent,  // -1..1 as "+25.0 %"
    decibels,       // value in dB: "-12.5 dB", "+3.0 dB"
    gainAsDecibels, // linear gain shown in dB, 0 as "-inf dB"
    cents,          // "+12.5 cents"
    quality,        // filter Q: "Q 2.50"
    pan,            // "50 L", "C", "50 R"; a bare signed number is percent
    filterRoute,    // -1..1 as the two filters' shares: "F1 75 / F2 25"
    octaves,        // "+1 oct"
    semitones,      // "-7 st"
    overtone        // overtone n shown as its multiple of the note, "×(n+1)"
};

juce::String valueToText (Unit unit, float value);

// The value a text stands for, before any range is applied; nothing when
// the text holds no number (or word) this unit understands.
std::optional<float> textToValue (Unit unit, const juce::String& text);
} // namespace Params
