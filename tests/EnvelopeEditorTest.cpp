// The envelope editor: the logarithmic time axis, the plot and tab layout,
// picking points and curve handles, what a drag writes (times kept inside
// 10 s, levels, curve limits, one host gesture per write, nothing that is
// not a number), and the play head of a sounding voice.

#include "EditorFixture.h"
#include "MessagePump.h"
#include "MouseGestures.h"

#include "editor/EnvelopeGeometry.h"

#include <cmath>
#include <limits>

namespace Geo = EnvelopeGeometry;

//==============================================================================
// Geometry alone

TEST (EnvelopeGeometry, TimeAxisIsLogarithmicUpToTenSeconds)
{
    // Same rectangle the panel reports as its plot at the default size, so these x values are the
    // live editor's.
    const juce::Rectangle<float> plot (4.0f, 39.0f, 474.0f, 144.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The fraction is ln (1 + 1.5 t) / ln 16. For example, 2 s gives ln 4 / ln 16 = 0.5, so x = 4
    // + 237 = 241. Negative and NaN times go to the left edge, and anything past 10 s goes to the
    // right edge.
    const struct { float seconds, fraction; } cases[] = {
        { 0.0f, 0.0f },
        { -1.0f, 0.0f },
        { nan, 0.0f },
        { 0.1f, 0.0504085f },   // ln 1.15 / ln 16
        { 1.0f, 0.3304820f },   // ln 2.5 / ln 16
        { 2.0f, 0.5000000f },   // ln 4 / ln 16
        { 5.0f, 0.7718657f },   // ln 8.5 / ln 16
        { 10.0f, 1.0f },
        { 25.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        // The expected x is the plot's left plus its width times the fraction. The time is
        // streamed so that a failure names its case.
        EXPECT_NEAR (Geo::timeToX (plot, c.seconds), 4.0f + 474.0f * c.fraction, 1e-3f) << c.seconds;
        // Only times inside 0..10 s can survive the round trip, because clamped inputs cannot. The
        // tolerance grows with the time because the log axis squeezes the far end into fewer
        // pixels.
        if (c.seconds >= 0.0f && c.seconds <= 10.0f)
            EXPECT_NEAR (Geo::xToTime (plot, Geo::timeToX (plot, c.seconds)), c.seconds, 1e-4f + 1e-4f * c.seconds) << c.seconds;
    }
    // Pixels left of the plot read as 0 s and pixels past its right edge (600 > 478) read as 10 s.
    // NaN also reads as 0 s.
    EXPECT_EQ (Geo::xToTime (plot, 0.0f), 0.0f);
    EXPECT_EQ (Geo::xToTime (plot, 600.0f), 10.0f);
    EXPECT_EQ (Geo::xToTime (plot, nan), 0.0f);

    // One pixel wide or less: the offset itself is the fraction.
    const juce::Rectangle<float> thin (4.0f, 39.0f, 1.0f, 144.0f);
    // An offset of 0.5 is used as the fraction, so t = (16^0.5 − 1) / 1.5 = (4 − 1) / 1.5 = 2 s.
    EXPECT_NEAR (Geo::xToTime (thin, 4.5f), (std::exp (0.5f * Geo::ln16) - 1.0f) / 1.5f, 1e-5f);
    // An offset of 2 is clamped to the fraction 1, which is 10 s.
    EXPECT_EQ (Geo::xToTime (thin, 6.0f), 10.0f);
}

TEST (EnvelopeGeometry, PointsHandlesAndCurvesFollowTheStageShape)
{
    // With a height of 100, a level maps to y = 100 × (1 − level), so level 0.5 sits at y 50.
    const juce::Rectangle<float> plot (0.0f, 0.0f, 400.0f, 100.0f);
    // End times add up: 0.5, 1.0, 2.0, … so point 2 sits at 2 s.
    const Geo::Stages times { 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f };
    const Geo::Stages levels { 1.0f, 0.5f, 0.5f, 0.2f, 0.2f, 0.2f, 0.8f, 0.6f };
    Geo::Stages curves {};
    curves[1] = 1.0f;
    curves[3] = -1.0f;

    const auto points = Geo::endPoints (plot, times, levels);
    EXPECT_NEAR (points[0].x, Geo::timeToX (plot, 0.5f), 1e-4f);
    EXPECT_NEAR (points[2].x, Geo::timeToX (plot, 2.0f), 1e-4f);
    EXPECT_FLOAT_EQ (points[1].y, 50.0f);
    EXPECT_FLOAT_EQ (points[7].y, 100.0f); // the last point sits at 0 whatever its level

    // The handle sits at half the stage's time, at the level reached there:
    // 0.5^(2^(-3c)) of the way.
    const auto handles = Geo::curveHandles (plot, times, levels, curves);
    // The first stage rises from level 0 (y 100) to 1 (y 0). It is straight, so at half its time
    // it is halfway, at y 50.
    EXPECT_NEAR (handles[0].x, Geo::timeToX (plot, 0.25f), 1e-4f);
    EXPECT_NEAR (handles[0].y, 50.0f, 1e-4f);                                  // straight
    // Stage 1 falls from y 0 to y 50. The exponent 2^(−3) = 0.125 gives 0.5^0.125 ≈ 0.917 of the
    // way, about y 45.9.
    EXPECT_NEAR (handles[1].y, 0.0f + 50.0f * std::pow (0.5f, 0.125f), 1e-3f); // c = 1
    // Stage 3 falls from 0.5 (y 50) to 0.2 (y 80), a span of 30. The exponent 8 gives 0.5^8 ≈
    // 0.004 of it, about y 50.12.
    EXPECT_NEAR (handles[3].y, 50.0f + 30.0f * std::pow (0.5f, 8.0f), 1e-3f);  // c = -1
    // Stage 2 runs from 0.5 to 0.5, so its handle stays at y 50 whatever its curve.
    EXPECT_NEAR (handles[2].y, 50.0f, 1e-4f);                                  // flat stage

    // The curve a handle drag asks for inverts the handle's height.
    for (float c : { -0.9f, -0.5f, 0.0f, 0.3f, 0.9f })
        EXPECT_NEAR (Geo::curveForFraction (std::pow (0.5f, Geo::segmentExponent (c))), c, 1e-4f) << c;
    // From q = 0.5^(2^(−3c)), q = 0.01 gives 2^(−3c) = 6.64 and so c ≈ −0.9107. Fractions below
    // that, zero or negative, give the same curve.
    EXPECT_FLOAT_EQ (Geo::curveForFraction (0.0099f), -0.9106736f);
    EXPECT_FLOAT_EQ (Geo::curveForFraction (-3.0f), -0.9106736f);
    // c = 1 already puts the handle 0.917 of the way, so fractions above it, even far past 1, give
    // 1.
    EXPECT_FLOAT_EQ (Geo::curveForFraction (0.991f), 1.0f);
    EXPECT_FLOAT_EQ (Geo::curveForFraction (40.0f), 1.0f);
    // Continuous at the lower limit.
    EXPECT_NEAR (Geo::curveForFraction (0.01f), -0.9106736f, 1e-4f);
}

TEST (EnvelopeGeometry, DraggedTimesStayInsideTenSeconds)
{
    const Geo::Stages times { 0.01f, 0.12f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.3f }; // 1.43 s
    // New time = old time + (pointer − press), kept between 0.5 ms and 10 s minus the other
    // stages' sum. Stage 2 holds 0.2 s and the others 1.23 s.
    const struct { int stage; float pointer, press, expected; } cases[] = {
        { 2, 1.0f, 0.5f, 0.7f },         // half a second later
        { 2, 0.1f, 0.5f, 0.0005f },      // never below 0.5 ms
        { 2, 10.0f, 0.0f, 8.77f },       // what the others leave of 10 s
        { 7, 10.0f, 1.43f, 8.87f },      // the release time alone
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Geo::draggedStageTime (times, c.stage, c.pointer, c.press), c.expected, 1e-4f) << c.stage;

    // Others already past 10 s: the stage gets the least time.
    const Geo::Stages long_ { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 0.5f, 0.5f };
    // The others hold 12.5 s, so the upper limit is negative and the 0.5 ms floor wins.
    EXPECT_FLOAT_EQ (Geo::draggedStageTime (long_, 6, 5.0f, 0.0f), 0.0005f);
}

//==============================================================================
// The panel

class EnvelopeEditorTest : public EditorFixture
{
protected:
    MultiStageEnvelopeEditor& panel() { return editor->getEnvelopeEditor(); }

    // Converts a plain value to 0..1 and notifies the host, as a control in the editor would.
    void set (const juce::String& id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    // Reads the plain value, not the normalised one.
    float value (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Parameter ids number the stages from 1 while the arrays index from 0. Curves default to all
    // zeros, which means straight.
    void setStages (int envelope, const Geo::Stages& times, const Geo::Stages& levels, const Geo::Stages& curves = {})
    {
        for (int k = 0; k < 8; ++k)
        {
            const auto prefix = "env" + juce::String (envelope) + "_stage" + juce::String (k + 1);
            set (prefix + "Time", times[(size_t) k]);
            set (prefix + "Level", levels[(size_t) k]);
            set (prefix + "Curve", curves[(size_t) k]);
        }
    }

    // The 24 time, level and curve parameters of one envelope, in stage order, for a
    // ParameterEventLog to watch.
    juce::Array<juce::AudioProcessorParameter*> envelopeParameters (int envelope)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (int k = 1; k <= 8; ++k)
            for (const char* suffix : { "Time", "Level", "Curve" })
                result.add (processor.apvts.getParameter ("env" + juce::String (envelope) + "_stage" + juce::String (k) + suffix));
        return result;
    }
};

TEST_F (EnvelopeEditorTest, LaysOutTitleTabsAndPlot)
{
    open();
    auto& p = panel();
    // The default skin's "adsr" group inset by 3.
    ASSERT_EQ (p.getBounds(), juce::Rectangle<int> (1051, 259, 482, 186));
    // The plot is inset 4 px at the sides, starts at y 39 below the 18 px tabs that begin at y 15,
    // and leaves 3 px at the bottom: 186 − 39 − 3 = 144.
    EXPECT_EQ (p.plotBounds(), juce::Rectangle<float> (4.0f, 39.0f, 474.0f, 144.0f));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (p.tabs[(size_t) i].getBounds(), juce::Rectangle<int> (3 + i * 119, 15, 119, 18)) << i;
        EXPECT_EQ (p.tabs[(size_t) i].getButtonText(), MultiStageEnvelopeEditor::names[i]);
        EXPECT_EQ (p.tabs[(size_t) i].getComponentID(), "EnvelopeTab");
    }

    // The plot's height is the panel height minus 42 and stops at zero rather than going negative:
    // 43 gives 1 and 42 gives 0. Its y stays 39 even when that lies below a short panel. Its width
    // is the panel width minus 8, and 0 for a panel 6 px wide.
    const struct { int w, h; juce::Rectangle<float> plot; int tabWidth, tabHeight; } sizes[] = {
        { 482, 43, { 4.0f, 39.0f, 474.0f, 1.0f }, 119, 18 },
        { 482, 42, { 4.0f, 39.0f, 474.0f, 0.0f }, 119, 18 },
        { 100, 30, { 4.0f, 39.0f, 92.0f, 0.0f }, 28, 14 },    // narrow tabs keep 28 px
        { 6, 14, { 4.0f, 39.0f, 0.0f, 0.0f }, 28, 0 },
    };
    for (const auto& s : sizes)
    {
        p.setSize (s.w, s.h);
        EXPECT_EQ (p.plotBounds(), s.plot) << s.w << "x" << s.h;
        // Tab 1 starts one tab width after x 3. Its y is min (height, 14) + 1.
        EXPECT_EQ (p.tabs[1].getBounds(), juce::Rectangle<int> (3 + s.tabWidth, juce::jmin (s.h, 14) + 1, s.tabWidth, s.tabHeight))
            << s.w << "x" << s.h;
    }
}

TEST_F (EnvelopeEditorTest, TabsChooseTheEnvelopeShown)
{
    open();
    auto& p = panel();
    // Envelope 0 is shown, so a change to envelope 2 must not reach the displayed times yet.
    set ("env2_stage3Time", 1.5f);
    EXPECT_NE (p.stageTimes()[2], 1.5f);
    p.tabs[2].triggerClick();
    // Lets queued messages from the click run before the panel's state is checked.
    dispatchPendingMessages();
    EXPECT_EQ (p.getSelectedEnvelope(), 2);
    EXPECT_FLOAT_EQ (p.stageTimes()[2], 1.5f);
    // stageId takes a 0-based stage and builds the 1-based id.
    EXPECT_EQ (p.stageId ("Curve", 7), "env2_stage8Curve");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (p.tabs[(size_t) i].getToggleState(), i == 2) << i;
}

TEST_F (EnvelopeEditorTest, APressTakesACurveHandleBeforeAPointAndTheNearestPointWithin12Px)
{
    open();
    auto& p = panel();
    // Stage 2 short and nearly flat: its handle lies a few pixels from its
    // end point.
    setStages (0, { 0.2f, 0.05f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f }, { 1.0f, 0.95f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f });
    const auto plot = p.plotBounds();
    const auto points = p.getPoints (plot);
    const auto handles = Geo::curveHandles (plot, p.stageTimes(), p.stageLevels(), p.stageCurves());
    // Precondition: the handle lies inside the 12 px pick radius of point 1, so the press below
    // really tests which one wins.
    ASSERT_LT (points[1].getDistanceFrom (handles[1]), 12.0f);

    // Presses and releases at one spot and returns what the press picked. It also checks that the
    // release clears both picks, so each press starts clean.
    const auto press = [&] (juce::Point<float> at)
    {
        p.mouseDown (mouseEventAt (p, at, at, false));
        const std::pair<int, int> picked { p.getDraggedPoint(), p.getDraggedCurve() };
        p.mouseUp (mouseEventAt (p, at, at, false));
        EXPECT_EQ (p.getDraggedPoint(), -1);
        EXPECT_EQ (p.getDraggedCurve(), -1);
        return picked;
    };

    EXPECT_EQ (press (points[1]), std::make_pair (-1, 1));                          // the handle wins
    // 11.5 px lies inside the 12 px radius and 12.5 px lies outside it.
    EXPECT_EQ (press (points[4] + juce::Point<float> (0.0f, 11.5f)), std::make_pair (4, -1));
    EXPECT_EQ (press (points[4] + juce::Point<float> (0.0f, 12.5f)), std::make_pair (-1, -1));
    EXPECT_EQ (press (points[7] + juce::Point<float> (-3.0f, 0.0f)), std::make_pair (7, -1));
    // The top middle of the plot, away from every point and handle, picks nothing.
    EXPECT_EQ (press ({ plot.getCentreX(), plot.getY() + 2.0f }), std::make_pair (-1, -1));
}

TEST_F (EnvelopeEditorTest, DraggingAPointWritesItsTimeAndLevelOneGesturePerWrite)
{
    open();
    auto& p = panel();
    // Levels far apart keep the curve handles away from the points.
    setStages (0, { 0.01f, 0.12f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.3f }, { 1.0f, 0.2f, 0.9f, 0.2f, 0.9f, 0.2f, 0.9f, 0.0f });
    const auto plot = p.plotBounds();
    const auto start = p.getPoints (plot)[2];

    ParameterEventLog log (envelopeParameters (0));
    // Aims at 1 s and a quarter of the way down, which is level 0.75.
    const juce::Point<float> to (Geo::timeToX (plot, 1.0f), plot.getY() + 0.25f * plot.getHeight());
    dragAlong (p, start, { to });

    // Stage 3 grows by the time between the press and the pointer; its
    // level follows the pointer; later points move along.
    const float expected = 0.2f + 1.0f - Geo::xToTime (plot, start.x);
    EXPECT_NEAR (value ("env0_stage3Time"), expected, 2e-3f);
    EXPECT_NEAR (value ("env0_stage3Level"), 0.75f, 1e-3f);
    EXPECT_FLOAT_EQ (value ("env0_stage4Time"), 0.2f);
    // Stage 2's level is unchanged, so the drag wrote only stage 3's own time and level.
    EXPECT_FLOAT_EQ (value ("env0_stage2Level"), 0.2f);

    // Two writes, each wrapped in its own gesture.
    ASSERT_EQ (log.events.size(), 6u);
    for (size_t i = 0; i < log.events.size(); i += 3)
    {
        EXPECT_EQ (log.events[i].kind, ParameterEventLog::Event::begin);
        EXPECT_EQ (log.events[i + 1].kind, ParameterEventLog::Event::value);
        EXPECT_EQ (log.events[i + 2].kind, ParameterEventLog::Event::end);
        // Each gesture begins and ends on the same parameter.
        EXPECT_EQ (log.events[i].index, log.events[i + 2].index);
    }

    // Far right: the total never passes 10 s.
    dragAlong (p, p.getPoints (plot)[2], { { plot.getRight() + 50.0f, plot.getY() } });
    float total = 0.0f;
    for (float t : p.stageTimes())
        total += t;
    EXPECT_NEAR (total, 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ (value ("env0_stage3Level"), 1.0f);
}

TEST_F (EnvelopeEditorTest, DraggingTheEndPointChangesOnlyTheReleaseTime)
{
    open();
    auto& p = panel();
    setStages (0, { 0.01f, 0.12f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.3f }, { 1.0f, 0.72f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f });
    const auto plot = p.plotBounds();
    const auto levelsBefore = p.stageLevels();
    const auto end = p.getPoints (plot)[7];

    // The pointer moves up as well as right, yet the last point's level must not follow it.
    dragAlong (p, end, { end + juce::Point<float> (30.0f, -60.0f), end + juce::Point<float> (40.0f, -100.0f) });
    EXPECT_EQ (p.stageLevels(), levelsBefore);
    EXPECT_GT (value ("env0_stage8Time"), 0.3f);
    const Geo::Stages timesBefore { 0.01f, 0.12f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.3f };
    // Only the release time may change; the first seven stages keep their times.
    for (size_t k = 0; k < 7; ++k)
        EXPECT_NEAR (p.stageTimes()[k], timesBefore[k], 1e-6f) << k;
}

TEST_F (EnvelopeEditorTest, CurveDragsStopAtTheirLimitsAndFlatStagesIgnoreThem)
{
    open();
    auto& p = panel();
    // Stage 1 falls from 1.0 to 0.2. Stage 2 stays flat at 0.2.
    setStages (0, { 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f }, { 1.0f, 0.2f, 0.2f, 0.6f, 0.6f, 0.6f, 0.6f, 0.0f });
    const auto plot = p.plotBounds();
    // Recomputed on each call, because each drag below changes the curve and so moves the handle.
    const auto handle = [&] (int stage) { return Geo::curveHandles (plot, p.stageTimes(), p.stageLevels(), p.stageCurves())[(size_t) stage]; };
    const auto points = p.getPoints (plot);

    // Stage 2 falls from 1.0 to 0.2: above its start is q < 0.01.
    dragAlong (p, handle (1), { { handle (1).x, points[0].y - 20.0f } });
    EXPECT_NEAR (value ("env0_stage2Curve"), -0.9106736f, 1e-4f);
    // Below the stage's end the fraction passes 1, so the curve stops at its upper limit of 1.
    dragAlong (p, handle (1), { { handle (1).x, points[1].y + 20.0f } });
    EXPECT_FLOAT_EQ (value ("env0_stage2Curve"), 1.0f);
    // Halfway in height is a straight line.
    dragAlong (p, handle (1), { { handle (1).x, (points[0].y + points[1].y) * 0.5f } });
    EXPECT_NEAR (value ("env0_stage2Curve"), 0.0f, 2e-3f);

    // Stage 3 is flat at 0.2.
    set ("env0_stage3Curve", 0.25f);
    ParameterEventLog log (envelopeParameters (0));
    // Drags to both the top and the bottom of the plot.
    dragAlong (p, handle (2), { { handle (2).x, plot.getY() }, { handle (2).x, plot.getBottom() } });
    // Not even a begin or end gesture is sent.
    EXPECT_TRUE (log.events.empty());
    EXPECT_FLOAT_EQ (value ("env0_stage3Curve"), 0.25f);
}

TEST_F (EnvelopeEditorTest, APlotWithoutHeightIgnoresDragsAndNothingWrittenIsEverNotANumber)
{
    open();
    auto& p = panel();
    ParameterEventLog log (envelopeParameters (0));

    // Heights 40 and 42 both leave the plot less than 1 px tall, at zero height.
    for (int height : { 40, 42 })
    {
        p.setSize (482, height);
        ASSERT_LT (p.plotBounds().getHeight(), 1.0f);
        // Presses at the plot's left corner, inside it and near its right end, all on its top
        // edge.
        for (juce::Point<float> at : { juce::Point<float> (4.0f, 39.0f), { 20.0f, 39.0f }, { 477.0f, 39.0f } })
            dragAlong (p, at, { at + juce::Point<float> (5.0f, -30.0f), at + juce::Point<float> (9.0f, 80.0f) });
    }
    EXPECT_TRUE (log.events.empty());

    // One pixel tall and one wide still gives finite values.
    p.setSize (9, 43);
    const auto plot = p.plotBounds();
    ASSERT_EQ (plot, juce::Rectangle<float> (4.0f, 39.0f, 1.0f, 1.0f));
    for (int k = 0; k < 8; ++k)
        dragAlong (p, p.getPoints (plot)[(size_t) k], { { 4.0f, 0.0f }, { 400.0f, 900.0f }, { -50.0f, 39.5f } });
    // Both the logged normalised writes and the stored parameter values must stay finite.
    for (const auto& e : log.events)
        EXPECT_TRUE (std::isfinite (e.normalised));
    for (auto* param : envelopeParameters (0))
        EXPECT_TRUE (std::isfinite (param->getValue()));
}

TEST_F (EnvelopeEditorTest, ThePlayHeadFollowsTheSoundingVoice)
{
    // Prepared at 44.1 kHz with 512-sample blocks before any processBlock call.
    processor.prepareToPlay (44100.0, 512);
    open();
    auto& p = panel();
    float seconds = -1.0f, level = -1.0f;

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (p.playHead (seconds, level)); // no note, no play head

    // A baseline image of the plot with no play head, for the brightness comparison.
    const auto withoutVoice = p.createComponentSnapshot (p.getLocalBounds());

    // A note-on at the first sample. The MIDI is then cleared, so later blocks carry no note-off
    // and the note stays held.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    processor.processBlock (buffer, midi);
    midi.clear();
    for (int i = 0; i < 20; ++i)
        processor.processBlock (buffer, midi);

    // The panel's play head must match envelope 0 of the voice the display state picks, since tab
    // 0 is shown.
    const int voice = processor.getDisplayState().representativeVoice();
    ASSERT_GE (voice, 0);
    ASSERT_TRUE (p.playHead (seconds, level));
    const auto& published = processor.getDisplayState().voices[(size_t) voice].envelopes[0];
    EXPECT_FLOAT_EQ (seconds, published.position.load());
    EXPECT_FLOAT_EQ (level, published.output.load());
    // 21 blocks of 512 samples: about 0.24 s into the default envelope.
    EXPECT_NEAR (seconds, 21.0f * 512.0f / 44100.0f, 0.01f);
    EXPECT_GT (level, 0.0f);

    // The line is drawn at its x, light on the dark plot.
    const auto plot = p.plotBounds();
    const int x = juce::roundToInt (Geo::timeToX (plot, seconds));
    const auto withVoice = p.createComponentSnapshot (p.getLocalBounds());
    // A row 8 px below the plot's top, on the play head's column.
    const int y = juce::roundToInt (plot.getY() + 8.0f);
    // At that pixel the brightness must rise by more than 0.2 compared with the baseline.
    EXPECT_GT (withVoice.getPixelAt (x, y).getBrightness(), withoutVoice.getPixelAt (x, y).getBrightness() + 0.2f);
}
