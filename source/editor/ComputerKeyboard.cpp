#include "editor/ComputerKeyboard.h"

namespace
{
// Lower-case letters and digits, in note order from the row's first note.
constexpr const char* lowerRow = "zsxdcvgbhnjm";
constexpr const char* upperRow = "q2w3er5t6y7u";
constexpr int lowerRowNote = 48;
constexpr int upperRowNote = 60;
} // namespace

ComputerKeyboard::ComputerKeyboard (juce::MidiKeyboardState& s, KeyIsDown isDown)
    : state (s), keyIsDown (std::move (isDown))
{
    if (! keyIsDown)
        keyIsDown = [] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };
}

ComputerKeyboard::~ComputerKeyboard() { releaseAll(); }

int ComputerKeyboard::normalise (int keyCode)
{
    return (keyCode >= 'A' && keyCode <= 'Z') ? keyCode - 'A' + 'a' : keyCode;
}

int ComputerKeyboard::noteForKey (int keyCode)
{
    const int key = normalise (keyCode);
    if (key <= 0 || key > 127)
        return -1;
    for (int i = 0; i < 12; ++i)
    {
        if (lowerRow[i] == key)
            return lowerRowNote + i;
        if (upperRow[i] == key)
            return upperRowNote + i;
    }
    return -1;
}

bool ComputerKeyboard::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (modifiers.isCtrlDown() || modifiers.isAltDown() || modifiers.isCommandDown())
        return false;

    const int code = normalise (key.getKeyCode());
    if (code == '-' || code == '=')
    {
        setOctaveShift (octaveShift + (code == '=' ? 1 : -1));
        return true;
    }
    const int unshifted = noteForKey (code);
    if (unshifted < 0)
        return false;
    const int note = juce::jlimit (0, 127, unshifted + 12 * octaveShift);
    if (heldKeys.count (code) != 0)
        return true;   // auto-repeat

    state.noteOn (channel, note, velocity);
    heldKeys[code] = note;
    return true;
}

void ComputerKeyboard::keyStateChanged()
{
    for (auto it = heldKeys.begin(); it != heldKeys.end();)
    {
        if (keyIsDown (it->first))
        {
            ++it;
            continue;
        }
        state.noteOff (channel, it->second, 0.0f);
        it = heldKeys.erase (it);
    }
}

void ComputerKeyboard::setOctaveShift (int octaves)
{
    const int shift = juce::jlimit (-maxOctaveShift, maxOctaveShift, octaves);
    if (shift == octaveShift)
        return;
    octaveShift = shift;
    if (onOctaveChange)
        onOctaveChange();
}

juce::String ComputerKeyboard::describe() const
{
    const auto name = [] (int note) { return juce::MidiMessage::getMidiNoteName (note, true, true, 4); };
    return "Computer keyboard: Z to M and Q to U play " + name (lowerRowNote + 12 * octaveShift) + " to "
           + name (upperRowNote + 11 + 12 * octaveShift) + "; - and = shift an octave down or up";
}

void ComputerKeyboard::releaseAll()
{
    for (const auto& [code, note] : heldKeys)
        state.noteOff (channel, note, 0.0f);
    heldKeys.clear();
}
