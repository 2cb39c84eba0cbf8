// Editing with confidence: undo and redo of the editor's edits (a whole
// drag one step, a preset load one step, host automation never recorded),
// the right button that never moves a control, Shift for fine drags, the
// control menu's typed values and reset, and the keys coming back to the
// window after a menu.

#include "EditorFixture.h"
#include "EditorMouse.h"
#include "MessagePump.h"

#include "editor/ControlMenu.h"
#include "editor/ControlSlider.h"
#include "editor/FineDrag.h"
#include "editor/VorlinLookAndFeel.h"
#include "engine/EditHistory.h"

#include <cmath>

namespace
{
float plainOf (juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    auto* p = state.getParameter (id);
    return p->convertFrom0to1 (p->getValue());
}

void hostAutomates (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plain)
{
    // A host's change: set and announced, never through the editor.
    auto* p = state.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plain));
}
} // namespace

class EditingTest : public EditorFixture
{
protected:
    EditHistory& history() { return processor.getEditHistory(); }
    float value (const juce::String& id) { return plainOf (processor.apvts, id); }

    // A whole left-button press on a control of the canvas, as the window
    // delivers it: the canvas's watcher sees the press and the release.
    void press (const std::function<void()>& whileHeld)
    {
        auto& canvas = editor->getCanvas();
        editor->getEditPresses().mouseDown (EditorMouse::at (canvas, { 5.0f, 5.0f }));
        whileHeld();
        editor->getEditPresses().mouseUp (EditorMouse::at (canvas, { 5.0f, 5.0f }));
    }
};

