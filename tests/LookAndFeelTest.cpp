// The look-and-feel's edge cases, from rendered snapshots probed at a few
// pixels: knobs at their ends and at tiny sizes, unipolar and bipolar
// sliders, combo and button variants, the trace glow. Snapshots paint into
// an image; no window is opened. And the look-and-feel's colours from a
// skin palette.

#include "editor/ColourShades.h"
#include "editor/SkinColours.h"
#include "editor/VorlinDisplayGlow.h"
#include "editor/VorlinLookAndFeel.h"
#include "editor/VorlinStyles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

juce::Image snapshot (juce::Component& c, float scale = 1.0f)
{
    c.setVisible (true);
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// How far `pixel` lies from `from` towards `to`, along the channel where
// they differ most: 0 at `from`, 1 at `to`.
float tintFraction (juce::Colour pixel, juce::Colour from, juce::Colour to)
{
    const int channels[3][3] = { { pixel.getRed(), from.getRed(), to.getRed() },
                                 { pixel.getGreen(), from.getGreen(), to.getGreen() },
                                 { pixel.getBlue(), from.getBlue(), to.getBlue() } };
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs (channels[i][2] - channels[i][1]) > std::abs (channels[best][2] - channels[best][1]))
            best = i;
    return (float) (channels[best][0] - channels[best][1]) / (float) (channels[best][2] - channels[best][1]);
}

int maxChannelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

//==============================================================================
// A rotary knob as the panels make them: sweep 1.2 pi to 2.8 pi.
struct Knob
{
    static constexpr juce::uint32 valueArgb = 0xff990000, trackArgb = 0xff408040, knobArgb = 0xff808080;

    VorlinLookAndFeel lookAndFeel;
    juce::Slider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    Knob (int size, const char* style, double value, juce::Colour pointer = juce::Colours::transparentBlack)
    {
        lookAndFeel.knobColour = juce::Colour (knobArgb);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setComponentID (style);
        slider.setRotaryParameters (1.2f * pi, 2.8f * pi, true);
        slider.setRange (0.0, 1.0);
        slider.setValue (value, juce::dontSendNotification);
        slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (valueArgb));
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (trackArgb));
        slider.setColour (juce::Slider::textBoxTextColourId, pointer);
        slider.setBounds (0, 0, size, size);
    }
    ~Knob() { slider.setLookAndFeel (nullptr); }

    // The pixel at `radius` from the centre along `angle` (clockwise from
    // 12 o'clock), in an image rendered at `scale`.
    static juce::Colour at (const juce::Image& image, float scale, float size, float angle, float radius)
    {
        const auto p = juce::Point<float> (size * 0.5f, size * 0.5f).getPointOnCircumference (radius, angle) * scale;
        return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
    }
};

const juce::Colour trackShown = Shade::atBrightness (juce::Colour (Knob::trackArgb), 0.85f);

TEST (LookAndFeelKnob, TailFollowsTheValueAndIsAbsentAtTheMinimum)
{
    // 64 px: R = 28.
    const struct { double value; float probeOffset; float lowest, highest; } cases[] = {
        { 0.0, 0.02f, -0.03f, 0.03f },   // no value arc at the start
        { 0.0, 0.15f, -0.03f, 0.03f },   // no tail
        { 0.5, 0.12f, 0.05f, 0.2f },     // tail: (1 - i/6) x k x 0.24 with k = 0.5^0.7
        { 0.5, 0.45f, -0.03f, 0.03f },   // the tail spans at most 0.314 rad
        { 1.0, -0.3f, 0.85f, 1.1f },     // value arc (its gradient spans +-6 %)
    };
    for (const auto& c : cases)
    {
        Knob knob (64, "", c.value);
        const auto image = snapshot (knob.slider);
        const float angle = 1.2f * pi + (float) c.value * 1.6f * pi + c.probeOffset;
        const float t = tintFraction (Knob::at (image, 1.0f, 64.0f, angle, 28.0f), trackShown, juce::Colour (Knob::valueArgb));
        EXPECT_GE (t, c.lowest) << "value " << c.value << ", " << c.probeOffset << " rad past it";
        EXPECT_LE (t, c.highest) << "value " << c.value << ", " << c.probeOffset << " rad past it";
    }
}

