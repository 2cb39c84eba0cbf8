#include "editor/MidiLearnMenu.h"

#include "editor/EditorContext.h"
#include "engine/MidiLearn.h"

void addMidiLearnItems (juce::PopupMenu& menu, EditorContext& context, const juce::String& parameterId)
{
    const auto* parameter = context.parameter (parameterId);
    if (parameter == nullptr)
        return;
    const int index = parameter->getParameterIndex();
    // The bindings belong to the processor, which outlives any menu.
    auto& learn = context.midiLearn;
    const bool waiting = learn.learningParameter() == index;
    const bool bound = learn.controllerFor (index) >= 0;

    menu.addItem (juce::PopupMenu::Item ("Learn MIDI CC").setTicked (waiting).setAction ([&learn, index] { learn.learn (index); }));
    menu.addItem (juce::PopupMenu::Item ("Forget MIDI CC").setEnabled (waiting || bound).setAction ([&learn, index] { learn.forget (index); }));
}
