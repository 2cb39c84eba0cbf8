#include "editor/Oscilloscope.h"

Oscilloscope::Oscilloscope() { samples.reserve (512); }

void Oscilloscope::setData (const std::vector<float>& newSamples, float newLoad)
{
    samples.assign (newSamples.begin(), newSamples.end());
    load = newLoad;
}

void Oscilloscope::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff142127));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    const auto text = getLocalBounds().reduced (5);
    g.setColour (juce::Colours::white.withAlpha (0.74f));
    g.setFont (juce::Font (10.0f));
    g.drawText ("OUTPUT", text, juce::Justification::topLeft, false);
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.setFont (juce::Font (7.5f));
    g.drawText ("CPU " + juce::String (load, 1) + "%", text, juce::Justification::topRight, false);
}
