#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Left and right peak bars, -60 to +6 dBFS. Passive: the editor's timer
// hands it the published levels; a bar repaints only when its length or
// colour changes, so silence costs nothing.
class OutputMeter : public juce::Component
{
public:
    OutputMeter() = default;

    // Linear peak levels, 1.0 = full scale.
    void setLevels (float left, float right);
    float getLevel (int channel) const noexcept { return levels[channel == 0 ? 0 : 1]; }

    // The filled fraction of a bar: 0 at -60 dBFS and below, 1 at +6.
    static float barFraction (float level) noexcept;
    // Over full scale, near it (0.89 and up), or normal.
    static juce::Colour barColour (float level) noexcept;

    // Bar k's track, in component pixels.
    juce::Rectangle<float> barArea (int channel) const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    float levels[2] {};

    // What the last paint drew.
    struct Bar
    {
        float length = -1.0f;
        juce::Colour colour;
    };
    Bar painted[2];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeter)
};
