#include "editor/ModulationMark.h"

#include <cmath>

namespace
{
const juce::Identifier property ("vorlinModulation");
}

std::optional<float> ModulationMark::get (const juce::Component& control)
{
    const auto* value = control.getProperties().getVarPointer (property);
    if (value == nullptr)
        return std::nullopt;
    return (float) *value;
}

bool ModulationMark::set (juce::Component& control, std::optional<float> position)
{
    const auto shown = get (control);
    if (! position)
    {
        if (! shown)
            return false;
        control.getProperties().remove (property);
        return true;
    }
    const float p = juce::jlimit (0.0f, 1.0f, *position);
    if (shown && std::abs (*shown - p) < 0.001f)
        return false;
    control.getProperties().set (property, p);
    return true;
}

void ModulationMark::drawArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, juce::Colour colour)
{
    if (radius < 1.0f)
        return;
    if (std::abs (to - from) > 0.0001f)
    {
        juce::Path arc;
        arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, juce::jmin (from, to), juce::jmax (from, to), true);
        g.setColour (colour.withAlpha (0.85f));
        g.strokePath (arc, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    const auto dot = c.getPointOnCircumference (radius, to);
    g.setColour (colour);
    g.fillEllipse (juce::Rectangle<float> (3.2f, 3.2f).withCentre (dot));
}

void ModulationMark::drawBand (juce::Graphics& g, juce::Rectangle<float> track, float from, float to, juce::Colour colour)
{
    const float left = juce::jmin (from, to), right = juce::jmax (from, to);
    const float h = juce::jmax (1.5f, track.getHeight() * 0.4f);
    g.setColour (colour.withAlpha (0.6f));
    g.fillRoundedRectangle (juce::Rectangle<float> (left, track.getCentreY() - h * 0.5f, right - left, h), h * 0.5f);
    g.setColour (colour);
    g.fillRect (juce::Rectangle<float> (1.5f, track.getHeight() + 4.0f).withCentre ({ to, track.getCentreY() }));
}

juce::Colour ModulationMark::colourFor (juce::Colour valueColour, bool lightTheme)
{
    return lightTheme ? valueColour.interpolatedWith (juce::Colours::black, 0.45f).withAlpha (1.0f)
                      : valueColour.interpolatedWith (juce::Colours::white, 0.55f).withAlpha (1.0f);
}
