#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The horizontal slider's track, fill and handle, shared by the look-and-
// feel and LabeledSlider. Positions run from x + h/2 to x + w - h/2 of the
// track (h the handle width), so the handle never leaves it.
namespace VorlinSliderVisuals
{
    struct Metrics
    {
        float trackHeight, handleWidth, handleHeight, cornerRadius;
    };

    // Metrics by style: "ProminentLinear", "MatrixAmount"/"EffectAmount",
    // and the default.
    inline constexpr Metrics prominentMetrics { 6.0f, 12.0f, 16.0f, 3.0f };
    inline constexpr Metrics amountMetrics { 4.0f, 8.0f, 10.0f, 2.0f };
    inline constexpr Metrics defaultMetrics { 6.0f, 12.0f, 15.0f, 3.0f };

    struct HorizontalValueMapping
    {
        float minX = 0, maxX = 0, valueX = 0, zeroX = 0;
        bool bipolar = false;   // range from below 0 to above 0

        // The slider's range and current value over a track.
        static HorizontalValueMapping forSlider (const juce::Slider&, juce::Rectangle<float> track, float handleWidth);
        // The x of a normalised position 0..1.
        static float positionOf (juce::Rectangle<float> track, float handleWidth, float proportion);
    };

    struct Colours
    {
        juce::Colour accent;   // fill
        juce::Colour track;    // body; the groove is darker
    };

    // 1 while a mouse button is down on the slider, 0.55 while the mouse is
    // over it, else (and when disabled) 0.
    float interactionLevel (const juce::Slider&);

    // The track rectangle of a slider area: full width, trackHeight tall,
    // centred vertically.
    juce::Rectangle<float> trackIn (juce::Rectangle<float> area, const Metrics&);

    void drawHorizontalTrackAndFill (juce::Graphics&, const juce::Slider&, juce::Rectangle<float> track,
                                     const HorizontalValueMapping&, const Colours&, const Metrics&,
                                     bool markerFill, bool strongCentre);
    void drawHorizontalHandle (juce::Graphics&, const juce::Slider&, juce::Rectangle<float> track, float handleX,
                               juce::Colour fillColour, juce::Colour backgroundColour, const Metrics&);

    // The same with the interaction level given (previews, galleries).
    void drawHorizontalTrackAndFill (juce::Graphics&, float interaction, juce::Rectangle<float> track,
                                     const HorizontalValueMapping&, const Colours&, const Metrics&,
                                     bool markerFill, bool strongCentre, float grooveDarkening);
    void drawHorizontalHandle (juce::Graphics&, float interaction, juce::Rectangle<float> track, float handleX,
                               juce::Colour fillColour, juce::Colour backgroundColour, const Metrics&);

    // How much darker than the track its groove is: 0.43 for the compact
    // amount sliders, 0.52 otherwise.
    float grooveDarkeningFor (const juce::Slider&);
} // namespace VorlinSliderVisuals
