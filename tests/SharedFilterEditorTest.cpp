// The output filters' editor: the measured response against an independent
// run of the filter's equations (sample counts, reference level, dB scale,
// frequency range, clamps), the panel's layout and controls, and its
// cache: measured once per change of settings, plot size or host rate.

#include "PanelFixture.h"

#include "editor/FilterResponse.h"
#include "editor/RepaintProbe.h"
#include "editor/SharedFilterEditor.h"
#include "editor/VorlinStyles.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The two-pass clamped filter and the measurement, written out from their
// equations rather than through the engine's filter.
float clampState (float v) { return std::isfinite (v) ? std::min (std::max (v, -32.0f), 32.0f) : 0.0f; }

double referenceGain (float cutoff, float resonance, int type, double rate, double hz)
{
    const double fs = rate > 1000.0 ? rate : 1000.0;
    const float fc = std::min (std::max (cutoff, 20.0f), (float) (0.45 * fs));
    const float q = std::max (resonance, 0.5f);
    float f2 = 2.0f * std::sin ((float) pi * fc / (2.0f * (float) fs));
    float qmax;
    if (f2 > 1.95f)
    {
        f2 = 1.95f;
        qmax = 0.05064094f;
    }
    else
    {
        qmax = 2.0f / f2 - f2 / 2.0f;
        if (qmax >= 2.0f)
            qmax = 2.0f;
    }
    const float damping = std::max (std::min (qmax, 1.0f / q), 0.00005f);

    // Settling: six decay times of the resonance, 256 to 8192 samples. The
    // window: whole cycles, at least 512 samples.
    const int settle = (int) std::min (std::max (std::ceil (6.0 * q / (pi * fc) * fs), 256.0), 8192.0);
    const double period = fs / hz;
    const int window = (int) std::lround (std::ceil (512.0 / period) * period);
    float low = 0.0f, band = 0.0f;
    double sum = 0.0;
    for (int j = 0; j < settle + window; ++j)
    {
        const float x = (float) (0.2 * std::sin (2.0 * pi * hz * j / fs));
        low = clampState (low + f2 * band);
        float high = x - damping * band - low;
        band = clampState (band + f2 * high);
        low = clampState (low + f2 * band);
        float notch = x - damping * band;
        high = notch - low;
        band = clampState (band + f2 * high);
        high = clampState (high);
        notch = clampState (notch);
        const float outputs[] = { low, band, high, notch, low - high };
        const float y = outputs[std::min (std::max (type, 0), 4)];
        if (j >= settle)
            sum += (double) y * y;
    }
    return std::sqrt (sum / window) / 0.14142136;
}

