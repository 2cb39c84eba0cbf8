#include "editor/MidiLearnMenu.h"

#include "editor/EditorContext.h"

void addMidiLearnItems (juce::PopupMenu&, EditorContext&, const juce::String&) {}
