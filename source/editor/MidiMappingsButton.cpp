#include "editor/MidiMappingsButton.h"

#include "editor/EditorContext.h"
#include "engine/MidiLearn.h"

MidiMappingsButton::MidiMappingsButton (EditorContext& c) : context (c)
{
    setTooltip ("MIDI controllers bound to controls. Right-click a control and choose Learn MIDI CC, then move a controller.");
    refresh();
}

void MidiMappingsButton::refresh()
{
    const auto version = context.midiLearn.getVersion();
    if (version == shownVersion)
        return;
    shownVersion = version;
    const auto count = context.midiLearn.mappings().size();
    if (context.midiLearn.learningParameter() >= 0)
        setButtonText ("MIDI CC ...");
    else
        setButtonText (count == 0 ? juce::String ("MIDI CC") : "MIDI CC " + juce::String ((int) count));
}

juce::PopupMenu MidiMappingsButton::buildMenu() const
{
    auto& learn = context.midiLearn;
    const auto nameOf = [this] (int index)
    {
        const auto& all = context.parameters.processor.getParameters();
        return juce::isPositiveAndBelow (index, all.size()) ? all[index]->getName (64) : juce::String ("?");
    };

    juce::PopupMenu menu;
    if (const int armed = learn.learningParameter(); armed >= 0)
    {
        menu.addSectionHeader ("Move a controller to bind " + nameOf (armed));
        menu.addItem (cancelLearnId, "Cancel the learn");
        menu.addSeparator();
    }

    const auto list = learn.mappings();
    if (list.empty())
    {
        menu.addItem (-1, "No bindings: right-click a control, Learn MIDI CC", false);
        return menu;
    }
    menu.addSectionHeader ("Choose a binding to forget it");
    for (const auto& m : list)
        menu.addItem (forgetFirst + m.controller, "CC " + juce::String (m.controller) + "  \xe2\x86\x92  " + nameOf (m.parameter));
    menu.addSeparator();
    menu.addItem (forgetAllId, "Forget all");
    return menu;
}

void MidiMappingsButton::choose (int itemId)
{
    auto& learn = context.midiLearn;
    if (itemId == cancelLearnId)
        learn.cancelLearn();
    else if (itemId == forgetAllId)
        learn.forgetAll();
    else if (itemId >= forgetFirst && itemId < forgetFirst + MidiLearn::numControllers)
        learn.forgetController (itemId - forgetFirst);
    refresh();
}

void MidiMappingsButton::clicked()
{
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                               [safe = juce::Component::SafePointer<MidiMappingsButton> (this)] (int result)
                               {
                                   if (safe != nullptr && result != 0)
                                       safe->choose (result);
                               });
}
