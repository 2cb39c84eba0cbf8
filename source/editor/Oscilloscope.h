#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The latest 512 mono output samples and the processing load. Passive: the
// editor's timer hands it copies of the published values.
class Oscilloscope : public juce::Component
{
public:
    Oscilloscope();

    // Oldest sample first; load in percent.
    void setData (const std::vector<float>& samples, float load);

    const std::vector<float>& getSamples() const noexcept { return samples; }
    float getLoad() const noexcept { return load; }

    void paint (juce::Graphics&) override;

private:
    std::vector<float> samples;
    float load = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oscilloscope)
};
