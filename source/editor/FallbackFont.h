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
} // namespace FallbackFont
