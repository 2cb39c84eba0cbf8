#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Where the modulation matrix moves a control's value, kept on the control
// (its slider) as a normalised position, and how knobs and sliders draw it:
// an arc outside a knob's track from the set value to the modulated one, a
// band along a slider's track. Message thread.
namespace ModulationMark
{
    // The modulated position (0 to 1), or nothing while none.
    std::optional<float> get (const juce::Component& control);

    // Stores it; true when what a control shows changed (a move of at least
    // one thousandth, or a mark appearing or going).
    bool set (juce::Component& control, std::optional<float> position);

    // Knob: an arc at `radius` from angle `from` to angle `to`, with a dot
    // where the modulation has taken the value.
    void drawArc (juce::Graphics&, juce::Point<float> centre, float radius, float from, float to, juce::Colour);

    // Slider: a band over the track from x `from` to x `to`, a tick at `to`.
    void drawBand (juce::Graphics&, juce::Rectangle<float> track, float from, float to, juce::Colour);

    // The mark's colour for a control whose value colour is given: the value
    // colour turned towards white (dark themes) or black (light ones), so it
    // stands apart from the value arc in every theme.
    juce::Colour colourFor (juce::Colour valueColour, bool lightTheme);
}