TEST (LookAndFeelKnob, PointerColourAndAngle)
{
    // m = 0.75 (R + 1.5) = 22.125 for 64 px; the pointer runs 0.2 m to 0.7 m.
    const float m = 22.125f;
    const struct { juce::Colour pointer; juce::Colour expected; } cases[] = {
        { juce::Colour (0xffffff00), juce::Colour (0xffffff00) },
        // Transparent: the value colour brightened 30 % (of its brightness).
        { juce::Colours::transparentBlack, Shade::brightened (juce::Colour (Knob::valueArgb), 0.3f) },
    };
    for (const auto& c : cases)
    {
        // At scale 4 a probe pixel lies well inside the 2-px line.
        Knob knob (64, "", 0.0, c.pointer);
        const auto image = snapshot (knob.slider, 4.0f);
        const auto onPointer = Knob::at (image, 4.0f, 64.0f, 1.2f * pi, 0.45f * m);
        EXPECT_LE (maxChannelDifference (onPointer, c.expected), 14) << onPointer.toDisplayString (true);
        const auto opposite = Knob::at (image, 4.0f, 64.0f, 0.2f * pi, 0.45f * m);
        EXPECT_GT (maxChannelDifference (opposite, c.expected), 60) << "nothing points the other way";
    }
    EXPECT_EQ (Shade::brightened (juce::Colour (Knob::valueArgb), 0.3f).getRed(), 199) << "0.6 brightness times 1.3";
}

TEST (LookAndFeelKnob, BipolarAtTheMiddleHasNoValueArcAndNoGlow)
{
    for (const float offset : { -0.2f, 0.2f })
    {
        Knob knob (64, VorlinStyle::bipolarRotary, 0.5);
        const auto image = snapshot (knob.slider);
        const float t = tintFraction (Knob::at (image, 1.0f, 64.0f, 2.0f * pi + offset, 28.0f), trackShown, juce::Colour (Knob::valueArgb));
        EXPECT_NEAR (t, 0.0f, 0.03f) << offset;
    }

    // The glow is the pointer's colour: a white and a black pointer differ
    // off the pointer line only where it glows. Bipolar at 1.0 glows (k = 1).
    const float m = 22.125f;
    const struct { const char* style; double value; bool glows; } cases[] = {
        { VorlinStyle::bipolarRotary, 0.5, false },
        { VorlinStyle::bipolarRotary, 1.0, true },
        { "", 1.0, true },
    };
    for (const auto& c : cases)
    {
        Knob white (64, c.style, c.value, juce::Colours::white);
        Knob black (64, c.style, c.value, juce::Colours::black);
        const auto a = snapshot (white.slider), b = snapshot (black.slider);
        const float angle = 1.2f * pi + (float) c.value * 1.6f * pi;
        const auto centre = juce::Point<float> (32.0f, 32.0f);
        const auto probe = centre.getPointOnCircumference (0.55f * m, angle).getPointOnCircumference (0.3f * m, angle + 0.5f * pi);
        const int difference = maxChannelDifference (a.getPixelAt ((int) probe.x, (int) probe.y), b.getPixelAt ((int) probe.x, (int) probe.y));
        if (c.glows)
            EXPECT_GE (difference, 8) << c.style << " at " << c.value;
        else
            EXPECT_LE (difference, 1) << c.style << " at " << c.value;
    }
}

