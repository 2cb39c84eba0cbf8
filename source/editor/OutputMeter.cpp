#include "editor/OutputMeter.h"

#include <cmath>

namespace
{
constexpr float floorDb = -60.0f, rangeDb = 66.0f;
} // namespace

float OutputMeter::barFraction (float level) noexcept
{
    if (! (level >= 0.001f))
        return 0.0f;
    const float db = 20.0f * std::log10 (level);
    if (! (db > -100.0f))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (db - floorDb) / rangeDb);
}

juce::Colour OutputMeter::barColour (float level) noexcept
{
    if (level >= 1.0f)
        return juce::Colour (0xebff4500);
    if (level >= 0.89f)
        return juce::Colour (0xebffb65c);
    return juce::Colour (0xeb3ad4ce);
}

juce::Rectangle<float> OutputMeter::barArea (int channel) const noexcept
{
    const float half = (float) (getHeight() - 5) / 2.0f;
    const float thickness = half > 2.0f ? half : 2.0f;
    const float step = half > 2.0f ? thickness + 3.0f : 5.0f;
    return { 1.0f, 1.0f + (float) channel * step, (float) juce::jmax (getWidth() - 2, 0), thickness };
}

void OutputMeter::setLevels (float left, float right)
{
    const float next[2] = { left, right };
    for (int k = 0; k < 2; ++k)
    {
        levels[k] = next[k];
        // Against what was painted, so a slow drift adds up to a repaint.
        // A change of the length under 1/64 px or of nothing but the level
        // shows nothing.
        const float length = barFraction (next[k]) * barArea (k).getWidth();
        if (! (std::abs (length - painted[k].length) < 1.0f / 64.0f) || barColour (next[k]) != painted[k].colour)
            repaint (barArea (k).getSmallestIntegerContainer().expanded (1));
    }
}

void OutputMeter::resized()
{
    for (auto& p : painted)
        p.length = -1.0f;
}

void OutputMeter::paint (juce::Graphics& g)
{
    for (int k = 0; k < 2; ++k)
    {
        const auto track = barArea (k);
        const float radius = track.getHeight() / 2.0f;
        g.setColour (juce::Colour (0xe0081619));
        g.fillRoundedRectangle (track, radius);

        const float length = barFraction (levels[k]) * track.getWidth();
        painted[k] = { length, barColour (levels[k]) };
        if (length > 0.0f)
        {
            g.setColour (barColour (levels[k]));
            g.fillRoundedRectangle (track.withWidth (length), radius);
        }
    }
}
