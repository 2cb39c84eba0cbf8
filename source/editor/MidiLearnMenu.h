#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorContext;

// The MIDI learn items of a control's right-click menu ("Learn MIDI CC",
// "Forget MIDI CC") for one parameter; they act through the items' own
// actions.
void addMidiLearnItems (juce::PopupMenu& menu, EditorContext& context, const juce::String& parameterId);
