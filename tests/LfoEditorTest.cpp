// The LFO editor: the division tables, the layout, tabs over one set of
// controls, writes without gestures and without echoes from refresh(),
// automation reaching the controls, the wave plot and the phase marker.

#include "EditorFixture.h"
#include "MessagePump.h"
#include "MouseGestures.h"

#include "voice/dsp/LfoWave.h"

#include <cmath>

TEST (LfoDivisions, DisplayAndParameterOrdersConvertBothWays)
{
    // Display order 4/1 2/1 1/1 1/2 1/4 1/8 1/16 1/32; the parameter stores
    // 1/1 1/2 1/4 1/8 1/16 1/32 2/1 4/1.
    const int parameterOf[8] = { 7, 6, 0, 1, 2, 3, 4, 5 };
    const int displayOf[8] = { 2, 3, 4, 5, 6, 7, 1, 0 };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (LfoEditor::divisionParameterIndex (i), parameterOf[i]) << i;
        EXPECT_EQ (LfoEditor::divisionDisplayIndex (i), displayOf[i]) << i;
        EXPECT_EQ (LfoEditor::divisionDisplayIndex (LfoEditor::divisionParameterIndex (i)), i);
    }
    EXPECT_EQ (LfoEditor::divisionParameterIndex (-3), 7);
    EXPECT_EQ (LfoEditor::divisionParameterIndex (12), 5);
    EXPECT_EQ (LfoEditor::divisionDisplayIndex (-1), 2);
    EXPECT_EQ (LfoEditor::divisionDisplayIndex (8), 0);
    EXPECT_STREQ (LfoEditor::divisionNames[0], "4/1");
    EXPECT_STREQ (LfoEditor::divisionNames[7], "1/32");
}

TEST (LfoWavePlot, DrawsTheEngineWaveOneCyclePerWidth)
{
    const juce::Rectangle<float> area (7.0f, 35.0f, 101.0f, 100.0f);
    const auto yAt = [&] (const juce::Path& path, float x)
    {
        // The path has a point on every whole column.
        for (juce::Path::Iterator it (path); it.next();)
            if (std::abs (it.x1 - x) < 1e-3f)
                return it.y1;
        return std::nanf ("");
    };
    const struct { float shape; int waveform; } cases[] = {
        { 1.0f, DSP::lfoTriangle }, { -1.0f, DSP::lfoTriangle }, { 0.0f, DSP::lfoSine }, { 0.4f, DSP::lfoSquare }, { -0.6f, DSP::lfoSquare },
    };
    for (const auto& c : cases)
    {
        const auto path = LfoEditor::wavePath (area, c.shape, c.waveform);
        for (int j : { 0, 10, 25, 50, 73, 99 })
            EXPECT_NEAR (yAt (path, 7.0f + (float) j), 85.0f - 40.0f * DSP::lfoWave ((float) j / 100.0f, c.shape, c.waveform), 1e-3f)
                << c.shape << " " << c.waveform << " column " << j;
    }

    // Shape +1 rises, -1 falls.
    const auto rising = LfoEditor::wavePath (area, 1.0f, DSP::lfoTriangle);
    EXPECT_LT (yAt (rising, 57.0f), yAt (rising, 17.0f));
    const auto falling = LfoEditor::wavePath (area, -1.0f, DSP::lfoTriangle);
    EXPECT_GT (yAt (falling, 57.0f), yAt (falling, 17.0f));
    // The square is high where the base shape is at least -shape.
    const auto square = LfoEditor::wavePath (area, 0.4f, DSP::lfoSquare);
    for (int j = 0; j < 100; j += 7)
    {
        const float base = DSP::lfoWaveBase ((float) j / 100.0f, 0.4f);
        EXPECT_FLOAT_EQ (yAt (square, 7.0f + (float) j), base >= -0.4f ? 45.0f : 125.0f) << j;
    }

    // The marker sits on the wave at its phase.
    const auto m = LfoEditor::markerPoint (area, 0.25f, 1.0f, DSP::lfoTriangle);
    EXPECT_FLOAT_EQ (m.x, 7.0f + 25.25f);
    EXPECT_NEAR (m.y, 85.0f - 40.0f * -0.5f, 1e-4f);
}

class LfoEditorTest : public EditorFixture
{
protected:
    LfoEditor& panel() { return editor->getLfoEditor(); }

