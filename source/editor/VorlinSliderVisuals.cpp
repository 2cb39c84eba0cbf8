#include "editor/VorlinSliderVisuals.h"

#include "editor/ColourShades.h"
#include "editor/VorlinStyles.h"

namespace VorlinSliderVisuals
{
namespace
{
    // Glow strength by interaction: dragging outshines hovering.
    float emphasis (float interaction) { return interaction >= 1.0f ? 1.7f : (interaction > 0.0f ? 1.3f : 0.0f); }

    float sizeFactor (const Metrics& m) { return juce::jlimit (0.68f, 1.0f, m.trackHeight / 6.0f); }

    bool hasStyle (const juce::Component& c, const char* style)
    {
        return c.getComponentID() == style || (c.getParentComponent() != nullptr && c.getParentComponent()->getComponentID() == style);
    }
} // namespace

float HorizontalValueMapping::positionOf (juce::Rectangle<float> track, float handleWidth, float proportion)
{
    return track.getX() + handleWidth * 0.5f + juce::jlimit (0.0f, 1.0f, proportion) * (track.getWidth() - handleWidth);
}

HorizontalValueMapping HorizontalValueMapping::forSlider (const juce::Slider& slider, juce::Rectangle<float> track, float handleWidth)
{
    HorizontalValueMapping m;
    const double low = slider.getMinimum(), high = slider.getMaximum();
    m.minX = positionOf (track, handleWidth, 0.0f);
    m.maxX = positionOf (track, handleWidth, 1.0f);
    m.bipolar = low < 0.0 && high > 0.0;
    auto& s = const_cast<juce::Slider&> (slider);   // JUCE's mapping is not const
    const bool twoValues = slider.isTwoValue() || slider.isThreeValue();
    const double value = twoValues ? slider.getMaxValue() : slider.getValue();
    m.valueX = high > low ? positionOf (track, handleWidth, (float) s.valueToProportionOfLength (value)) : m.minX;
    m.zeroX = m.bipolar ? positionOf (track, handleWidth, (float) s.valueToProportionOfLength (0.0)) : m.minX;
    if (twoValues && high > low)
        m.zeroX = positionOf (track, handleWidth, (float) s.valueToProportionOfLength (slider.getMinValue()));
    return m;
}

float interactionLevel (const juce::Slider& slider)
{
    if (! slider.isEnabled())
        return 0.0f;
    if (slider.isMouseButtonDown())
        return 1.0f;
    return slider.isMouseOver() ? 0.55f : 0.0f;
}

juce::Rectangle<float> trackIn (juce::Rectangle<float> area, const Metrics& metrics)
{
    return area.withSizeKeepingCentre (area.getWidth(), metrics.trackHeight);
}

float grooveDarkeningFor (const juce::Slider& slider)
{
    return hasStyle (slider, VorlinStyle::matrixAmount) || hasStyle (slider, VorlinStyle::effectAmount) ? 0.43f : 0.52f;
}

void drawHorizontalTrackAndFill (juce::Graphics& g, const juce::Slider& slider, juce::Rectangle<float> track,
                                 const HorizontalValueMapping& mapping, const Colours& colours, const Metrics& metrics,
                                 bool markerFill, bool strongCentre)
{
    drawHorizontalTrackAndFill (g, interactionLevel (slider), track, mapping, colours, metrics, markerFill, strongCentre,
                                grooveDarkeningFor (slider));
}

void drawHorizontalTrackAndFill (juce::Graphics& g, float interaction, juce::Rectangle<float> track,
                                 const HorizontalValueMapping& mapping, const Colours& colours, const Metrics& metrics,
                                 bool markerFill, bool strongCentre, float grooveDarkening)
{
    const float f = sizeFactor (metrics);
    const float r = metrics.cornerRadius;
    const float x = track.getX(), y = track.getY(), w = track.getWidth(), th = metrics.trackHeight;

    // Body, with a recessed groove inside that deepens while in use.
    g.setColour (colours.track);
    g.fillRoundedRectangle (x - 0.2f, y + 0.6f, w + 0.4f, th + 0.5f, r + 0.3f);
    // Half-covering while idle: a full-strength groove swallows a dark
    // accent on the light theme.
    g.setColour (Shade::darkened (colours.track, grooveDarkening).withMultipliedAlpha (0.5f + 0.3f * interaction));
    g.fillRoundedRectangle (x, y, w, th, r);
    g.setColour (Shade::brightened (colours.track, 0.35f).withAlpha (0.5f));
    g.drawLine (x + r, y + 0.33f, x + w - r, y + 0.33f, 0.65f);
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.drawLine (x + r, y + th - 0.33f, x + w - r, y + th - 0.33f, 0.65f);

    const float start = mapping.bipolar ? mapping.zeroX : mapping.minX;
    float left = juce::jmin (start, mapping.valueX), right = juce::jmax (start, mapping.valueX);
    if (markerFill)
    {
        left = mapping.valueX - 1.1f;
        right = mapping.valueX + 1.1f;
    }
    const auto inner = juce::Rectangle<float>::leftTopRightBottom (x + 0.35f, y + 0.35f, x + w - 0.35f, y + th - 0.65f);
    const auto fill = juce::Rectangle<float>::leftTopRightBottom (left, inner.getY(), right, inner.getBottom()).getIntersection (inner);

    if (interaction > 0.0f && fill.getWidth() > 0.25f)
    {
        const float e = emphasis (interaction);
        g.setColour (colours.accent.withAlpha (juce::jmin (1.0f, 0.08f * e)));
        g.fillRoundedRectangle (fill.expanded (3.24f * f, 2.16f * f), r + 1.89f * f);
        g.setColour (colours.accent.withAlpha (juce::jmin (1.0f, 0.175f * e)));
        g.fillRoundedRectangle (fill.expanded (1.4f * f, 0.924f * f), r + 0.91f * f);
    }

    if (! fill.isEmpty())
    {
        g.setGradientFill (juce::ColourGradient (Shade::brightened (colours.accent, 0.12f), 0.0f, fill.getY(),
                                                 Shade::darkened (colours.accent, 0.1f), 0.0f, fill.getBottom(), false));
        g.fillRoundedRectangle (fill, juce::jmin (r, fill.getWidth() * 0.5f, fill.getHeight() * 0.5f));
        if (fill.getWidth() >= 1.25f && fill.getHeight() >= 1.25f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.16f));
            g.fillRoundedRectangle (fill.withHeight (fill.getHeight() * 0.31f), juce::jmin (r, fill.getHeight() * 0.15f));
        }
    }

    if (mapping.bipolar)
    {
        g.setColour (Shade::brightened (colours.accent, 0.3f).withAlpha (strongCentre ? 0.64f : 0.38f));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (mapping.zeroX - 0.5f, y + 0.7f, mapping.zeroX + 0.5f, y + th - 0.7f));
    }
}