TEST (LookAndFeelKnob, TinyKnobsAreACapOfRadiusTwoInItsWell)
{
    // 9 px: R = 0, no arcs; 11 px: R = 1, arcs under the well. Either way
    // a cap of radius 2 in a well of radius 3 (m + 1), and nothing beyond.
    constexpr float scale = 4.0f;
    for (const int size : { 9, 11 })
    {
        for (const double value : { 0.0, 1.0 })
        {
            Knob knob (size, "", value);
            const auto image = snapshot (knob.slider, scale);
            for (const float angle : { 0.0f, 1.65f * pi })   // away from the pointer at either end
            {
                const auto cap = Knob::at (image, scale, (float) size, angle, 1.4f);
                EXPECT_NEAR (cap.getBrightness(), 0.5f, 0.15f) << size << " px, cap";
                const auto well = Knob::at (image, scale, (float) size, angle, 2.5f);
                EXPECT_NEAR (well.getBrightness(), 0.38f * 0.5f, 0.03f) << size << " px, well";
                EXPECT_EQ (well.getAlpha(), 255) << size << " px, well";
                EXPECT_EQ (Knob::at (image, scale, (float) size, angle, 3.6f).getAlpha(), 0) << size << " px, outside";
            }
        }
    }
}

//==============================================================================
struct HorizontalSlider
{
    VorlinLookAndFeel lookAndFeel;
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    HorizontalSlider (double low, double high, double value, const char* style = "")
    {
        slider.setLookAndFeel (&lookAndFeel);
        slider.setComponentID (style);
        slider.setRange (low, high);
        slider.setValue (value, juce::dontSendNotification);
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff00ff00));
        slider.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff404040));
        slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff202020));
        slider.setBounds (0, 0, 200, 24);
    }
    ~HorizontalSlider() { slider.setLookAndFeel (nullptr); }
};

TEST (LookAndFeelSlider, BipolarRangesFillFromZeroWithACentreLine)
{
    // 200 px, handle 12: positions 6 + t x 188; the track's middle row is 12.
    // The centre line at x = 100 is probed beside the fill: column 99 (left
    // of it) or 100 (right of it) holds half the line, `clear` none.
    const struct { double low, high, value; bool leftFilled, centreLine; int lineColumn, clearColumn; } cases[] = {
        { -1.0, 1.0, 0.8, false, true, 99, 97 },
        { 0.0, 1.0, 0.8, true, false, 99, 97 },
        { -1.0, 1.0, -0.8, true, true, 100, 102 },
    };
    for (const auto& c : cases)
    {
        HorizontalSlider s (c.low, c.high, c.value);
        const auto image = snapshot (s.slider);
        const std::string label = std::to_string (c.low) + ".." + std::to_string (c.high) + " at " + std::to_string (c.value);
        EXPECT_EQ (image.getPixelAt (60, 12).getGreen() > 150, c.leftFilled) << label;
        EXPECT_EQ (image.getPixelAt (140, 12).getGreen() > 150, c.value > 0.5) << label;
        const int difference = maxChannelDifference (image.getPixelAt (c.lineColumn, 12), image.getPixelAt (c.clearColumn, 12));
        if (c.centreLine)
            EXPECT_GE (difference, 12) << label;
        else
            EXPECT_LE (difference, 2) << label;
    }
}

TEST (LookAndFeelSlider, TheHandleIsDrawnWhereTheMouseMapsTheValue)
{
    // JUCE maps the mouse through the thumb radius; the painter through
    // the handle width: they must agree, or a click moves the value off
    // the pointer.
    const struct { const char* style; float halfHandle; } cases[] = {
        { "", 6.0f }, { VorlinStyle::prominentLinear, 6.0f }, { VorlinStyle::matrixAmount, 4.0f }, { VorlinStyle::effectAmount, 4.0f },
    };
    for (const auto& c : cases)
        for (const double value : { 0.0, 0.3, 1.0 })
        {
            HorizontalSlider s (0.0, 1.0, value, c.style);
            const float drawn = c.halfHandle + (float) value * (200.0f - 2.0f * c.halfHandle);
            EXPECT_NEAR (s.slider.getPositionOfValue (value), drawn, 0.01f) << c.style << " at " << value;
        }
}

