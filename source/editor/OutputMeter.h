#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Left and right peak bars, -60 to +6 dBFS. Passive: the editor's timer
// hands it the published levels.
class OutputMeter : public juce::Component
{
public:
    OutputMeter() = default;

    // Linear peak levels, 1.0 = full scale.
    void setLevels (float left, float right);
    float getLevel (int channel) const noexcept { return levels[channel == 0 ? 0 : 1]; }

    void paint (juce::Graphics&) override;

private:
    float levels[2] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputMeter)
};
