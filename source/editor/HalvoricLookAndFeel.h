#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The house base look: plain rounded buttons and a vertical bar slider.
// VorlinLookAndFeel builds on it.
class HalvoricLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Set once the skin palette is applied: buttons lose their outline.
    bool flatStyle = false;
    // Body colour of every rotary knob.
    juce::Colour knobColour { juce::Colours::transparentBlack };

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;

    // Vertical styles: a 14-px bar between the range ends with a 10 x 14
    // thumb. Others: JUCE's.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};
