// The computer keyboard: the two piano rows in either case, held keys and
// auto-repeat, and the note-offs no key change would send (focus gone,
// editor closed). Key states come from a set the test holds: there is no
// display here.

#include "EditorFixture.h"

#include "editor/ComputerKeyboard.h"

#include <set>

namespace
{
// Note-ons and note-offs as the keyboard state reports them.
struct NoteLog : juce::MidiKeyboardStateListener
{
    std::vector<std::string> events;
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ("on " + std::to_string (note) + " ch" + std::to_string (channel) + " v" + std::to_string ((int) std::lround (velocity * 10)));
    }
    void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override { events.push_back ("off " + std::to_string (note)); }
};
} // namespace

TEST (ComputerKeyboard, TwoRowsInEitherCase)
{
    const char* lower = "zsxdcvgbhnjm";
    const char* upper = "q2w3er5t6y7u";
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (ComputerKeyboard::noteForKey (lower[i]), 48 + i) << lower[i];
        EXPECT_EQ (ComputerKeyboard::noteForKey (upper[i]), 60 + i) << upper[i];
        EXPECT_EQ (ComputerKeyboard::noteForKey (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) lower[i])), 48 + i);
        EXPECT_EQ (ComputerKeyboard::noteForKey (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) upper[i])), 60 + i);
    }
    for (const int key : std::initializer_list<int> { 'a', 'i', '1', '4', ',', ' ', 0, -1, 0x10000 + 'q', juce::KeyPress::F1Key })
        EXPECT_EQ (ComputerKeyboard::noteForKey (key), -1) << key;
}

class KeyboardInEditor : public EditorFixture
{
protected:
    std::set<int> down;
    NoteLog log;

    void SetUp() override
    {
        open().getComputerKeyboard().setKeyIsDown ([this] (int key) { return down.count (key) != 0; });
        processor.keyboardState.addListener (&log);
    }
    void TearDown() override
    {
        processor.keyboardState.removeListener (&log);
        EditorFixture::TearDown();
    }

    bool press (int key, juce::ModifierKeys mods = {})
    {
        down.insert (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key));
        return editor->keyPressed (juce::KeyPress (key, mods, (juce::juce_wchar) key));
    }
    void lift (int key)
    {
        down.erase (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key));
        EXPECT_FALSE (editor->keyStateChanged (false));
    }
};

TEST_F (KeyboardInEditor, HoldingQPlaysOneNoteAndReleasingEndsIt)
{
    EXPECT_TRUE (press ('q'));
    EXPECT_TRUE (press ('q')) << "auto-repeat is consumed";
    EXPECT_TRUE (press ('q'));
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 60));
    lift ('q');
    EXPECT_EQ (log.events, (std::vector<std::string> { "on 60 ch1 v8", "off 60" }));
    EXPECT_FALSE (processor.keyboardState.isNoteOnForChannels (0xffff, 60));
}

TEST_F (KeyboardInEditor, QAndWTogetherAndUpperCase)
{
    EXPECT_TRUE (press ('Q', juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (press ('w'));
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 60));
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 62));
    lift ('w');
    EXPECT_TRUE (processor.keyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 62));
    lift ('q');
    EXPECT_EQ (log.events, (std::vector<std::string> { "on 60 ch1 v8", "on 62 ch1 v8", "off 62", "off 60" }));
}

TEST_F (KeyboardInEditor, OtherKeysAndShortcutsPassOn)
{
    EXPECT_FALSE (press ('a'));
    EXPECT_FALSE (press ('q', juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (press ('z', juce::ModifierKeys::altModifier));
    EXPECT_TRUE (log.events.empty());
}

TEST_F (KeyboardInEditor, FocusLossReleasesHeldNotes)
{
    press ('z');
    press ('m');
    // Keys still down, but no key change will tell the editor any more.
    editor->focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (log.events, (std::vector<std::string> { "on 48 ch1 v8", "on 59 ch1 v8", "off 59", "off 48" }));
    EXPECT_EQ (editor->getComputerKeyboard().numHeldKeys(), 0);
    // The keys come up later: nothing more.
    lift ('z');
    lift ('m');
    EXPECT_EQ (log.events.size(), 4u);
}

TEST_F (KeyboardInEditor, ClosingTheEditorReleasesHeldNotes)
{
    press ('e');
    editor.reset();
    EXPECT_EQ (log.events, (std::vector<std::string> { "on 64 ch1 v8", "off 64" }));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 64));
}

TEST_F (KeyboardInEditor, MinusAndEqualsShiftTheOctaveAndTheTooltipFollows)
{
    auto& keys = editor->getComputerKeyboard();
    EXPECT_TRUE (editor->getTitleLabel().getTooltip().contains ("C3 to B4"));

    // Each case: keys pressed in order, then the note Q plays and the tooltip.
    const struct { const char* keys; int qNote; const char* range; } cases[] = {
        { "=", 72, "C4 to B5" },
        { "==", 84, "C5 to B6" },
        { "====", 96, "C6 to B7" },     // three octaves up at most
        { "-", 48, "C2 to B3" },
        { "-------", 24, "C0 to B1" },  // three down at most
        { "=-", 60, "C3 to B4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        keys.setOctaveShift (0);
        for (const char* k = c.keys; *k != 0; ++k)
        {
            EXPECT_TRUE (press (*k)) << "the shift keys are consumed";
            lift (*k);
        }
        log.events.clear();
        press ('q');
        lift ('q');
        EXPECT_EQ (log.events, (std::vector<std::string> { "on " + std::to_string (c.qNote) + " ch1 v8", "off " + std::to_string (c.qNote) }));
        EXPECT_TRUE (editor->getTitleLabel().getTooltip().contains (c.range)) << editor->getTitleLabel().getTooltip();
    }

    // A note held across a shift ends as the note it started.
    keys.setOctaveShift (0);
    log.events.clear();
    press ('z');
    press ('=');
    lift ('=');
    lift ('z');
    EXPECT_EQ (log.events, (std::vector<std::string> { "on 48 ch1 v8", "off 48" }));
}

TEST_F (KeyboardInEditor, AboutNamesTheVersion)
{
    EXPECT_TRUE (AboutTitle::aboutText().startsWith ("Vorlin V2 1.1.1 "));
}
