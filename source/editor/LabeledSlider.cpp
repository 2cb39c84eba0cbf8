#include "editor/LabeledSlider.h"

#include "editor/ColourShades.h"
#include "editor/ModulationMark.h"
#include "editor/VorlinDisplayGlow.h"

LabeledSlider::LabeledSlider (const juce::String& labelText, Orientation o)
    : label (labelText), orientation (o)
{
    slider.setSliderStyle (o == Orientation::vertical ? juce::Slider::LinearBarVertical : juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setLookAndFeel (&lookAndFeel);
    slider.onValueChange = [this] { slider.setTooltip (juce::String (slider.getValue(), 1)); };
    // The readout shows while the button is down: repaint when that changes.
    slider.onDragStart = [this] { repaint(); };
    slider.onDragEnd = [this] { repaint(); };
    addAndMakeVisible (slider);
}

LabeledSlider::~LabeledSlider()
{
    slider.setLookAndFeel (nullptr);
}

void LabeledSlider::setColours (const Colours& c)
{
    colours = c;
    lookAndFeel.fillColour = c.fill;
    lookAndFeel.backgroundColour = c.background;
    lookAndFeel.outlineColour = c.outline;
    repaint();
}

juce::Rectangle<float> LabeledSlider::trackBounds() const
{
    return VorlinSliderVisuals::trackIn (slider.getBounds().toFloat(), LabeledSliderLookAndFeel::metricsFor (slider));
}

void LabeledSlider::resized()
{
    const int W = getWidth(), H = getHeight();
    const int c = juce::jmax (W - 4, 0);
    if (orientation == Orientation::vertical)
        slider.setBounds (2, 2, c, H - 4);
    else if (hasCaptions())
    {
        const int q = juce::jmin (c / 4, 34);
        slider.setBounds (2 + q, 2, c - 2 * q, H - 4);
    }
    else if (inlineLabel)
    {
        const int q = juce::jmin (40, c / 3);
        slider.setBounds (2 + q, 2, c - q, H - 4);
    }
    else
        slider.setBounds (2, 2, c, H - 4);
}

void LabeledSlider::paint (juce::Graphics& g)
{
    if (trackStyle && orientation == Orientation::horizontal)
    {
        const auto metrics = LabeledSliderLookAndFeel::metricsFor (slider);
        const auto track = trackBounds();
        const auto mapping = VorlinSliderVisuals::HorizontalValueMapping::forSlider (slider, track, metrics.handleWidth);
        VorlinSliderVisuals::drawHorizontalTrackAndFill (g, slider, track, mapping, { colours.fill, colours.background }, metrics,
                                                         markerFill, strongCentreLine);
        if (const auto modulated = ModulationMark::get (slider))
        {
            const float to = VorlinSliderVisuals::HorizontalValueMapping::positionOf (track, metrics.handleWidth, *modulated);
            const bool light = VorlinDisplayGlow::isLight (getLookAndFeel().findColour (juce::ComboBox::backgroundColourId));
            ModulationMark::drawBand (g, track, mapping.valueX, to, ModulationMark::colourFor (colours.fill, light));
        }
    }
    else if (! trackStyle && drawFrame)
    {
        const auto box = slider.getBounds().toFloat();
        g.setColour (colours.outline);
        g.drawRect (box, 1.0f);
        g.setColour (colours.background);
        g.fillRect (box.reduced (1.0f));
    }
}

void LabeledSlider::paintOverChildren (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    if (hasCaptions())
    {
        const float p = juce::jmin (0.25f * (float) W, 34.0f);
        g.setFont (juce::Font (10.0f));
        g.setColour (colours.text.withAlpha (0.78f));
        // Squeezed rather than cut: "NOISE" and "VELOCITY" must stay whole.
        g.drawFittedText (leftCaption, juce::Rectangle<float> (0.0f, 0.0f, p, (float) H).toNearestInt(), juce::Justification::centredLeft, 1, 0.6f);
        g.drawFittedText (rightCaption, juce::Rectangle<float> ((float) W - p, 0.0f, p, (float) H).toNearestInt(), juce::Justification::centredRight, 1, 0.6f);
    }
    else if (inlineLabel)
    {
        g.setFont (juce::Font (10.0f));
        g.setColour (colours.text.withAlpha (0.78f));
        g.drawFittedText (label, 0, 0, juce::jmin (W / 3, 40), H, juce::Justification::centredLeft, 1, 0.6f);
    }
    else if (slider.isMouseButtonDown())
    {
        const juce::Rectangle<int> strip (0, 0, W, 16);
        g.setColour (colours.background);
        g.fillRect (strip);
        g.setColour (Shade::brightened (colours.outline, 0.25f));
        g.drawRect (strip, 1);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (11.0f));
        g.drawText (juce::String (slider.getValue(), 1), strip, juce::Justification::centred, true);
    }
    else
    {
        g.setColour (colours.text);
        g.setFont (juce::Font (trackStyle ? 11.0f : 12.0f));
        g.drawText (label, 0, H - 14, W, 14, juce::Justification::centred, true);
    }
}
