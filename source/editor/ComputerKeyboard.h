#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>

// Two piano rows on the computer keyboard: Z S X D C V G B H N J M play
// notes 48 to 59, Q 2 W 3 E R 5 T 6 Y 7 U notes 60 to 71, on channel 1 at
// velocity 0.8, through the processor's keyboard state. "-" and "=", which
// play nothing, shift both rows down or up an octave (three at most each
// way); a held note ends as the note it started.
//
// JUCE on Linux reports the typed character ("q", or "Q" with Shift or
// Caps Lock), so letters are looked up without regard to case. Note-offs
// come from key changes; releaseAll() ends every held note for the times
// no key change will arrive (focus gone, editor closed).
class ComputerKeyboard
{
public:
    using KeyIsDown = std::function<bool (int keyCode)>;

    // `keyIsDown` answers for a key code as stored (letters lower case);
    // JUCE's KeyPress::isKeyCurrentlyDown by default.
    explicit ComputerKeyboard (juce::MidiKeyboardState&, KeyIsDown keyIsDown = {});
    ~ComputerKeyboard();

    static constexpr int channel = 1;
    static constexpr float velocity = 0.8f;

    // The note of a key code, or -1.
    static int noteForKey (int keyCode);

    // True when the key plays a note (then it is consumed, auto-repeat
    // included); keys with Ctrl, Alt or Command are left to shortcuts.
    bool keyPressed (const juce::KeyPress&);
    // Note-offs for the held keys that are up now.
    void keyStateChanged();
    void releaseAll();

    int numHeldKeys() const noexcept { return (int) heldKeys.size(); }

    static constexpr int maxOctaveShift = 3;
    int getOctaveShift() const noexcept { return octaveShift; }
    void setOctaveShift (int octaves);
    // What the keys play now, for a tooltip: "Z to M and Q to U play C3 to
    // B4; - and = shift an octave".
    juce::String describe() const;
    // Called after the octave changed.
    std::function<void()> onOctaveChange;

    // Where key states come from (tests without a display set their own).
    void setKeyIsDown (KeyIsDown isDown) { keyIsDown = std::move (isDown); }

private:
    static int normalise (int keyCode);

    juce::MidiKeyboardState& state;
    KeyIsDown keyIsDown;
    std::map<int, int> heldKeys;   // key code -> note
    int octaveShift = 0;

    JUCE_DECLARE_NON_COPYABLE (ComputerKeyboard)
};
