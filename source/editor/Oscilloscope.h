#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The latest 512 mono output samples and the processing load. Passive: the
// editor's timer hands it copies of the published values, and it repaints
// only what would look different: the trace area when a point moved, the
// load figure when its text changed. A silent output costs nothing.
class Oscilloscope : public juce::Component
{
public:
    Oscilloscope();

    // Oldest sample first; load in percent.
    void setData (const std::vector<float>& samples, float load);

    const std::vector<float>& getSamples() const noexcept { return samples; }
    float getLoad() const noexcept { return load; }

    // "CPU 12.3%".
    static juce::String loadText (float load);

    // x from 8, y from 14, at least 0 by 0; the centre line halves it.
    juce::Rectangle<float> getPlotArea() const noexcept;
    // Full scale reaches this fraction of the plot height from the centre.
    static constexpr float fullScale = 0.45f;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    float pointY (float sample) const noexcept;
    bool traceMoved (const std::vector<float>&) const;

    std::vector<float> samples;
    float load = 0.0f;

    // What the last paint drew, to tell whether new data changes the picture.
    std::vector<float> paintedY;
    juce::String paintedLoadText;
    juce::Path trace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oscilloscope)
};