TEST (LookAndFeelSlider, MetricsFollowTheStyle)
{
    const struct { const char* style; VorlinSliderVisuals::Metrics metrics; } cases[] = {
        { VorlinStyle::prominentLinear, { 6, 12, 16, 3 } },
        { VorlinStyle::matrixAmount, { 4, 8, 10, 2 } },
        { VorlinStyle::effectAmount, { 4, 8, 10, 2 } },
        { "", { 6, 12, 15, 3 } },
        { "SomethingElse", { 6, 12, 15, 3 } },
    };
    for (const auto& c : cases)
    {
        HorizontalSlider s (0.0, 1.0, 0.5, c.style);
        const auto m = VorlinLookAndFeel::metricsFor (s.slider);
        EXPECT_EQ (m.trackHeight, c.metrics.trackHeight) << c.style;
        EXPECT_EQ (m.handleWidth, c.metrics.handleWidth) << c.style;
        EXPECT_EQ (m.handleHeight, c.metrics.handleHeight) << c.style;
        EXPECT_EQ (m.cornerRadius, c.metrics.cornerRadius) << c.style;
    }
}

//==============================================================================
TEST (LookAndFeelCombo, BareSelectorIgnoresColoursSetOnTheBox)
{
    const struct { const char* style; bool bodyShown; } cases[] = {
        { VorlinStyle::bareSelector, true },
        { VorlinStyle::compactSelector, false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        VorlinLookAndFeel lookAndFeel;
        lookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff0000ff));
        lookAndFeel.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff808080));
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.setComponentID (c.style);
        box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
        box.setBounds (0, 0, 120, 24);
        const auto centre = snapshot (box).getPixelAt (60, 12);
        if (c.bodyShown)
        {
            // Flat body: the background 8 % towards the outline.
            EXPECT_EQ (centre.getAlpha(), 255) << c.style;
            EXPECT_NEAR (centre.getBlue(), 245, 3) << c.style;
            EXPECT_NEAR (centre.getRed(), 10, 3) << c.style;
        }
        else
            EXPECT_LT (centre.getAlpha(), 40) << c.style;
        box.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeelCombo, NoVariantDrawsAnArrow)
{
    // An empty box is its body alone: its right end, where an arrow would
    // be, matches its middle.
    for (const char* style : { "", VorlinStyle::bareSelector, VorlinStyle::compactSelector, VorlinStyle::compactDropdown,
                               VorlinStyle::noArrow, VorlinStyle::matrixSelector, VorlinStyle::lfoDropdown })
    {
        VorlinLookAndFeel lookAndFeel;
        lookAndFeel.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.setComponentID (style);
        box.setBounds (0, 0, 120, 24);
        const auto image = snapshot (box);
        for (int x = 96; x < 114; ++x)
            for (int y = 6; y < 18; ++y)
                ASSERT_LE (maxChannelDifference (image.getPixelAt (x, y), image.getPixelAt (60, y)), 2) << style << " at " << x << "," << y;
        box.setLookAndFeel (nullptr);
    }
}

//==============================================================================
TEST (LookAndFeelButton, ToggleVariantOffAndIdleDrawsNothing)
{
    const struct { const char* style; bool on; bool drawn; } cases[] = {
        { "", false, false },
        { "", true, true },
        { VorlinStyle::envelopeTab, false, true },
        { VorlinStyle::limiterButton, true, true },
        { VorlinStyle::lfoSegment, false, true },
    };
    for (const auto& c : cases)
    {
        VorlinLookAndFeel lookAndFeel;
        lookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff303030));
        lookAndFeel.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff00c0c0));
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setComponentID (c.style);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setBounds (0, 0, 60, 20);
        const auto image = snapshot (button);
        int opaque = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x)
                opaque += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        if (c.drawn)
            EXPECT_GT (opaque, 600) << c.style << (c.on ? " on" : " off");
        else
            EXPECT_EQ (opaque, 0) << c.style << (c.on ? " on" : " off");
        button.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeelButton, ToggleVariantBrightensWhenHoveredMoreWhenPressed)
{
    const juce::Colour base (0xff303030);
    const struct { bool highlighted, down; float brightness; } cases[] = {
        { true, false, 1.07f }, { false, true, 1.13f }, { true, true, 1.13f },
    };
    for (const auto& c : cases)
    {
        VorlinLookAndFeel lookAndFeel;
        juce::TextButton button;
        button.setBounds (0, 0, 60, 20);
        juce::Image image (juce::Image::ARGB, 60, 20, true);
        {
            juce::Graphics g (image);
            lookAndFeel.drawButtonBackground (g, button, base, c.highlighted, c.down);
        }
        EXPECT_NEAR (image.getPixelAt (30, 10).getBrightness(), base.getBrightness() * c.brightness, 0.005f);
    }
}

