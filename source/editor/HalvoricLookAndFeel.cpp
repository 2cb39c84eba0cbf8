#include "editor/HalvoricLookAndFeel.h"

#include "editor/ColourShades.h"

void HalvoricLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                                bool highlighted, bool down)
{
    const auto bounds = button.getLocalBounds().toFloat();
    g.setColour (highlighted || down ? Shade::brightened (backgroundColour, 0.1f) : backgroundColour);
    g.fillRoundedRectangle (bounds, 4.0f);
    if (! flatStyle)
    {
        g.setColour (juce::Colour (0xff282c35));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
    }
}

void HalvoricLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                            float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                            juce::Slider& slider)
{
    if (! slider.isVertical())
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The area JUCE passes runs from the range's maximum (top) to its
    // minimum; its min/max positions are those of a two-value slider.
    juce::ignoreUnused (minSliderPos, maxSliderPos);
    const float barX = (float) x + (float) width * 0.5f - 7.0f;
    const auto bar = juce::Rectangle<float> (barX, (float) y, 14.0f, (float) height);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillRect (bar);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.drawRect (bar, 1.0f);
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillRect (juce::Rectangle<float> (barX + 2.0f, sliderPos - 7.0f, 10.0f, 14.0f));
}
