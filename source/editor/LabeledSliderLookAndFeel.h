#pragma once

#include "editor/VorlinSliderVisuals.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The inner slider's look inside a LabeledSlider: the handle only (the
// LabeledSlider paints the track beneath it).
class LabeledSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Colour fillColour { 0xff1a6a7a };
    juce::Colour backgroundColour { 0xff1a1a1a };
    juce::Colour outlineColour { 0xff34d1ff };

    // 4 / 8 / 10 / 2 for "MatrixAmount" and "EffectAmount" (on the slider
    // or its LabeledSlider), 5 / 10 / 13 / 2.5 otherwise.
    static VorlinSliderVisuals::Metrics metricsFor (const juce::Slider&);

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int, int, int, int, float, float, float,
                                     juce::Slider::SliderStyle, juce::Slider&) override {}
    int getSliderThumbRadius (juce::Slider&) override;
};