//==============================================================================
TEST (DisplayGlow, TwoFaintStrokesInsideTheClipFainterOnLightThemes)
{
    const struct { juce::uint32 background; bool light; } cases[] = {
        { 0xff000000, false }, { 0xff142127, false }, { 0xffc5d1d1, true }, { 0xffffffff, true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (VorlinDisplayGlow::isLight (juce::Colour (c.background)), c.light) << std::hex << c.background;

        VorlinLookAndFeel lookAndFeel;
        lookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colour (c.background));
        juce::Component display;
        display.setLookAndFeel (&lookAndFeel);

        juce::Image image (juce::Image::ARGB, 100, 40, true);
        {
            juce::Graphics g (image);
            juce::Path trace;
            trace.startNewSubPath (-20.0f, 20.0f);
            trace.lineTo (120.0f, 20.0f);
            // Widths 1 + 10 and 1 + 4.5: half-widths 5.5 and 2.75.
            VorlinDisplayGlow::drawTraceGlow (g, trace, { 10.4f, 0.0f, 80.2f, 40.0f }, juce::Colours::red, 1.0f, display, 1.0f);
        }
        const float wide = c.light ? 0.0275f : 0.05f, narrow = c.light ? 0.06325f : 0.115f;
        EXPECT_NEAR (image.getPixelAt (50, 20).getFloatAlpha(), 1.0f - (1.0f - wide) * (1.0f - narrow), 0.006f);
        EXPECT_NEAR (image.getPixelAt (50, 24).getFloatAlpha(), wide, 0.006f);
        EXPECT_EQ (image.getPixelAt (50, 27).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (9, 20).getAlpha(), 0) << "clipped";
        EXPECT_EQ (image.getPixelAt (90, 20).getAlpha(), 0) << "clipped at the rounded edge";
        EXPECT_GT (image.getPixelAt (89, 20).getAlpha(), 0);
        display.setLookAndFeel (nullptr);
    }
}
} // namespace

namespace
{
TEST (SkinColours, PaletteColoursWithTheEditorsFallbacks)
{
    const struct { const char* theme; juce::uint32 active, control, track, onText; } cases[] = {
        // An empty palette: every colour from its fallback.
        { nullptr, 0xff3ad4ce, 0xff142127, 0xff284047, 0xf210151a },
        { "Studio Light", 0xff007c9e, 0xffc5d1d1, 0xff7c989b, 0xf2cfd8d8 },
    };
    for (const auto& c : cases)
    {
        VorlinSkin skin;
        if (c.theme != nullptr)
            skin.palette = VorlinSkin::paletteForTheme (c.theme);
        VorlinLookAndFeel lookAndFeel;
        applySkinPalette (lookAndFeel, skin);

        EXPECT_TRUE (lookAndFeel.flatStyle);
        EXPECT_EQ (lookAndFeel.knobColour, juce::Colour (c.control).interpolatedWith (juce::Colour (c.track), 0.18f));
        EXPECT_EQ (lookAndFeel.findColour (juce::Slider::rotarySliderFillColourId).getARGB(), c.active);
        EXPECT_EQ (lookAndFeel.findColour (juce::Slider::rotarySliderOutlineColourId).getARGB(), c.track);
        EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::backgroundColourId).getARGB(), c.control);
        EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::textColourOnId).getARGB(), c.onText) << "background at alpha 0.95";
    }
}
} // namespace
