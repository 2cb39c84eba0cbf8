#pragma once

#include <juce_core/juce_core.h>

// Numbers as the command line writes them. JUCE's own conversions read "12x"
// as 12 and "abc" as 0; a typo on the command line must be an error instead.
namespace NumberText
{
// The whole text is one finite number ("48000", "-12", "0.5", "1e3").
bool parse (const juce::String& text, double& result);

// The whole text is a whole number that fits an int.
bool parseInt (const juce::String& text, int& result);

// A leading number and whatever follows it, trimmed: "2.5 kHz" gives 2.5 and
// "kHz". False when the text does not start with a number.
bool splitUnit (const juce::String& text, double& number, juce::String& unit);

// Short and exact enough for values and ranges: "0.0005", "18000", "-12".
juce::String format (double value);

// Peak level as text, "-inf" for digital silence.
juce::String decibels (float gain);
} // namespace NumberText
