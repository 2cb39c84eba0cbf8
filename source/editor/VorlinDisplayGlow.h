#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A soft halo under a display trace (responses, envelopes, LFO shapes,
// scope), fainter on light themes where it would read as a smudge.
namespace VorlinDisplayGlow
{
    // Strokes `path` twice, wide and faint, inside clipRect (rounded to
    // whole pixels). `component` only tells whose look-and-feel decides
    // light or dark: its combo-box background colour.
    void drawTraceGlow (juce::Graphics&, const juce::Path&, juce::Rectangle<float> clipRect, juce::Colour colour,
                        float baseWidth, juce::Component& component, float intensity);

    // sqrt (0.241 r² + 0.691 g² + 0.068 b²) above 0.55, r, g, b in 0..1.
    bool isLight (juce::Colour background);
} // namespace VorlinDisplayGlow
