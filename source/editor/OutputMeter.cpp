#include "editor/OutputMeter.h"

void OutputMeter::setLevels (float left, float right)
{
    levels[0] = left;
    levels[1] = right;
}

void OutputMeter::paint (juce::Graphics& g)
{
    const float thickness = (getHeight() - 5) / 2.0f > 2.0f ? (getHeight() - 5) / 2.0f : 2.0f;
    const float step = (getHeight() - 5) / 2.0f > 2.0f ? thickness + 3.0f : 5.0f;
    const float width = (float) juce::jmax (getWidth() - 2, 0);
    g.setColour (juce::Colour (0xe0081619));
    for (int k = 0; k < 2; ++k)
        g.fillRoundedRectangle (1.0f, 1.0f + k * step, width, thickness, thickness / 2.0f);
}