void drawHorizontalHandle (juce::Graphics& g, const juce::Slider& slider, juce::Rectangle<float> track, float handleX,
                           juce::Colour fillColour, juce::Colour backgroundColour, const Metrics& metrics)
{
    drawHorizontalHandle (g, interactionLevel (slider), track, handleX, fillColour, backgroundColour, metrics);
}

void drawHorizontalHandle (juce::Graphics& g, float interaction, juce::Rectangle<float> track, float handleX,
                           juce::Colour fillColour, juce::Colour backgroundColour, const Metrics& metrics)
{
    const float f = sizeFactor (metrics);
    const float r = metrics.cornerRadius;
    const float height = juce::jmin (metrics.handleHeight, metrics.trackHeight + 10.0f);
    const auto handle = juce::Rectangle<float> (metrics.handleWidth, height).withCentre ({ handleX, track.getCentreY() });

    if (interaction > 0.0f)
    {
        const float e = emphasis (interaction);
        g.setColour (fillColour.withAlpha (juce::jmin (1.0f, 0.07f * e)));
        g.fillRoundedRectangle (handle.expanded (1.5f * f, 1.225f * f), r + 1.5f * f);
        g.setColour (fillColour.withAlpha (juce::jmin (1.0f, 0.16f * e)));
        g.fillRoundedRectangle (handle.expanded (0.525f * f, 0.45f * f), r + 0.5f * f);
    }

    // A raised cap in the surface colour, rimmed in the fill colour, with a
    // grip line: it stays readable on the fill and on the bare track.
    g.setGradientFill (juce::ColourGradient (Shade::brightened (backgroundColour, 0.45f), 0.0f, handle.getY(),
                                             Shade::darkened (backgroundColour, 0.1f), 0.0f, handle.getBottom(), false));
    g.fillRoundedRectangle (handle, r);
    g.setColour (fillColour.withAlpha (0.9f));
    g.drawRoundedRectangle (handle.reduced (0.5f), juce::jmax (0.0f, r - 0.5f), 1.0f);
    g.setColour (Shade::brightened (fillColour, 0.25f));
    g.fillRect (juce::Rectangle<float> (1.0f, handle.getHeight() * 0.46f).withCentre (handle.getCentre()));
}
} // namespace VorlinSliderVisuals
