// LabeledSlider: where its slider goes for each label arrangement, what it
// paints of its label, and that its handle sits where the mouse maps the
// value.

#include "editor/LabeledSlider.h"
#include "editor/VorlinStyles.h"

#include <gtest/gtest.h>

namespace
{
juce::Image snapshot (juce::Component& c)
{
    c.setVisible (true);
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (LabeledSlider, LayoutLeavesRoomForCaptionsOrTheInlineLabel)
{
    using O = LabeledSlider::Orientation;
    const struct { const char* what; O orientation; int w, h; bool captions, inlineLabel; juce::Rectangle<int> expected; } cases[] = {
        { "plain", O::horizontal, 200, 30, false, false, { 2, 2, 196, 26 } },
        { "captions", O::horizontal, 200, 30, true, false, { 36, 2, 128, 26 } },       // q = min(196 / 4, 34)
        { "narrow captions", O::horizontal, 80, 30, true, false, { 21, 2, 38, 26 } },  // q = 76 / 4
        { "inline", O::horizontal, 200, 30, false, true, { 42, 2, 156, 26 } },         // q = min(40, 196 / 3)
        { "narrow inline", O::horizontal, 64, 30, false, true, { 22, 2, 40, 26 } },    // q = 60 / 3
        { "captions win", O::horizontal, 200, 30, true, true, { 36, 2, 128, 26 } },
        { "vertical", O::vertical, 40, 120, true, true, { 2, 2, 36, 116 } },
        { "tiny", O::horizontal, 2, 30, false, false, { 2, 2, 0, 26 } },
    };
    for (const auto& c : cases)
    {
        LabeledSlider s ("Label", c.orientation);
        if (c.captions)
        {
            s.leftCaption = "PEAK";
            s.rightCaption = "NOISE";
        }
        s.inlineLabel = c.inlineLabel;
        s.setBounds (0, 0, c.w, c.h);
        EXPECT_EQ (s.slider.getBounds(), c.expected) << c.what;
    }

    LabeledSlider vertical ("V", O::vertical);
    EXPECT_EQ (vertical.slider.getSliderStyle(), juce::Slider::LinearBarVertical);
    EXPECT_EQ (vertical.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST (LabeledSlider, CaptionsReplaceTheLabelEntirely)
{
    const struct { bool captions, inlineLabel, trackStyle; bool labelShows; } cases[] = {
        { true, false, true, false },
        { true, true, false, false },
        { false, false, true, true },
        { false, true, true, true },
        { false, false, false, true },
    };
    for (const auto& c : cases)
    {
        auto render = [&c] (const char* label)
        {
            LabeledSlider s (label, LabeledSlider::Orientation::horizontal);
            if (c.captions)
            {
                s.leftCaption = "PEAK";
                s.rightCaption = "NOISE";
            }
            s.inlineLabel = c.inlineLabel;
            s.trackStyle = c.trackStyle;
            s.slider.setRange (-1.0, 1.0);
            s.slider.setValue (0.3, juce::dontSendNotification);
            s.setBounds (0, 0, 168, 24);
            return snapshot (s);
        };
        EXPECT_EQ (! samePixels (render ("VELOCITY"), render ("")), c.labelShows)
            << "captions " << c.captions << ", inline " << c.inlineLabel << ", track " << c.trackStyle;
    }
}

TEST (LabeledSlider, HandleSitsWhereTheMouseMapsTheValue)
{
    // Handle widths 10 (default) and 8 (the amount styles), chosen on the
    // LabeledSlider or its slider.
    const struct { const char* ownStyle; const char* sliderStyle; float halfHandle; } cases[] = {
        { "", "", 5.0f },
        { VorlinStyle::matrixAmount, "", 4.0f },
        { "", VorlinStyle::effectAmount, 4.0f },
    };
    for (const auto& c : cases)
    {
        LabeledSlider s ("x", LabeledSlider::Orientation::horizontal);
        s.setComponentID (c.ownStyle);
        s.slider.setComponentID (c.sliderStyle);
        s.slider.setRange (0.0, 10.0);
        s.setBounds (0, 0, 200, 24);   // slider 196 wide
        EXPECT_EQ (LabeledSliderLookAndFeel::metricsFor (s.slider).handleWidth, 2.0f * c.halfHandle);
        for (const double value : { 0.0, 2.5, 10.0 })
        {
            const float drawn = c.halfHandle + (float) (value / 10.0) * (196.0f - 2.0f * c.halfHandle);
            EXPECT_NEAR (s.slider.getPositionOfValue (value), drawn, 0.01f) << c.ownStyle << c.sliderStyle << " at " << value;
        }
    }
}

TEST (LabeledSlider, TooltipShowsTheValueWithOneDecimal)
{
    LabeledSlider s ("x", LabeledSlider::Orientation::horizontal);
    s.slider.setRange (0.0, 10.0);
    s.slider.setValue (2.345, juce::sendNotificationSync);
    EXPECT_EQ (s.slider.getTooltip(), "2.3");
}
