#include "editor/VorlinRotaryKnob.h"

#include "editor/ColourShades.h"
#include "editor/ModulationMark.h"
#include "editor/VorlinDisplayGlow.h"
#include "editor/VorlinStyles.h"

#include <cmath>

namespace
{
// A point at `radius` along `angle` (JUCE's convention: clockwise from
// 12 o'clock).
juce::Point<float> along (juce::Point<float> centre, float angle, float radius)
{
    return centre.getPointOnCircumference (radius, angle);
}

void strokeArc (juce::Graphics& g, juce::Point<float> c, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

void drawVorlinRotaryKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, juce::Slider& slider, juce::Colour knobColour)
{
    constexpr float tiny = 0.0001f;
    const bool bipolar = slider.getComponentID() == VorlinStyle::bipolarRotary;
    const auto valueColour = slider.findColour (juce::Slider::rotarySliderFillColourId);
    const auto rawTrack = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto trackColour = Shade::atBrightness (rawTrack, 0.85f);

    const juce::Point<float> c ((float) x + (float) width * 0.5f, (float) y + (float) height * 0.5f);
    const int radius = juce::jmin (width / 2, height / 2) - 4;
    const float R = (float) radius;
    const float angle = startAngle + sliderPos * (endAngle - startAngle);
    const float middle = (startAngle + endAngle) * 0.5f;
    const float k = bipolar ? std::pow (std::abs (2.0f * sliderPos - 1.0f), 0.7f)
                            : std::pow (juce::jlimit (0.0f, 1.0f, sliderPos), 0.7f);

    // Arcs need a radius; tiny knobs are a cap alone.
    if (radius >= 1)
    {
        g.setColour (trackColour);
        strokeArc (g, c, R, startAngle, endAngle, 3.0f);

        const float from = bipolar ? juce::jmin (angle, middle) : startAngle;
        const float to = bipolar ? juce::jmax (angle, middle) : angle;
        if (to - from > tiny)
        {
            g.setGradientFill (juce::ColourGradient (Shade::brightened (valueColour, 0.06f), c.x, c.y - R,
                                                     Shade::darkened (valueColour, 0.06f), c.x, c.y + R, false));
            strokeArc (g, c, R, from, to, 3.0f);
        }

        // A fading tail just past the value, stronger the further it is
        // turned up.
        if (! bipolar && k > tiny && endAngle - angle > tiny)
        {
            const float span = juce::jmin (endAngle - angle, 0.31415927f);
            for (int i = 0; i < 6; ++i)
            {
                const float a0 = angle + span * (float) i / 6.0f;
                const float a1 = angle + span * (float) (i + 1) / 6.0f;
                g.setColour (trackColour.interpolatedWith (valueColour, (1.0f - (float) i / 6.0f) * k * 0.24f));
                strokeArc (g, c, R, a0, a1, 3.0f);
            }
        }

        // Where the modulation matrix takes the value: outside the track.
        if (const auto modulated = ModulationMark::get (slider))
        {
            const bool light = VorlinDisplayGlow::isLight (slider.getLookAndFeel().findColour (juce::ComboBox::backgroundColourId));
            ModulationMark::drawArc (g, c, R + 3.0f, angle, startAngle + *modulated * (endAngle - startAngle),
                                     ModulationMark::colourFor (valueColour, light));
        }
    }

    const float m = juce::jmax (0.75f * (R + 1.5f), 2.0f);
    const float well = juce::jmax (R - 1.75f, m + 1.0f);
    g.setColour (Shade::darkened (knobColour, 0.62f));
    g.fillEllipse (juce::Rectangle<float> (2.0f * well, 2.0f * well).withCentre (c));

    if (bipolar)
    {
        g.setColour (Shade::brightened (rawTrack, 0.22f).withAlpha (0.85f));
        g.drawLine (juce::Line<float> (along (c, middle, R - 1.0f), along (c, middle, R + 2.0f)), 1.0f);
    }

    const auto cap = juce::Rectangle<float> (2.0f * m, 2.0f * m).withCentre (c);
    g.setGradientFill (juce::ColourGradient (Shade::brightened (knobColour, 0.14f), c.x, c.y - m,
                                             Shade::darkened (knobColour, 0.16f), c.x, c.y + m, false));
    g.fillEllipse (cap);

    g.setGradientFill (juce::ColourGradient (Shade::brightened (knobColour, 0.34f).withAlpha (0.16f), c.x - 0.26f * m, c.y - 0.3f * m,
                                             juce::Colours::transparentBlack, c.x - 0.26f * m + 0.98f * m, c.y - 0.3f * m, true));
    g.fillEllipse (cap);

    juce::ColourGradient shade (juce::Colours::transparentBlack, c.x, cap.getY(),
                                Shade::darkened (knobColour, 0.55f).withAlpha (0.5f), c.x, cap.getBottom(), false);
    shade.addColour (0.48, juce::Colours::transparentBlack);
    g.setGradientFill (shade);
    g.fillEllipse (cap);

    g.setColour (Shade::brightened (knobColour, 0.3f).withAlpha (0.55f));
    g.drawEllipse (cap.reduced (0.5f), 1.0f);

    const auto textColour = slider.findColour (juce::Slider::textBoxTextColourId);
    const auto pointerColour = textColour.isTransparent() ? Shade::brightened (valueColour, 0.3f) : textColour;

    if (k > tiny)
    {
        juce::Graphics::ScopedSaveState clip (g);
        juce::Path capShape;
        capShape.addEllipse (cap);
        g.reduceClipRegion (capShape);
        for (const float distance : { 0.49f, 0.62f })
        {
            const auto centre = along (c, angle, distance * m);
            g.setGradientFill (juce::ColourGradient (pointerColour.withAlpha (0.055f * k), centre.x, centre.y,
                                                     pointerColour.withAlpha (0.0f), centre.x + m, centre.y, true));
            g.fillEllipse (juce::Rectangle<float> (2.0f * m, 2.0f * m).withCentre (centre));
        }
    }

    juce::Path pointer;
    pointer.startNewSubPath (along (c, angle, 0.2f * m));
    pointer.lineTo (along (c, angle, 0.7f * m));
    g.setColour (pointerColour.withAlpha (0.94f));
    g.strokePath (pointer, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