double db (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

TEST (FilterResponse, FrequencyRangeReachesMinOfTheLimitAnd18k)
{
    const struct { double rate, top; } cases[] = {
        { 44100.0, 18000.0 }, { 48000.0, 18000.0 }, { 96000.0, 18000.0 },
        { 32000.0, 14400.0 }, { 22050.0, 9922.5 }, { 8000.0, 3600.0 },
        // 1000 Hz and below (a host that never set one) count as 1000.
        { 1000.0, 450.0 }, { 500.0, 450.0 }, { 0.0, 450.0 },
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (FilterResponse::topFrequency (c.rate), c.top, 1e-9) << c.rate;
        EXPECT_NEAR (FilterResponse::columnFrequency (0, 218, c.top), 20.0, 1e-9);
        EXPECT_NEAR (FilterResponse::columnFrequency (217, 218, c.top), c.top, 1e-6 * c.top);
        // Log spaced: the middle column of an odd count is the geometric mean.
        EXPECT_NEAR (FilterResponse::columnFrequency (100, 201, c.top), std::sqrt (20.0 * c.top), 1e-6 * c.top);
    }
    // One column sits at 20 Hz rather than dividing by zero.
    EXPECT_DOUBLE_EQ (FilterResponse::columnFrequency (0, 1, 18000.0), 20.0);
}

TEST (FilterResponse, DecibelScaleFrom48BelowTo18Above)
{
    const struct { double gain; float fraction; } cases[] = {
        { 1.0, 48.0f / 66.0f },                      // 0 dB
        { std::pow (10.0, -48.0 / 20.0), 0.0f },     // the floor
        { std::pow (10.0, -60.0 / 20.0), 0.0f },     // below it
        { std::pow (10.0, 18.0 / 20.0), 1.0f },      // the top
        { 100.0, 1.0f },                             // above it
        { std::pow (10.0, -15.0 / 20.0), 33.0f / 66.0f },
        { 0.0001, 0.0f }, { 0.0, 0.0f }, { -1.0, 0.0f }, { std::nan (""), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (FilterResponse::heightFraction (c.gain), c.fraction, 1e-5) << c.gain;
}

TEST (FilterResponse, MeasuresWhatTheFilterEquationsGive)
{
    // Every type, rates with and without the 18 kHz limit, a slow rate,
    // cutoffs past 0.45 fs, resonances under 0.5. A wrong settle or window
    // length, or reference level, moves the lowest columns by decibels.
    const struct { float cutoff, resonance; int type; double rate; } cases[] = {
        { 1000.0f, 1.0f, 0, 44100.0 }, { 1000.0f, 8.0f, 1, 44100.0 }, { 250.0f, 2.0f, 2, 48000.0 },
        { 4000.0f, 1.0f, 3, 96000.0 }, { 700.0f, 4.0f, 4, 44100.0 },  { 18000.0f, 20.0f, 0, 32000.0 },
        { 90.0f, 0.2f, 1, 22050.0 },   { 300.0f, 3.0f, 4, 800.0 },    { 5000.0f, 1.0f, 9, 44100.0 },
        // Damping at its floor: the states run into their clamps at +-32
        // (unclamped the band output would ring up to 0.2 / 0.00005).
        { 1000.0f, 1.0e5f, 1, 44100.0 }, { 1000.0f, 1.0e5f, 4, 44100.0 }, { 6000.0f, 1.0e6f, 0, 48000.0 },
    };
    for (const auto& c : cases)
    {
        const FilterResponse::Settings s { c.cutoff, c.resonance, c.type, c.rate };
        const int n = 40;
        const auto heights = FilterResponse::columnHeights (s, n);
        ASSERT_EQ ((int) heights.size(), n);
        const double top = FilterResponse::topFrequency (c.rate);
        for (int i = 0; i < n; ++i)
        {
            const double hz = FilterResponse::columnFrequency (i, n, top);
            const double expected = referenceGain (c.cutoff, c.resonance, c.type, c.rate, hz);
            EXPECT_NEAR (FilterResponse::gainAt (s, hz), expected, 2e-4 * expected + 1e-7)
                << "cutoff " << c.cutoff << " type " << c.type << " rate " << c.rate << " at " << hz << " Hz";
            EXPECT_NEAR (heights[(size_t) i], FilterResponse::heightFraction (expected), 2e-4);
        }
    }
}

// A band-pass low down (178 Hz) was drawn lumpy: the lowest columns took
// the RMS of part of a cycle, and a resonant filter had not stopped ringing
// when the window opened, so neighbouring columns jittered by tenths of a
// decibel. A smooth curve's bend changes slowly from column to column: its
// third differences in dB stay small (a resonance allows more).
TEST (FilterResponse, CurvesAreSmooth)
{
    const struct { float cutoff, resonance; int type; double rate; } cases[] = {
        { 178.0f, 1.0f, 1, 44100.0 }, { 178.0f, 0.7f, 1, 48000.0 }, { 178.0f, 4.0f, 1, 44100.0 },
        { 300.0f, 1.0f, 2, 96000.0 }, { 120.0f, 1.0f, 3, 48000.0 },
    };
    constexpr int n = 250;   // a plot's width in pixels
    for (const auto& c : cases)
    {
        const FilterResponse::Settings s { c.cutoff, c.resonance, c.type, c.rate };
        const double top = FilterResponse::topFrequency (c.rate);
        std::vector<double> curve;
        for (int i = 0; i < n; ++i)
            curve.push_back (db (FilterResponse::gainAt (s, FilterResponse::columnFrequency (i, n, top))));

        // Lumpy curves reached 0.46 to 0.51 dB here; the notch itself falls
        // away steeply and is left out.
        const double allowed = 0.05 * std::max (1.0f, c.resonance);
        for (int i = 1; i + 2 < n; ++i)
        {
            if (c.type == 3 && std::abs (std::log (FilterResponse::columnFrequency (i, n, top) / c.cutoff)) < 0.25)
                continue;
            const double change = curve[(size_t) i + 2] - 3.0 * curve[(size_t) i + 1] + 3.0 * curve[(size_t) i] - curve[(size_t) i - 1];
            EXPECT_LT (std::abs (change), allowed) << "cutoff " << c.cutoff << " Q " << c.resonance << " type " << c.type
                                                  << " at " << FilterResponse::columnFrequency (i, n, top) << " Hz";
        }
    }
}

TEST (FilterResponse, ShapesOfTheTypes)
{
    const auto gainDb = [] (int type, float q, double hz)
    { return db (FilterResponse::gainAt ({ 1000.0f, q, type, 48000.0 }, hz)); };

    // A 20 Hz column holds a fraction of a cycle; from 100 Hz on the window
    // sees whole ones.
    EXPECT_NEAR (gainDb (0, 1.0f, 100.0), 0.0, 0.5);                  // low-pass passes
    EXPECT_LT (gainDb (0, 1.0f, 10000.0), -35.0);                      // 12 dB per octave
    EXPECT_LT (gainDb (2, 1.0f, 100.0), -35.0);                        // high-pass
    EXPECT_NEAR (gainDb (2, 1.0f, 10000.0), 0.0, 0.5);
    EXPECT_NEAR (gainDb (1, 1.0f, 1000.0), 0.0, 0.5);                  // band-pass at the cutoff
    EXPECT_LT (gainDb (3, 1.0f, 1000.0), -20.0);                       // the notch dips at the cutoff
    EXPECT_NEAR (gainDb (3, 1.0f, 100.0), 0.0, 0.5);
    // Peak is low minus high: 0 dB far away, 2Q at the cutoff.
    EXPECT_NEAR (gainDb (4, 2.0f, 100.0), 0.0, 0.5);
    EXPECT_NEAR (gainDb (4, 2.0f, 1000.0), db (4.0), 1.0);
    EXPECT_NEAR (gainDb (4, 2.0f, 10000.0), 0.0, 0.5);
}

TEST (FilterResponse, ClampsDrawAtTheirLimits)
{
    const int n = 64;
    const struct { FilterResponse::Settings given, drawnAs; const char* what; } cases[] = {
        { { 18000.0f, 2.0f, 0, 32000.0 }, { 14400.0f, 2.0f, 0, 32000.0 }, "cutoff above 0.45 fs" },
        { { 15000.0f, 2.0f, 2, 22050.0 }, { 9922.5f, 2.0f, 2, 22050.0 }, "cutoff above 0.45 fs" },
        { { 5.0f, 1.0f, 0, 44100.0 }, { 20.0f, 1.0f, 0, 44100.0 }, "cutoff below 20 Hz" },
        { { 1000.0f, 0.2f, 1, 44100.0 }, { 1000.0f, 0.5f, 1, 44100.0 }, "resonance below 0.5" },
        { { 1000.0f, 0.0f, 3, 44100.0 }, { 1000.0f, 0.5f, 3, 44100.0 }, "resonance 0" },
        { { 1000.0f, 1.0f, 7, 44100.0 }, { 1000.0f, 1.0f, 4, 44100.0 }, "types above 4 are peak" },
        { { 1000.0f, 1.0f, 0, 400.0 }, { 1000.0f, 1.0f, 0, 1000.0 }, "rates below 1000 Hz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FilterResponse::columnHeights (c.given, n), FilterResponse::columnHeights (c.drawnAs, n)) << c.what;

    // Below 2 columns there are still two.
    EXPECT_EQ (FilterResponse::columnHeights ({}, 0).size(), 2u);
    EXPECT_EQ (FilterResponse::columnHeights ({}, 1).size(), 2u);
}

//==============================================================================
using SharedFilterEditorTest = PanelFixture;

TEST_F (SharedFilterEditorTest, LayoutFromTheFallbacks)
{
    struct Expected
    {
        juce::Rectangle<int> topology, type, cutoff, resonance, pan;
        juce::Rectangle<float> plot;
    };
    const struct { int index, width, height; Expected e; } cases[] = {
        // The default skin's modules, inset by 4.
        { 0, 232, 160, { { 178, 6, 48, 20 }, { 116, 6, 62, 20 }, { 6, 94, 73, 60 }, { 79, 94, 73, 60 }, { 152, 94, 74, 60 }, { 7, 29, 218, 62 } } },
        // The second filter has no topology: its type sits at the right edge.
        { 1, 232, 160, { {}, { 164, 6, 62, 20 }, { 6, 94, 73, 60 }, { 79, 94, 73, 60 }, { 152, 94, 74, 60 }, { 7, 29, 218, 62 } } },
        // Short: the knob row shrinks, the plot takes the panel's height.
        { 0, 100, 40, { { 46, 6, 48, 20 }, { 6, 6, 40, 20 }, { 6, 26, 29, 8 }, { 35, 26, 29, 8 }, { 64, 26, 30, 8 }, { 7, 29, 86, 40 } } },
        // Nothing left: every rectangle empty, none negative.
        { 0, 8, 8, { { 6, 6, 0, 0 }, { 6, 6, 0, 0 }, { 6, 6, 0, 0 }, { 6, 6, 0, 0 }, { 6, 6, 0, 0 }, { 7, 29, 0, 8 } } },
    };
    for (const auto& c : cases)
    {
        SharedFilterEditor panel (context, c.index);
        place (panel, c.width, c.height);
        const auto where = "filter " + std::to_string (c.index) + " at " + std::to_string (c.width) + "x" + std::to_string (c.height);
        if (c.index == 0)
        {
            ASSERT_NE (panel.getTopologySelector(), nullptr);
            EXPECT_EQ (panel.getTopologySelector()->getBounds(), c.e.topology) << where;
        }
        else
        {
            EXPECT_EQ (panel.getTopologySelector(), nullptr) << where;
        }
        EXPECT_EQ (panel.getTypeSelector().getBounds(), c.e.type) << where;
        EXPECT_EQ (panel.getCutoffKnob().getBounds(), c.e.cutoff) << where;
        EXPECT_EQ (panel.getResonanceKnob().getBounds(), c.e.resonance) << where;
        EXPECT_EQ (panel.getPanKnob().getBounds(), c.e.pan) << where;
        EXPECT_EQ (panel.getPlotBounds(), c.e.plot) << where;
    }
}

TEST_F (SharedFilterEditorTest, SkinRectanglesReplaceEachFallback)
{
    const struct { const char* name; juce::Rectangle<int> r; } keys[] = {
        { "type", { 10, 11, 50, 18 } }, { "cutoff", { 20, 100, 40, 40 } }, { "resonance", { 70, 100, 40, 40 } },
        { "pan", { 120, 100, 40, 40 } }, { "response", { 3, 30, 100, 50 } },
    };
    for (const auto& k : keys)
        skin.sections["filter2-control/" + juce::String (k.name)] = { k.r.getX(), k.r.getY(), k.r.getWidth(), k.r.getHeight() };
    skin.sections["filter1-control/topology"] = { 1, 2, 30, 16 };

    SharedFilterEditor second (context, 1), first (context, 0);
    place (second, 232, 160);
    place (first, 232, 160);
    EXPECT_EQ (second.getTypeSelector().getBounds(), keys[0].r);
    EXPECT_EQ (second.getCutoffKnob().getBounds(), keys[1].r);
    EXPECT_EQ (second.getResonanceKnob().getBounds(), keys[2].r);
    EXPECT_EQ (second.getPanKnob().getBounds(), keys[3].r);
    EXPECT_EQ (second.getPlotBounds(), keys[4].r.toFloat());
    // Keys name their filter: the first keeps its own fallbacks but for topology.
    EXPECT_EQ (first.getTopologySelector()->getBounds(), juce::Rectangle<int> (1, 2, 30, 16));
    EXPECT_EQ (first.getTypeSelector().getBounds(), juce::Rectangle<int> (116, 6, 62, 20));
}

TEST_F (SharedFilterEditorTest, ControlsShowAndEditTheirParameters)
{
    SharedFilterEditor panel (context, 0);
    place (panel, 232, 160);
    constexpr float pi = juce::MathConstants<float>::pi;

    const struct { juce::Slider* knob; const char* id; int textBoxWidth; const char* style; } knobs[] = {
        { &panel.getCutoffKnob(), "sharedFilter1_cutoff", 74, "" },
        { &panel.getResonanceKnob(), "sharedFilter1_resonance", 55, "" },
        { &panel.getPanKnob(), "sharedFilter1_pan", 55, VorlinStyle::bipolarRotary },
    };
    for (const auto& k : knobs)
    {
        EXPECT_EQ (k.knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag) << k.id;
        EXPECT_EQ (k.knob->getTextBoxPosition(), juce::Slider::TextBoxBelow) << k.id;
        EXPECT_TRUE (k.knob->isTextBoxEditable() == false) << k.id;
        EXPECT_EQ (k.knob->getTextBoxWidth(), k.textBoxWidth) << k.id;
        EXPECT_EQ (k.knob->getTextBoxHeight(), 14) << k.id;
        EXPECT_EQ (k.knob->getComponentID(), juce::String (k.style)) << k.id;
        EXPECT_FLOAT_EQ (k.knob->getRotaryParameters().startAngleRadians, 1.2f * pi);
        EXPECT_FLOAT_EQ (k.knob->getRotaryParameters().endAngleRadians, 2.8f * pi);
        EXPECT_TRUE (k.knob->findColour (juce::Slider::textBoxBackgroundColourId).isTransparent());
        EXPECT_TRUE (k.knob->findColour (juce::Slider::textBoxOutlineColourId).isTransparent());
    }

    // The parameter's own text: the cutoff in Hz or kHz.
    EXPECT_EQ (panel.getCutoffKnob().getTextFromValue (4000.0), "4.00 kHz");
    EXPECT_EQ (panel.getCutoffKnob().getTextFromValue (440.0), "440.0 Hz");

    auto& type = panel.getTypeSelector();
    EXPECT_EQ (type.getComponentID(), VorlinStyle::compactSelector);
    const char* typeTexts[] = { "LP", "BP", "HP", "Notch", "Peak" };
    ASSERT_EQ (type.getNumItems(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (type.getItemText (i), typeTexts[i]);
        EXPECT_EQ (type.getItemId (i), i + 1);
    }
    auto* topology = panel.getTopologySelector();
    ASSERT_NE (topology, nullptr);
    EXPECT_EQ (topology->getComponentID(), VorlinStyle::compactSelector);
    EXPECT_EQ (topology->getItemText (0), "PAR");
    EXPECT_EQ (topology->getItemText (1), "SER");
    EXPECT_EQ (topology->getTooltip(), "Shared filter topology: parallel or Filter 1 into Filter 2");

    // Edits reach the parameters; automation reaches the controls on a poll.
    type.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (plain ("sharedFilter1_type"), 2.0f);
    topology->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (plain ("sharedFilterTopology"), 1.0f);
    panel.getResonanceKnob().setValue (6.5, juce::sendNotificationSync);
    EXPECT_NEAR (plain ("sharedFilter1_resonance"), 6.5f, 1e-4f);

    hostSets ("sharedFilter1_cutoff", 1234.0f);
    hostSets ("sharedFilter1_type", 4.0f);
    context.bindings.poll();
    EXPECT_NEAR (panel.getCutoffKnob().getValue(), 1234.0, 0.02);
    EXPECT_EQ (type.getSelectedId(), 5);

    // A double-click goes back to the default.
    EXPECT_TRUE (panel.getCutoffKnob().isDoubleClickReturnEnabled());
    EXPECT_NEAR (panel.getCutoffKnob().getDoubleClickReturnValue(), 4000.0, 0.01);
}

TEST_F (SharedFilterEditorTest, PathRunsThroughTheMeasuredColumns)
{
    hostSets ("sharedFilter2_cutoff", 2500.0f);
    hostSets ("sharedFilter2_resonance", 5.0f);
    hostSets ("sharedFilter2_type", 1.0f);
    SharedFilterEditor panel (context, 1);
    place (panel, 232, 160);
    panel.updateResponse();

    const auto plot = panel.getPlotBounds();
    const auto heights = FilterResponse::columnHeights ({ 2500.0f, 5.0f, 1, 44100.0 }, 218);
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (panel.getResponsePath()); it.next();)
    {
        EXPECT_TRUE (it.elementType == (points.empty() ? juce::Path::Iterator::startNewSubPath : juce::Path::Iterator::lineTo));
        points.push_back ({ it.x1, it.y1 });
    }
    ASSERT_EQ (points.size(), heights.size());
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_FLOAT_EQ (points[i].x, plot.getX() + (float) i);
        EXPECT_NEAR (points[i].y, plot.getBottom() - heights[i] * plot.getHeight(), 1e-4f);
    }
}

TEST_F (SharedFilterEditorTest, MeasuresOncePerChangeAndAfterTheHostChangesRate)
{
    SharedFilterEditor panel (context, 0);
    place (panel, 232, 160);
    const auto probe = RepaintProbe::attach (panel);

    panel.updateResponse();
    ASSERT_EQ (panel.responseComputations(), 1);
    const auto at44k = panel.getResponsePath();

    // Nothing moved: no repaint, and a repaint for another reason reuses it.
    panel.refresh();
    EXPECT_EQ (probe->requests, 0);
    (void) snapshot (panel);
    EXPECT_EQ (panel.responseComputations(), 1);

    // The host changes its rate and nothing else: the curve must follow.
    processor.setRateAndBufferSizeDetails (32000.0, 512);
    panel.refresh();
    EXPECT_EQ (probe->requests, 1);
    panel.updateResponse();
    EXPECT_EQ (panel.responseComputations(), 2);
    EXPECT_EQ (panel.currentSettings().sampleRate, 32000.0);
    EXPECT_NE (panel.getResponsePath(), at44k);

    SharedFilterEditor fresh (context, 0);
    place (fresh, 232, 160);
    fresh.updateResponse();
    EXPECT_EQ (panel.getResponsePath(), fresh.getResponsePath());

    // Each of cutoff, resonance, type and the plot size measures again;
    // the pan and the topology do not.
    const std::function<void()> changes[] = {
        [&] { hostSets ("sharedFilter1_cutoff", 900.0f); },
        [&] { hostSets ("sharedFilter1_resonance", 3.0f); },
        [&] { hostSets ("sharedFilter1_type", 3.0f); },
        [&] { panel.setSize (200, 160); },
        [&] { panel.setSize (200, 50); },
    };
    int expected = 2;
    for (const auto& change : changes)
    {
        change();
        panel.updateResponse();
        EXPECT_EQ (panel.responseComputations(), ++expected);
    }
    hostSets ("sharedFilter1_pan", 0.5f);
    hostSets ("sharedFilterTopology", 1.0f);
    const long before = probe->requests;
    panel.refresh();
    EXPECT_EQ (probe->requests, before);
    panel.updateResponse();
    EXPECT_EQ (panel.responseComputations(), expected);
}

TEST_F (SharedFilterEditorTest, KnobAndTypeEditsRepaintThePlotAtOnce)
{
    SharedFilterEditor panel (context, 0);
    place (panel, 232, 160);
    panel.updateResponse();
    const auto probe = RepaintProbe::attach (panel);

    panel.getCutoffKnob().setValue (800.0, juce::sendNotificationSync);
    EXPECT_GE (probe->requests, 1);
    const long afterCutoff = probe->requests;
    panel.getTypeSelector().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_GT (probe->requests, afterCutoff);
    panel.updateResponse();
    EXPECT_EQ (panel.currentSettings().type, 1);
    EXPECT_EQ (panel.currentSettings().cutoff, panel.getCutoffKnob().getValue());
}

TEST_F (SharedFilterEditorTest, DrawsTitleCaptionsAndTrace)
{
    hostSets ("sharedFilter1_cutoff", 1000.0f);
    SharedFilterEditor panel (context, 0);
    place (panel, 232, 160);
    const auto image = snapshot (panel);
    const auto plot = panel.getPlotBounds();

    // The plot's own background where the trace is not.
    const auto corner = image.getPixelAt ((int) plot.getRight() - 6, (int) plot.getY() + 4);
    EXPECT_EQ (corner.getRed(), 0x0d);
    EXPECT_EQ (corner.getGreen(), 0x24);
    EXPECT_EQ (corner.getBlue(), 0x21);

    // The trace where the measurement puts it (about 200 Hz, near 0 dB).
    const int column = 74;
    const auto heights = FilterResponse::columnHeights (panel.currentSettings(), (int) plot.getWidth());
    const int x = (int) plot.getX() + column;
    const int y = (int) std::round (plot.getBottom() - heights[(size_t) column] * plot.getHeight());
    EXPECT_NEAR (heights[(size_t) column], 48.0f / 66.0f, 0.01f);
    int brightest = 0;
    for (int dy = -2; dy <= 2; ++dy)
        brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y + dy).getBlue());
    EXPECT_GT (brightest, 0xb0);

    // Captions above each knob and the title are drawn: text pixels there.
    const auto hasInk = [&image] (juce::Rectangle<int> r)
    {
        for (int py = r.getY(); py < r.getBottom(); ++py)
            for (int px = r.getX(); px < r.getRight(); ++px)
                if (image.getPixelAt (px, py).getAlpha() > 0 && image.getPixelAt (px, py).getBrightness() > 0.5f)
                    return true;
        return false;
    };
    EXPECT_TRUE (hasInk ({ 7, 4, 80, 16 }));
    for (auto* knob : { &panel.getCutoffKnob(), &panel.getResonanceKnob(), &panel.getPanKnob() })
        EXPECT_TRUE (hasInk ({ knob->getX(), knob->getY() - 12, knob->getWidth(), 10 }));
}

TEST_F (SharedFilterEditorTest, CaptionsOverThePlotReadInEveryTheme)
{
    // The plot is dark in every theme and reaches under the captions; a
    // flat curve keeps the trace high above them.
    hostSets ("sharedFilter2_cutoff", 18000.0f);
    for (const char* theme : { SkinThemes::darkNeon, SkinThemes::studioLight, SkinThemes::slateContrast })
    {
        skin.changeTheme (theme);
        applySkinPalette (lookAndFeel, skin);
        SharedFilterEditor panel (context, 1);
        place (panel, 232, 160);
        const auto image = snapshot (panel);
        for (auto* knob : { &panel.getCutoffKnob(), &panel.getResonanceKnob(), &panel.getPanKnob() })
        {
            float brightest = 0.0f;
            for (int y = knob->getY() - 12; y < knob->getY() - 2; ++y)
                for (int x = knob->getX(); x < knob->getRight(); ++x)
                    brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
            EXPECT_GT (brightest, 0.4f) << theme << ": caption over x " << knob->getX();
        }
    }
}
