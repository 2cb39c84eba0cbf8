#include "editor/Oscilloscope.h"

#include "editor/VorlinDisplayGlow.h"

#include <cmath>

namespace
{
const juce::Colour background (0xff142127);
const juce::Colour traceColour (0xff34d1ff);
const juce::Colour centreLineColour (0xff3ad4ce);
constexpr float traceWidth = 1.2f;
constexpr float glowIntensity = 0.46f;
// Below this (in canvas pixels) a moved point changes no rendered pixel.
constexpr float invisibleMove = 0.002f;
} // namespace

Oscilloscope::Oscilloscope()
{
    samples.reserve (512);
    paintedY.reserve (512);
}

juce::String Oscilloscope::loadText (float load) { return "CPU " + juce::String (load, 1) + "%"; }

juce::Rectangle<float> Oscilloscope::getPlotArea() const noexcept
{
    return { 8.0f, 14.0f, (float) juce::jmax (getWidth() - 16, 0), (float) juce::jmax (getHeight() - 28, 0) };
}

float Oscilloscope::pointY (float sample) const noexcept
{
    const auto plot = getPlotArea();
    return plot.getCentreY() - plot.getHeight() * sample * fullScale;
}

bool Oscilloscope::traceMoved (const std::vector<float>& newSamples) const
{
    if (newSamples.size() != paintedY.size())
        return true;
    for (size_t j = 0; j < newSamples.size(); ++j)
        if (! (std::abs (pointY (newSamples[j]) - paintedY[j]) <= invisibleMove))   // NaN counts as moved
            return true;
    return false;
}

void Oscilloscope::setData (const std::vector<float>& newSamples, float newLoad)
{
    const bool moved = traceMoved (newSamples);
    samples.assign (newSamples.begin(), newSamples.end());
    load = newLoad;

    if (moved)
        repaint (getPlotArea().getSmallestIntegerContainer());
    if (loadText (load) != paintedLoadText)
        repaint (getWidth() / 2, 0, getWidth() - getWidth() / 2, 14);
}

void Oscilloscope::resized()
{
    // The next data repaints the trace in its new place.
    paintedY.clear();
}

void Oscilloscope::paint (juce::Graphics& g)
{
    const float W = (float) getWidth(), H = (float) getHeight();
    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, 6.0f);

    const auto plot = getPlotArea();
    const float w = plot.getWidth(), h = plot.getHeight(), y0 = plot.getCentreY();

    g.setColour (centreLineColour.withAlpha (0.08f));
    g.fillRect (8.0f, std::round (y0), w, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    for (int i = 1; i <= 3; ++i)
        g.fillRect (std::round (8.0f + (float) i * w / 4.0f), 14.0f, 1.0f, h);

    paintedY.resize (samples.size());
    for (size_t j = 0; j < samples.size(); ++j)
        paintedY[j] = pointY (samples[j]);

    const size_t n = samples.size();
    if (n >= 2 && g.clipRegionIntersects (plot.getSmallestIntegerContainer()))
    {
        trace.clear();
        trace.preallocateSpace ((int) n * 3);
        for (size_t j = 0; j < n; ++j)
        {
            const float x = 8.0f + (float) j / (float) (n - 1) * w;
            const float y = std::isfinite (paintedY[j]) ? paintedY[j] : y0;
            if (j == 0)
                trace.startNewSubPath (x, y);
            else
                trace.lineTo (x, y);
        }
        // Drawn every frame while notes sound: the cheap joints.
        VorlinDisplayGlow::drawTraceGlow (g, trace, plot, traceColour, traceWidth, *this, glowIntensity, juce::PathStrokeType::mitered);
        g.setColour (traceColour);
        g.strokePath (trace, juce::PathStrokeType (traceWidth));
    }

    const auto text = getLocalBounds().reduced (5);
    g.setColour (juce::Colours::white.withAlpha (0.74f));
    g.setFont (juce::Font (10.0f));
    g.drawText ("OUTPUT", text, juce::Justification::topLeft, false);
    paintedLoadText = loadText (load);
    g.setColour (juce::Colours::white.withAlpha (0.4f));
    g.setFont (juce::Font (7.5f));
    g.drawText (paintedLoadText, text, juce::Justification::topRight, false);
}
