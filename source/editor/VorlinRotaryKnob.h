#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The rotary knob: track arc, value arc (from the middle for
// "BipolarRotary"), a short tail past the value, and a cap with a pointer.
// Colours come from the slider: rotarySliderFillColourId (value),
// rotarySliderOutlineColourId (track), textBoxTextColourId (pointer, when
// not transparent); knobColour is the cap's body.
void drawVorlinRotaryKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& slider, juce::Colour knobColour);