TEST_F (EditingTest, ADragIsOneStepAndUndoRedoRestoreIt)
{
    open();
    auto& knob = editor->getKnob (13);   // master
    const float before = value ("masterVol");
    press ([&]
    {
        for (double v : { 0.2, 0.3, 0.45 })
            knob.setValue (knob.getMinimum() + v * (knob.getMaximum() - knob.getMinimum()), juce::sendNotificationSync);
    });
    const float after = value ("masterVol");
    ASSERT_NE (after, before);
    EXPECT_EQ (history().undoSteps(), 1) << "three moves of one drag";

    EXPECT_TRUE (editor->historyKey (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FLOAT_EQ (value ("masterVol"), before);
    EXPECT_TRUE (editor->historyKey (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FLOAT_EQ (value ("masterVol"), after);
    EXPECT_TRUE (editor->historyKey (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (editor->historyKey (juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_FLOAT_EQ (value ("masterVol"), after);

    // Plain Z is a note, not an undo.
    EXPECT_FALSE (editor->historyKey (juce::KeyPress ('z')));
    // The header's buttons follow.
    editor->refreshDisplays();
    EXPECT_TRUE (editor->getHistoryButtons().undoButton.isEnabled());
    EXPECT_FALSE (editor->getHistoryButtons().redoButton.isEnabled());
    editor->getHistoryButtons().undoButton.triggerClick();
    dispatchPendingMessages();
    EXPECT_FLOAT_EQ (value ("masterVol"), before);
}

TEST_F (EditingTest, UndoAcrossAPresetLoadWithHostAutomationInBetween)
{
    open();
    auto& context = editor->getContext();
    const auto presets = PresetManager::getAvailablePresets();
    ASSERT_GE (presets.size(), 2);

    // An edit from the editor, then the host automates, then a preset load.
    ASSERT_TRUE (ControlMenu::enterText (context, *processor.apvts.getParameter ("delayMix"), "37 %").isEmpty());
    const float editedMix = value ("delayMix");
    EXPECT_NEAR (editedMix, 0.37f, 1e-4f);
    hostAutomates (processor.apvts, "masterVol", 0.3f);
    hostAutomates (processor.apvts, "b2_fine", 12.0f);
    EXPECT_EQ (history().undoSteps(), 1) << "automation is not an edit";

    const float automatedFine = value ("b2_fine");
    editor->getPresetHeader().selectPreset (presets[1]);
    EXPECT_EQ (history().undoSteps(), 2) << "the whole load is one step";
    const float loadedMix = value ("delayMix");
    const float loadedFine = value ("b2_fine");
    ASSERT_TRUE (loadedMix != editedMix || loadedFine != automatedFine) << "the preset must change something";

    // More automation after the load; then undo the load: every parameter
    // the load changed is back where it was before it.
    hostAutomates (processor.apvts, "noiseRes", 0.9f);
    ASSERT_TRUE (history().undo());
    EXPECT_FLOAT_EQ (value ("delayMix"), editedMix);
    EXPECT_FLOAT_EQ (value ("b2_fine"), automatedFine);
    // Undo the typed value: only that parameter moves.
    const float masterNow = value ("masterVol");
    ASSERT_TRUE (history().undo());
    EXPECT_FLOAT_EQ (value ("delayMix"), processor.apvts.getParameter ("delayMix")->convertFrom0to1 (processor.apvts.getParameter ("delayMix")->getDefaultValue()));
    EXPECT_FLOAT_EQ (value ("masterVol"), masterNow);
    EXPECT_FALSE (history().undo());

    // Redo both, then a new edit drops what could be redone.
    ASSERT_TRUE (history().redo());
    ASSERT_TRUE (history().redo());
    EXPECT_FLOAT_EQ (value ("delayMix"), loadedMix);
    ASSERT_TRUE (history().undo());
    ASSERT_TRUE (ControlMenu::enterText (context, *processor.apvts.getParameter ("delayFeedback"), "50 %").isEmpty());
    EXPECT_EQ (history().redoSteps(), 0);
    // Reset is an edit too, and a reset of what is at its default is none.
    ControlMenu::resetToDefault (context, *processor.apvts.getParameter ("delayFeedback"));
    EXPECT_NEAR (value ("delayFeedback"), 0.35f, 1e-6f);
    const int afterReset = history().undoSteps();
    ControlMenu::resetToDefault (context, *processor.apvts.getParameter ("delayFeedback"));
    EXPECT_EQ (history().undoSteps(), afterReset);

    // A host state restore is no step either.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const int steps = history().undoSteps();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (history().undoSteps(), steps);
}

TEST_F (EditingTest, HistoryKeepsTheLatestStepsWithinItsBound)
{
    open();
    auto& context = editor->getContext();
    auto* p = processor.apvts.getParameter ("delayFeedback");
    for (int i = 0; i < EditHistory::maxSteps + 50; ++i)
        context.edit (*p, (float) ((i % 97) + 1) / 100.0f);
    EXPECT_EQ (history().undoSteps(), EditHistory::maxSteps);
    EXPECT_GE (EditHistory::maxSteps, 100);
    int undone = 0;
    while (history().undo())
        ++undone;
    EXPECT_EQ (undone, EditHistory::maxSteps);
    // The oldest kept step started where edit 50 left off.
    EXPECT_FLOAT_EQ (p->getValue(), (float) ((49 % 97) + 1) / 100.0f);
}

TEST_F (EditingTest, TypedValuesReadWhatTheReadOutShowsAndBadTextChangesNothing)
{
    open();
    auto& context = editor->getContext();
    const struct { const char* id; const char* text; float expected; float tolerance; } good[] = {
        { "noiseCutoff", "440 Hz", 440.0f, 0.5f },
        { "noiseCutoff", "2.5 kHz", 2500.0f, 1.0f },
        { "b1_f1_gain", "-6 dB", -6.0f, 0.01f },
        { "b1_f1_gain", "-6", -6.0f, 0.01f },
        { "lfo1_division", "1/8", 3.0f, 0.0f },   // stored order: 1/1 1/2 1/4 1/8
    };
    for (const auto& c : good)
    {
        EXPECT_TRUE (ControlMenu::enterText (context, *processor.apvts.getParameter (c.id), c.text).isEmpty()) << c.text;
        EXPECT_NEAR (value (c.id), c.expected, c.tolerance) << c.text;
    }

    for (const char* bad : { "loud", "", "Hz" })
    {
        const float before = value ("b1_f1_gain");
        const auto why = ControlMenu::enterText (context, *processor.apvts.getParameter ("b1_f1_gain"), bad);
        EXPECT_TRUE (why.contains ("not a value")) << bad;
        EXPECT_TRUE (why.contains ("dB")) << "shows how a value reads: " << why;
        EXPECT_EQ (value ("b1_f1_gain"), before) << bad;
    }
}

TEST_F (EditingTest, TheMenuOffersEntryResetAndASectionPerParameter)
{
    open();
    auto& menu = editor->getControlMenu();
    const auto texts = [] (const juce::PopupMenu& m)
    {
        juce::StringArray result;
        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
            result.add (it.getItem().text);
        return result;
    };
    const auto one = texts (menu.createMenu ({ "b1_f1_gain" }));
    EXPECT_TRUE (one.contains (ControlMenu::enterValueText));
    EXPECT_TRUE (one.contains (ControlMenu::resetText));

    // A resonator handle edits three parameters: a sub-menu each.
    const auto three = menu.createMenu ({ "b1_f2_gain", "b1_f2_fine", "b1_f2_overtone" });
    int subMenus = 0;
    for (juce::PopupMenu::MenuItemIterator it (three); it.next();)
        if (it.getItem().subMenu != nullptr)
        {
            ++subMenus;
            EXPECT_TRUE (texts (*it.getItem().subMenu).contains (ControlMenu::resetText));
        }
    EXPECT_EQ (subMenus, 3);

    // The right press finds the parameter of the control under it.
    auto& level = editor->getBankPanel (0).getRow (1).level.slider;
    EXPECT_EQ (editor->getEditPresses().parametersFor (level, { 3.0f, 3.0f }), juce::StringArray ("b1_f2_gain"));
    EXPECT_EQ (editor->getEditPresses().parametersFor (editor->getKnob (13), { 3.0f, 3.0f }), juce::StringArray ("masterVol"));
}

TEST_F (EditingTest, TheRightButtonNeverMovesAControl)
{
    open();
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    auto& row = editor->getBankPanel (0).getRow (0);
    row.level.setSize (120, 18);
    juce::Slider* sliders[] = { &row.level.slider, &editor->getKnob (13), &editor->getLfoEditor().rateSlider };
    for (auto* slider : sliders)
    {
        slider->setSize (juce::jmax (slider->getWidth(), 60), juce::jmax (slider->getHeight(), 40));
        const double before = slider->getValue();
        slider->mouseDown (EditorMouse::at (*slider, { 2.0f, 30.0f }, rightButton));
        slider->mouseDrag (EditorMouse::at (*slider, { 50.0f, 2.0f }, rightButton, juce::Point<float> { 2.0f, 30.0f }));
        slider->mouseUp (EditorMouse::at (*slider, { 50.0f, 2.0f }, rightButton, juce::Point<float> { 2.0f, 30.0f }));
        EXPECT_EQ (slider->getValue(), before) << slider->getTooltip();
    }

    juce::Component& limiter = editor->getLimiterButton();
    const bool on = editor->getLimiterButton().getToggleState();
    limiter.mouseDown (EditorMouse::at (limiter, { 3.0f, 3.0f }, rightButton));
    limiter.mouseUp (EditorMouse::at (limiter, { 3.0f, 3.0f }, rightButton));
    dispatchPendingMessages();
    EXPECT_EQ (editor->getLimiterButton().getToggleState(), on);
    EXPECT_EQ (history().undoSteps(), 0);
}

TEST (ControlSliderDrag, ShiftMovesATenthAsFarAndLetsGoWithoutAJump)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto dragBy = [] (juce::Slider& s, juce::ModifierKeys mods, float dy)
    {
        const juce::Point<float> from { 20.0f, 100.0f };
        s.mouseDown (EditorMouse::at (s, from, mods));
        s.mouseDrag (EditorMouse::at (s, from + juce::Point<float> (0.0f, dy), mods, from));
        s.mouseUp (EditorMouse::at (s, from + juce::Point<float> (0.0f, dy), mods, from));
        return s.getValue();
    };
    ControlSlider plain (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), fine (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    for (auto* s : { &plain, &fine })
    {
        s->setRange (0.0, 1000.0);
        s->setValue (500.0);
        s->setSize (40, 40);
    }
    const double coarse = dragBy (plain, left, -50.0f) - 500.0;
    const double small = dragBy (fine, shift, -50.0f) - 500.0;
    ASSERT_GT (coarse, 100.0);
    EXPECT_NEAR (small, coarse * ControlSlider::fineFactor, coarse * 0.02);

    // Shift released mid-drag: the value carries on from where it is.
    const juce::Point<float> from { 20.0f, 100.0f };
    fine.setValue (500.0);
    fine.mouseDown (EditorMouse::at (fine, from, shift));
    fine.mouseDrag (EditorMouse::at (fine, from + juce::Point<float> (0.0f, -50.0f), shift, from));
    const double held = fine.getValue();
    fine.mouseDrag (EditorMouse::at (fine, from + juce::Point<float> (0.0f, -51.0f), left, from));
    EXPECT_LT (std::abs (fine.getValue() - held), coarse / 25.0) << "one more pixel, not the whole drag at full speed";
    fine.mouseUp (EditorMouse::at (fine, from + juce::Point<float> (0.0f, -51.0f), left, from));
}

TEST (MenuFocus, AClosedMenuHandsTheKeysBack)
{
    VorlinLookAndFeel lookAndFeel;
    int calls = 0;
    lookAndFeel.onPopupMenuClosed = [&calls] { ++calls; };
    {
        auto window = std::make_unique<juce::Component>();
        lookAndFeel.preparePopupMenuWindow (*window);
        dispatchPendingMessages();
        EXPECT_EQ (calls, 0) << "open: nothing yet";
    }
    dispatchPendingMessages();
    EXPECT_EQ (calls, 1);
}

TEST_F (EditingTest, HandlesAndEnvelopePointsNameTheirParametersAndShowTheirValues)
{
    open();
    editor->refreshDisplays();
    auto& response = editor->getBankPanel (1).getResponse();
    const auto& first = response.getResonator (0);
    const juce::Point<float> handle (response.xForFrequency (first.frequency), 14.0f);
    ASSERT_EQ (response.handleAt (handle), 0);
    EXPECT_EQ (response.parametersAt (handle), juce::StringArray ("b2_f1_gain", "b2_f1_fine", "b2_f1_overtone"));
    EXPECT_TRUE (response.parametersAt ({ 3.0f, (float) response.getHeight() - 3.0f }).isEmpty()) << "away from the handles";
    const auto readout = response.handleReadout (0);
    for (const auto* id : { "b2_f1_gain", "b2_f1_fine", "b2_f1_overtone" })
        EXPECT_TRUE (readout.contains (processor.apvts.getParameter (id)->getCurrentValueAsText())) << readout;
    EXPECT_TRUE (readout.contains ("Level") && readout.contains ("Tune") && readout.contains ("Overtone")) << readout;

    auto& envelopes = editor->getEnvelopeEditor();
    const auto plot = envelopes.plotBounds();
    const auto points = envelopes.getPoints (plot);
    // Point 2 may sit under a curve handle: find one that does not.
    int free = -1;
    for (int j = 0; j < 7 && free < 0; ++j)
        if (envelopes.parametersAt (points[(size_t) j]).size() == 2)
            free = j;
    ASSERT_GE (free, 0);
    EXPECT_EQ (envelopes.parametersAt (points[(size_t) free]),
               juce::StringArray (envelopes.stageId ("Time", free), envelopes.stageId ("Level", free)));
    EXPECT_TRUE (envelopes.readout (free, false).contains (processor.apvts.getParameter (envelopes.stageId ("Time", free))->getCurrentValueAsText()));
    EXPECT_EQ (envelopes.readout (3, true).upToFirstOccurrenceOf (":", false, false),
               processor.apvts.getParameter (envelopes.stageId ("Curve", 3))->getName (64));

    // The right button on a point opens its menu and moves nothing.
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const float time = value (envelopes.stageId ("Time", free)), level = value (envelopes.stageId ("Level", free));
    const auto p = points[(size_t) free];
    envelopes.mouseDown (EditorMouse::at (envelopes, p, rightButton));
    envelopes.mouseDrag (EditorMouse::at (envelopes, p + juce::Point<float> (30.0f, 20.0f), rightButton, p));
    envelopes.mouseUp (EditorMouse::at (envelopes, p + juce::Point<float> (30.0f, 20.0f), rightButton, p));
    EXPECT_EQ (value (envelopes.stageId ("Time", free)), time);
    EXPECT_EQ (value (envelopes.stageId ("Level", free)), level);
}

TEST_F (EditingTest, EnvelopeTimeLabelsCanBeReadInEveryTheme)
{
    open();
    for (int theme : { 1, 2, 3 })
    {
        editor->getThemeSelector().setSelectedId (theme, juce::sendNotificationSync);
        auto& envelopes = editor->getEnvelopeEditor();
        const auto image = envelopes.createComponentSnapshot (envelopes.getLocalBounds(), true, 1.0f);
        const auto plot = envelopes.plotBounds();
        // The "1s" label's box: its brightest pixel against the plot behind it.
        const int x = juce::roundToInt (EnvelopeGeometry::timeToX (plot, 1.0f));
        const float background = image.getPixelAt (x + 20, juce::roundToInt (plot.getBottom() - 8.0f)).getPerceivedBrightness();
        float brightest = 0.0f;
        for (int y = juce::roundToInt (plot.getBottom() - 13.0f); y < juce::roundToInt (plot.getBottom() - 3.0f); ++y)
            for (int dx = -6; dx <= 6; ++dx)
                if (dx != 0)   // not the time line itself
                    brightest = juce::jmax (brightest, image.getPixelAt (x + dx, y).getPerceivedBrightness());
        EXPECT_GT (brightest - background, 0.3f) << "theme " << theme;
    }
}

TEST_F (EditingTest, ShiftDragsHandlesAndEnvelopePointsFinely)
{
    open();
    editor->refreshDisplays();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

    // A resonator handle dragged 40 px up: its level rises a tenth as far with Shift.
    auto& response = editor->getBankPanel (0).getResponse();
    const auto level = [this] { return value ("b1_f1_gain"); };
    const auto dragHandle = [&] (juce::ModifierKeys mods)
    {
        const juce::Point<float> at (response.xForFrequency (response.getResonator (0).frequency), 14.0f);
        const float before = level();
        response.mouseDown (EditorMouse::at (response, at, mods));
        response.mouseDrag (EditorMouse::at (response, at + juce::Point<float> (0.0f, -40.0f), mods, at));
        response.mouseUp (EditorMouse::at (response, at + juce::Point<float> (0.0f, -40.0f), mods, at));
        return level() - before;
    };
    hostAutomates (processor.apvts, "b1_f1_gain", -40.0f);
    const float coarse = dragHandle (left);
    hostAutomates (processor.apvts, "b1_f1_gain", -40.0f);
    const float fine = dragHandle (shift);
    ASSERT_GT (coarse, 1.0f);
    EXPECT_NEAR (fine, coarse * FineDrag::fineFactor, coarse * 0.03f);

    // An envelope point dragged 30 px right: its stage time grows less with Shift.
    auto& envelopes = editor->getEnvelopeEditor();
    const auto id = envelopes.stageId ("Time", 1);
    const auto dragPoint = [&] (juce::ModifierKeys mods)
    {
        const auto p = envelopes.getPoints (envelopes.plotBounds())[1];
        const float before = value (id);
        envelopes.mouseDown (EditorMouse::at (envelopes, p, mods));
        envelopes.mouseDrag (EditorMouse::at (envelopes, p + juce::Point<float> (30.0f, 0.0f), mods, p));
        envelopes.mouseUp (EditorMouse::at (envelopes, p + juce::Point<float> (30.0f, 0.0f), mods, p));
        return value (id) - before;
    };
    const float wholeTime = dragPoint (left);
    editor->getContext().history.undo();
    const float fineTime = dragPoint (shift);
    ASSERT_GT (wholeTime, 0.0f);
    EXPECT_GT (fineTime, 0.0f);
    EXPECT_LT (fineTime, wholeTime * 0.25f);
}
