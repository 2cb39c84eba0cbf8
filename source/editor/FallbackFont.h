#pragma once

#include <juce_graphics/juce_graphics.h>

// JUCE 7 on Linux draws a text with one typeface and, for each character
// that typeface lacks, with one process-wide fallback typeface. Unnamed, the
// fallback is the default sans-serif again, so Japanese or Chinese preset
// names came out as boxes. Fontconfig knows which installed font serves a
// language; its choice becomes the fallback. Message thread only.
namespace FallbackFont
{
// The family Fontconfig picks for sans-serif text in `language` ("ja",
// "zh-cn"), or empty when no installed font covers that language.
juce::String familyFor (const char* language);

// Names the fallback typeface once, unless one is named already: the font
// for Japanese, else Chinese, else Korean, when JUCE can load it.
void install();

// JUCE 7's FreeType typefaces draw a missing character as the font's own
// box and never reach the fallback, so text in another script needs a font
// that has it: the family Fontconfig picks for all of `text`, when JUCE can
// load it, else the default. Cached by text.
juce::Font fontFor (const juce::String& text, float height);
} // namespace FallbackFont
