#include "editor/ControlMenu.h"

#include "editor/MidiLearnMenu.h"
#include "engine/Parameters.h"

#include <cmath>

ControlMenu::ControlMenu (EditorContext& c, juce::AudioProcessorEditor& e) : context (c), editor (e) {}

ControlMenu::~ControlMenu() { closeDialogs(); }

void ControlMenu::addItems (juce::PopupMenu& menu, juce::RangedAudioParameter& parameter)
{
    // The actions run after the menu has gone, maybe after the editor.
    const juce::Component::SafePointer<juce::AudioProcessorEditor> safe (&editor);
    const auto id = parameter.getParameterID();
    auto* param = &parameter;
    menu.addItem (enterValueText, [this, safe, id]
    {
        if (safe != nullptr)
            showValueEntry (id);
    });
    menu.addItem (resetText, param->getValue() != param->getDefaultValue(), false, [this, safe, param]
    {
        if (safe != nullptr)
            resetToDefault (context, *param);
    });
    addMidiLearnItems (menu, context, id);

    if (auto* host = editor.getHostContext())
        if (auto hostMenu = host->getContextMenuForParameter (param))
        {
            const auto items = hostMenu->getEquivalentPopupMenu();
            if (items.getNumItems() > 0)
            {
                menu.addSeparator();
                for (juce::PopupMenu::MenuItemIterator it (items); it.next();)
                    menu.addItem (it.getItem());
            }
        }
}

juce::PopupMenu ControlMenu::createMenu (const juce::StringArray& parameterIds)
{
    juce::PopupMenu menu;
    juce::Array<juce::RangedAudioParameter*> found;
    for (const auto& id : parameterIds)
        if (auto* p = context.parameter (id))
            found.add (p);

    if (found.size() == 1)
    {
        menu.addSectionHeader (found[0]->getName (64) + ": " + found[0]->getCurrentValueAsText());
        addItems (menu, *found[0]);
        return menu;
    }
    for (auto* p : found)
    {
        juce::PopupMenu sub;
        addItems (sub, *p);
        menu.addSubMenu (p->getName (64) + ": " + p->getCurrentValueAsText(), sub);
    }
    return menu;
}

void ControlMenu::show (const juce::StringArray& parameterIds, juce::Point<int> screenPosition)
{
    auto menu = createMenu (parameterIds);
    if (menu.getNumItems() == 0)
        return;
    menu.setLookAndFeel (&editor.getLookAndFeel());
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }));
}

//==============================================================================
juce::String ControlMenu::enterText (EditorContext& context, juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto plain = Params::readValueText (parameter, text);
    if (! plain || ! std::isfinite (*plain))
        return "\"" + text.trim() + "\" is not a value for " + parameter.getName (64) + ". Type a number, with or without its unit, as in \""
               + parameter.getCurrentValueAsText() + "\".";
    const auto& range = parameter.getNormalisableRange();
    const float clamped = juce::jlimit (range.start, range.end, *plain);
    context.edit (parameter, parameter.convertTo0to1 (range.snapToLegalValue (clamped)));
    return {};
}

void ControlMenu::resetToDefault (EditorContext& context, juce::RangedAudioParameter& parameter)
{
    context.edit (parameter, parameter.getDefaultValue());
}

//==============================================================================
void ControlMenu::showValueEntry (const juce::String& parameterId, const juce::String& typed, const juce::String& problem)
{
    auto* parameter = context.parameter (parameterId);
    if (parameter == nullptr)
        return;
    closeDialogs();
    dialogParameter = parameterId;

    const juce::String prompt = "Enter a value for " + parameter->getName (64) + ":";
    dialog = std::make_unique<juce::AlertWindow> (parameter->getName (64), prompt, juce::MessageBoxIconType::NoIcon, &editor);
    // Inside the window, unscaled, like the other dialogs: it follows the theme.
    editor.addAndMakeVisible (*dialog);
    dialog->addTextEditor ("value", typed.isNotEmpty() ? typed : parameter->getCurrentValueAsText());
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0);
    dialog->setEscapeKeyCancels (true);
    if (problem.isNotEmpty())
        dialog->setMessage (prompt + "\n\n" + problem);
    enterDialog();
}

void ControlMenu::enterDialog()
{
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [this, safe = juce::Component::SafePointer<juce::AudioProcessorEditor> (&editor),
                                  shown = juce::Component::SafePointer<juce::AlertWindow> (dialog.get())] (int result)
                                 {
                                     if (safe != nullptr && shown != nullptr && dialog.get() == shown.getComponent())
                                         valueEntryFinished (result);
                                 }),
                             false);
    if (auto* field = dialog->getTextEditor ("value"))
    {
        field->grabKeyboardFocus();
        field->selectAll();
    }
}

void ControlMenu::valueEntryFinished (int result)
{
    if (dialog == nullptr)
        return;
    const auto text = dialog->getTextEditorContents ("value");
    auto* parameter = context.parameter (dialogParameter);
    if (result != 1 || parameter == nullptr)
    {
        closeDialogs();
        return;
    }
    if (const auto problem = enterText (context, *parameter, text); problem.isNotEmpty())
    {
        // Bad text: the value stays, the dialog says why and keeps the text.
        showValueEntry (dialogParameter, text, problem);
        return;
    }
    closeDialogs();
}

void ControlMenu::closeDialogs()
{
    if (dialog == nullptr)
        return;
    dialog->exitModalState (0);
    dialog.reset();
    // Keys play notes again.
    if (editor.isShowing())
        editor.grabKeyboardFocus();
}
