#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorContext;

// A control's right-click menu items for binding a MIDI controller to its
// parameter: "Learn MIDI CC" (ticked while it waits for a controller) and
// "Forget MIDI CC" (when one is bound or awaited). Nothing for an unknown ID.
void addMidiLearnItems (juce::PopupMenu& menu, EditorContext& context, const juce::String& parameterId);
