// The scope and the output meter: the meter's -60..+6 dBFS range and
// colours, the scope's trace, labels and load text, and that both repaint
// only when their picture changes. Snapshots paint into images.

#include "editor/Oscilloscope.h"
#include "editor/OutputMeter.h"
#include "editor/RepaintProbe.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::Image snapshot (juce::Component& c)
{
    c.setVisible (true);
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// The trace's own colour somewhere in rows y - 1 to y + 1 (the glow under
// it stays far below).
bool traceNear (const juce::Image& image, int x, int y)
{
    int blue = 0;
    for (int dy = -1; dy <= 1; ++dy)
        blue = juce::jmax (blue, (int) image.getPixelAt (x, y + dy).getBlue());
    return blue > 0xa0;
}

int maxChannelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

const juce::Colour fullScale (0xebff4500), nearFull (0xebffb65c), normal (0xeb3ad4ce), track (0xe0081619);
} // namespace

TEST (OutputMeter, RangeFromMinus60ToPlus6)
{
    const struct { float level, fraction; } cases[] = {
        { 1.0f, 60.0f / 66.0f },          // full scale
        { 0.001f, 0.0f },                 // -60 dBFS: empty
        { 0.00099f, 0.0f },
        { dbToGain (-30.0f), 30.0f / 66.0f },
        { dbToGain (6.0f), 1.0f },        // +6 dBFS: full
        { 8.0f, 1.0f },
        { 0.0f, 0.0f }, { -0.5f, 0.0f }, { std::nanf (""), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (OutputMeter::barFraction (c.level), c.fraction, 1e-4f) << c.level;

    const struct { float level; juce::Colour colour; } colours[] = {
        { 1.0f, fullScale }, { 1.7f, fullScale }, { 0.999f, nearFull }, { 0.89f, nearFull }, { 0.8899f, normal }, { 0.0f, normal },
    };
    for (const auto& c : colours)
        EXPECT_EQ (OutputMeter::barColour (c.level), c.colour) << c.level;
}

TEST (OutputMeter, BarsAndTheirGeometry)
{
    // 68 wide: bars 66 long, so full scale ends 60 px in.
    OutputMeter meter;
    meter.setSize (68, 20);
    EXPECT_EQ (meter.barArea (0), juce::Rectangle<float> (1.0f, 1.0f, 66.0f, 7.5f));
    EXPECT_EQ (meter.barArea (1), juce::Rectangle<float> (1.0f, 11.5f, 66.0f, 7.5f));

    // Bars are drawn over their track (premultiplied: a few levels of rounding).
    const auto over = [] (juce::Colour bar) { return track.overlaidWith (bar); };
    meter.setLevels (1.0f, 0.0f);
    auto image = snapshot (meter);
    const int leftRow = 4, rightRow = 15;
    EXPECT_LE (maxChannelDifference (image.getPixelAt (40, leftRow), over (fullScale)), 4);
    EXPECT_LE (maxChannelDifference (image.getPixelAt (59, leftRow), over (fullScale)), 4);
    EXPECT_LE (maxChannelDifference (image.getPixelAt (62, leftRow), track), 2);
    EXPECT_LE (maxChannelDifference (image.getPixelAt (20, rightRow), track), 2) << "silence: empty bar";

    meter.setLevels (dbToGain (-27.0f), 0.95f);
    image = snapshot (meter);
    EXPECT_LE (maxChannelDifference (image.getPixelAt (20, leftRow), over (normal)), 4);     // 33/66 of 66
    EXPECT_LE (maxChannelDifference (image.getPixelAt (36, leftRow), track), 2);
    EXPECT_LE (maxChannelDifference (image.getPixelAt (50, rightRow), over (nearFull)), 4);

    // Too low for (H - 5) / 2 > 2: bars 2 high, 5 apart.
    meter.setSize (40, 8);
    EXPECT_EQ (meter.barArea (0), juce::Rectangle<float> (1.0f, 1.0f, 38.0f, 2.0f));
    EXPECT_EQ (meter.barArea (1), juce::Rectangle<float> (1.0f, 6.0f, 38.0f, 2.0f));
    meter.setSize (1, 20);
    EXPECT_EQ (meter.barArea (0).getWidth(), 0.0f);
    (void) snapshot (meter);
}

TEST (OutputMeter, RepaintsOnlyWhenABarChanges)
{
    OutputMeter meter;
    meter.setSize (126, 20);
    meter.setVisible (true);
    const auto probe = RepaintProbe::attach (meter);
    (void) snapshot (meter);   // painted once: silence

    const struct { float left, right; bool repaints; const char* what; } steps[] = {
        { 0.0f, 0.0f, false, "silence again" },
        { 0.0005f, 0.0f, false, "below -60 dBFS shows nothing" },
        { 0.5f, 0.0f, true, "a level" },
        { 0.5f, 0.0f, false, "the same level" },
        { 0.50001f, 0.0f, false, "a change under 1/64 px" },
        { 0.5f, 0.3f, true, "the other bar" },
        { 0.5f, 0.3f, false, "no change" },
        { 1.0f, 0.3f, true, "full scale" },
        { 1.01f, 0.3f, true, "longer" },
        { 8.0f, 0.3f, true, "pinned at +6 dBFS" },
        { 9.0f, 0.3f, false, "still pinned" },
    };
    for (const auto& s : steps)
    {
        const long before = probe->requests;
        meter.setLevels (s.left, s.right);
        EXPECT_EQ (probe->requests > before, s.repaints) << s.what;
        (void) snapshot (meter);   // the window paints what was asked
    }
}

TEST (OutputMeter, SlowDriftAddsUpToARepaint)
{
    OutputMeter meter;
    meter.setSize (126, 20);
    meter.setVisible (true);
    meter.setLevels (0.5f, 0.5f);
    (void) snapshot (meter);
    const auto probe = RepaintProbe::attach (meter);
    float level = 0.5f;
    int repaints = 0;
    // 1.6e-4 px a tick: 1/64 px after about 100 ticks.
    for (int i = 0; i < 50; ++i)
    {
        level *= 0.99999f;
        const long before = probe->requests;
        meter.setLevels (level, 0.5f);
        repaints += probe->requests > before ? 1 : 0;
    }
    EXPECT_EQ (repaints, 0);
    for (int i = 0; i < 2000 && repaints == 0; ++i)
    {
        level *= 0.99999f;
        const long before = probe->requests;
        meter.setLevels (level, 0.5f);
        repaints += probe->requests > before ? 1 : 0;
    }
    EXPECT_EQ (repaints, 1) << "the drift became visible and was drawn";
}

//==============================================================================
TEST (Oscilloscope, LoadText)
{
    const struct { float load; const char* text; } cases[] = {
        { 12.345f, "CPU 12.3%" }, { 0.0f, "CPU 0.0%" }, { 99.96f, "CPU 100.0%" }, { 5.04f, "CPU 5.0%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Oscilloscope::loadText (c.load), c.text);
}

TEST (Oscilloscope, SilenceDrawsAFlatTraceOnTheCentreLine)
{
    Oscilloscope scope;
    scope.setSize (168, 112);
    scope.setData (std::vector<float> (512, 0.0f), 1.0f);
    const auto image = snapshot (scope);
    // Plot 152 x 84 from (8, 14): centre at y 56.
    EXPECT_EQ (scope.getPlotArea(), juce::Rectangle<float> (8.0f, 14.0f, 152.0f, 84.0f));
    for (const int x : { 20, 60, 150 })   // clear of the grid lines at 46, 84, 122
    {
        EXPECT_TRUE (traceNear (image, x, 56)) << x;
        EXPECT_LE (maxChannelDifference (image.getPixelAt (x, 40), juce::Colour (0xff142127)), 3) << x;
        EXPECT_LE (maxChannelDifference (image.getPixelAt (x, 75), juce::Colour (0xff142127)), 3) << x;
    }
}

TEST (Oscilloscope, FullScaleReaches45PercentOfThePlot)
{
    Oscilloscope scope;
    scope.setSize (168, 112);
    // First half at +1, second half at -1: flat runs at 56 -/+ 37.8.
    std::vector<float> samples (512, 1.0f);
    std::fill (samples.begin() + 256, samples.end(), -1.0f);
    scope.setData (samples, 0.0f);
    const auto image = snapshot (scope);
    EXPECT_TRUE (traceNear (image, 40, 18));    // 56 - 37.8
    EXPECT_TRUE (traceNear (image, 130, 94));   // 56 + 37.8
    EXPECT_FALSE (traceNear (image, 40, 56));
    EXPECT_FALSE (traceNear (image, 40, 22));
}

TEST (Oscilloscope, TooSmallForAPlotStillShowsItsLabels)
{
    const struct { int width, height; } sizes[] = { { 15, 60 }, { 168, 27 }, { 40, 20 } };
    for (const auto& s : sizes)
    {
        Oscilloscope scope;
        scope.setSize (s.width, s.height);
        std::vector<float> samples (512);
        for (size_t j = 0; j < samples.size(); ++j)
            samples[j] = std::sin ((float) j * 0.1f);
        scope.setData (samples, 3.0f);
        const auto image = snapshot (scope);
        int bright = 0, traceColoured = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                bright += p.getBrightness() > 0.45f && p.getSaturation() < 0.3f ? 1 : 0;
                traceColoured += p.getBlue() > 0x90 && p.getRed() < 0x60 ? 1 : 0;
            }
        EXPECT_GT (bright, 0) << s.width << "x" << s.height << ": labels";
        EXPECT_EQ (traceColoured, 0) << s.width << "x" << s.height << ": no trace";
    }
}

TEST (Oscilloscope, RepaintsTheTraceOrTheLoadOnlyWhenTheyChange)
{
    Oscilloscope scope;
    scope.setSize (168, 112);
    scope.setVisible (true);
    const auto probe = RepaintProbe::attach (scope);
    const std::vector<float> silence (512, 0.0f);
    std::vector<float> tone (512);
    for (size_t j = 0; j < tone.size(); ++j)
        tone[j] = 0.5f * std::sin ((float) j * 0.2f);
    auto nearlyTone = tone;
    nearlyTone[100] += 1e-6f;   // 4e-5 px

    scope.setData (silence, 0.0f);
    (void) snapshot (scope);
    const struct { const std::vector<float>* samples; float load; bool repaints; const char* what; } steps[] = {
        { &silence, 0.0f, false, "silence again" },
        { &silence, 0.04f, false, "a load that reads the same" },
        { &silence, 0.06f, true, "a load that reads 0.1" },
        { &tone, 0.06f, true, "a tone" },
        { &tone, 0.06f, false, "the same tone" },
        { &nearlyTone, 0.06f, false, "a change no pixel shows" },
    };
    for (const auto& s : steps)
    {
        const long before = probe->requests;
        scope.setData (*s.samples, s.load);
        EXPECT_EQ (probe->requests > before, s.repaints) << s.what;
        (void) snapshot (scope);
    }
}
