#include "editor/LabeledSliderLookAndFeel.h"

#include "editor/VorlinLookAndFeel.h"
#include "editor/VorlinStyles.h"

VorlinSliderVisuals::Metrics LabeledSliderLookAndFeel::metricsFor (const juce::Slider& slider)
{
    auto isAmount = [] (const juce::Component* c)
    { return c != nullptr && (c->getComponentID() == VorlinStyle::matrixAmount || c->getComponentID() == VorlinStyle::effectAmount); };
    if (isAmount (&slider) || isAmount (slider.getParentComponent()))
        return VorlinSliderVisuals::amountMetrics;
    return { 5.0f, 10.0f, 13.0f, 2.5f };
}

int LabeledSliderLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    if (VorlinLookAndFeel::isHorizontalStyle (slider.getSliderStyle()) && ! slider.isBar())
        return (int) (metricsFor (slider).handleWidth * 0.5f);
    return juce::LookAndFeel_V4::getSliderThumbRadius (slider);
}

void LabeledSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                                 juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (! VorlinLookAndFeel::isHorizontalStyle (style))
        return;

    // The full width again, as the LabeledSlider lays its track out.
    const int indent = slider.isBar() ? 1 : getSliderThumbRadius (slider);
    const auto area = juce::Rectangle<int> (x - indent, y, width + 2 * indent, height).toFloat();
    const auto metrics = metricsFor (slider);
    const auto track = VorlinSliderVisuals::trackIn (area, metrics);
    const double low = slider.getMinimum(), high = slider.getMaximum();
    const float t = high > low ? (float) slider.valueToProportionOfLength (slider.getValue()) : 0.0f;
    const float handleX = VorlinSliderVisuals::HorizontalValueMapping::positionOf (track, metrics.handleWidth, t);
    VorlinSliderVisuals::drawHorizontalHandle (g, slider, track, handleX, fillColour, backgroundColour, metrics);
}