    void set (const juce::String& id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
    float value (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    juce::Array<juce::AudioProcessorParameter*> lfoParameters()
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (int l = 1; l <= 4; ++l)
            for (const char* c : { "waveform", "division", "sync", "global", "rate", "shape" })
                result.add (processor.apvts.getParameter ("lfo" + juce::String (l) + "_" + c));
        return result;
    }

    DisplayState& display() { return const_cast<DisplayState&> (processor.getDisplayState()); }
};

TEST_F (LfoEditorTest, LaysOutFromTheFormulasAtAnySize)
{
    open();
    auto& p = panel();
    ASSERT_EQ (p.getBounds(), juce::Rectangle<int> (1052, 60, 480, 184)); // "lfo" inset by 4

    using R = juce::Rectangle<int>;
    const struct { int w, h; R heading, tabs[4], waveform, division, sync, global, rate, shape, display; } cases[] = {
        { 480, 184, { 7, 7, 36, 24 }, { { 43, 7, 22, 24 }, { 65, 7, 22, 24 }, { 87, 7, 22, 24 }, { 109, 7, 22, 24 } },
          { 131, 7, 64, 24 }, { 197, 7, 138, 24 }, { 339, 7, 64, 24 }, { 407, 7, 64, 24 },
          // the display ends 1 px above the captions (13 px over the sliders)
          { 8, 149, 231, 20 }, { 241, 149, 231, 20 }, { 7, 35, 466, 100 } },
        { 100, 40, { 7, 7, 36, 24 }, { { 43, 7, 12, 24 }, { 55, 7, 12, 24 }, { 67, 7, 13, 24 }, { 80, 7, 13, 24 } },
          { 93, 7, 0, 24 }, { 95, 7, 0, 24 }, { 95, 7, 0, 24 }, { 95, 7, 0, 24 },
          { 8, 35, 41, 0 }, { 51, 35, 41, 0 }, { 7, 35, 86, 0 } },
        { 300, 60, { 7, 7, 36, 24 }, { { 43, 7, 22, 24 }, { 65, 7, 22, 24 }, { 87, 7, 22, 24 }, { 109, 7, 22, 24 } },
          // 94 px after the waveform: GLOBAL takes 64, SYNC the 26 left after a 4 px gap, nothing for the division
          { 131, 7, 64, 24 }, { 197, 7, 0, 24 }, { 197, 7, 26, 24 }, { 227, 7, 64, 24 },
          { 8, 35, 141, 14 }, { 151, 35, 141, 14 }, { 7, 35, 286, 0 } },
    };
    for (const auto& c : cases)
    {
        p.setSize (c.w, c.h);
        const auto size = juce::String (c.w) + "x" + juce::String (c.h);
        EXPECT_EQ (p.heading.getBounds(), c.heading) << size;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (p.tabs[(size_t) i].getBounds(), c.tabs[i]) << size << " tab " << i;
        EXPECT_EQ (p.waveformBox.getBounds(), c.waveform) << size;
        EXPECT_EQ (p.divisionBox.getBounds(), c.division) << size;
        EXPECT_EQ (p.syncButton.getBounds(), c.sync) << size;
        EXPECT_EQ (p.globalButton.getBounds(), c.global) << size;
        EXPECT_EQ (p.rateSlider.getBounds(), c.rate) << size;
        EXPECT_EQ (p.shapeSlider.getBounds(), c.shape) << size;
        EXPECT_EQ (p.getDisplayArea(), c.display.toFloat()) << size;
        // The captions painted 13 px above the sliders stay off the display.
        if (! p.getDisplayArea().isEmpty())
            for (auto* slider : { &p.rateSlider, &p.shapeSlider })
                EXPECT_LT (p.getDisplayArea().getBottom(), (float) (slider->getY() - 13)) << size;
    }
}

TEST_F (LfoEditorTest, ControlsShowTheChosenLfoAndTabsWriteNothing)
{
    open();
    auto& p = panel();
    set ("lfo3_waveform", 2.0f);
    set ("lfo3_division", 0.0f);
    set ("lfo3_sync", 1.0f);
    set ("lfo3_rate", 7.5f);
    set ("lfo3_shape", -0.4f);

    ParameterEventLog log (lfoParameters());
    p.tabs[2].triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (p.getSelectedLfo(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (p.tabs[(size_t) i].getToggleState(), i == 2);
    EXPECT_EQ (p.waveformBox.getText(), "SQR");
    EXPECT_EQ (p.divisionBox.getText(), "1/1"); // stored 0, shown third
    EXPECT_TRUE (p.syncButton.getToggleState());
    EXPECT_FALSE (p.globalButton.getToggleState());
    EXPECT_DOUBLE_EQ (p.rateSlider.getValue(), 7.5);
    EXPECT_NEAR (p.shapeSlider.getValue(), -0.4, 1e-6);
    EXPECT_EQ (p.rateSlider.getTextFromValue (7.5), "") << "synced: the division counts, not the rate";

    p.tabs[0].triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (p.waveformBox.getText(), "SIN");
    EXPECT_EQ (p.divisionBox.getText(), "1/4");
    EXPECT_DOUBLE_EQ (p.rateSlider.getValue(), 1.0);
    EXPECT_TRUE (log.events.empty());

    // Ticks of the timer write nothing either.
    for (int i = 0; i < 3; ++i)
        editor->refreshDisplays();
    EXPECT_TRUE (log.events.empty());
}

TEST_F (LfoEditorTest, ControlsWriteTheChosenLfoWithoutGestures)
{
    open();
    auto& p = panel();
    p.selectLfo (1);
    ParameterEventLog log (lfoParameters());

    p.divisionBox.setSelectedId (1, juce::sendNotificationSync); // "4/1"
    EXPECT_EQ ((int) value ("lfo2_division"), 7);
    p.waveformBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ ((int) value ("lfo2_waveform"), 1);
    p.globalButton.triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (value ("lfo2_global"), 1.0f);
    p.globalButton.triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (value ("lfo2_global"), 0.0f);
    p.syncButton.triggerClick();
    dispatchPendingMessages();
    EXPECT_EQ (value ("lfo2_sync"), 1.0f);
    p.rateSlider.setValue (12.25, juce::sendNotificationSync);
    EXPECT_NEAR (value ("lfo2_rate"), 12.25f, 1e-4f);
    p.shapeSlider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_NEAR (value ("lfo2_shape"), 0.5f, 1e-5f);

    EXPECT_EQ (log.count (ParameterEventLog::Event::begin), 0);
    EXPECT_EQ (log.count (ParameterEventLog::Event::end), 0);
    EXPECT_EQ (log.count (ParameterEventLog::Event::value), 7);
    // LFO 1 is untouched.
    EXPECT_EQ ((int) value ("lfo1_division"), 2);
    EXPECT_NEAR (value ("lfo1_rate"), 1.0f, 1e-6f);
}

TEST_F (LfoEditorTest, ShowsTheDivisionWhenSyncedAndTheRateInHzWhenNot)
{
    open();
    auto& p = panel();
    p.selectLfo (1);
    set ("lfo2_sync", 0.0f);
    set ("lfo2_rate", 3.5f);
    editor->refreshDisplays();
    EXPECT_FALSE (p.divisionBox.isVisible());
    EXPECT_EQ (p.rateSlider.getTextFromValue (3.5), "3.50 Hz");
    EXPECT_EQ (p.rateSlider.getAlpha(), 1.0f);

    // The user switches SYNC on: the division box appears at once, the Hz text goes.
    p.syncButton.triggerClick();
    dispatchPendingMessages();
    EXPECT_TRUE (p.divisionBox.isVisible());
    EXPECT_EQ (p.rateSlider.getTextFromValue (3.5), "");
    EXPECT_LT (p.rateSlider.getAlpha(), 1.0f);

    // Automation switches it off again; a tab showing another LFO follows that one.
    set ("lfo2_sync", 0.0f);
    editor->refreshDisplays();
    EXPECT_FALSE (p.divisionBox.isVisible());
    EXPECT_EQ (p.rateSlider.getTextFromValue (3.5), "3.50 Hz");
    set ("lfo3_sync", 1.0f);
    p.selectLfo (2);
    EXPECT_TRUE (p.divisionBox.isVisible());

    // Both mode buttons say what they do.
    EXPECT_TRUE (p.syncButton.getTooltip().containsIgnoreCase ("tempo"));
    EXPECT_TRUE (p.globalButton.getTooltip().containsIgnoreCase ("every voice"));
}

TEST_F (LfoEditorTest, AutomationReachesTheControlsOnTheNextTick)
{
    open();
    auto& p = panel();
    p.selectLfo (3);
    set ("lfo4_rate", 21.0f);
    set ("lfo4_division", 6.0f);
    set ("lfo4_global", 1.0f);
    EXPECT_DOUBLE_EQ (p.rateSlider.getValue(), 1.0);

    ParameterEventLog log (lfoParameters());
    editor->refreshDisplays();
    EXPECT_NEAR (p.rateSlider.getValue(), 21.0, 1e-4);
    EXPECT_EQ (p.divisionBox.getText(), "2/1");
    EXPECT_TRUE (p.globalButton.getToggleState());
    // What refresh() put into the slider is not written back.
    EXPECT_TRUE (log.events.empty());
}

TEST_F (LfoEditorTest, TheMarkerFollowsTheClockOrTheVoiceOrStaysLeft)
{
    open();
    auto& p = panel();
    p.selectLfo (1);
    auto& shown = display();
    auto& clock = const_cast<GlobalLfoClock&> (processor.getGlobalLfo (1));

    // No voice, not free running: phase 0, the display's left edge.
    EXPECT_EQ (shown.representativeVoice(), -1);
    clock.publishedPhase.store (0.6f);
    EXPECT_EQ (p.markerPhase(), 0.0f);
    EXPECT_FLOAT_EQ (LfoEditor::markerPoint (p.getDisplayArea(), p.markerPhase(), 0.0f, 0).x, p.getDisplayArea().getX());

    // A sounding voice: its own phase of this LFO.
    shown.voices[5].sounding.store (true);
    shown.voices[5].lfoPhase[1].store (0.3f);
    shown.voices[5].lfoPhase[0].store (0.9f);
    EXPECT_FLOAT_EQ (p.markerPhase(), 0.3f);

    // Free running: the global clock, whatever the voice says.
    shown.lfoFreeRunning[1].store (true);
    EXPECT_FLOAT_EQ (p.markerPhase(), 0.6f);
    p.selectLfo (0);
    EXPECT_FLOAT_EQ (p.markerPhase(), 0.9f);

    shown.voices[5].sounding.store (false);
    shown.lfoFreeRunning[1].store (false);
}
