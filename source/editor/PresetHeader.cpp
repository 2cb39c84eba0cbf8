#include "editor/PresetHeader.h"

#include "editor/PresetSaveRules.h"
#include "presets/PresetManager.h"

#include <algorithm>

PresetHeader::PresetHeader (EditorContext& c) : context (c)
{
    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    for (auto* b : { &previousButton, &presetButton, &nextButton, &saveButton, &saveAsButton })
        addAndMakeVisible (*b);
    // The name view draws the button's text, with the mark and category.
    presetButton.setColour (juce::TextButton::textColourOffId, juce::Colours::transparentBlack);
    presetButton.setColour (juce::TextButton::textColourOnId, juce::Colours::transparentBlack);
    addAndMakeVisible (nameView);

    presetButton.onClick = [this] { showPresetMenu(); };
    previousButton.onClick = [this] { showPrevious(); };
    nextButton.onClick = [this] { showNext(); };
    saveButton.onClick = [this] { save(); };
    saveAsButton.onClick = [this] { saveAs(); };

    const auto name = currentName();
    show (name, buttonTextFor (name));
}

PresetHeader::~PresetHeader() { closeDialogs(); }

void PresetHeader::closeDialogs()
{
    // Deleting a modal window ends its modal state; the callback, run later,
    // sees that the dialog is gone.
    question.close();
    saveDialog.reset();
    closeBrowser();
}

juce::String PresetHeader::buttonTextFor (const juce::String& presetName)
{
    return presetName.isEmpty() || presetName == "Default" ? juce::String ("Select Preset...")
                                                           : PresetManager::getDisplayName (presetName);
}

juce::String PresetHeader::currentName() const { return context.presets.getCurrentPresetName(); }

void PresetHeader::show (const juce::String& presetName, const juce::String& buttonText)
{
    editorPresetName = presetName;
    presetButton.setButtonText (buttonText);
    nameView.setPreset (buttonText, PresetNameView::categoryOf (presetName), isSoundEdited());
    updatePresetNavigation();
}

void PresetHeader::showStatus (const juce::String& text)
{
    const auto name = currentName();
    show (name, text.isNotEmpty() ? text : buttonTextFor (name));
}

bool PresetHeader::isSoundEdited() const
{
    const auto& reference = context.presets.getReferenceState();
    const auto name = currentName();
    return name != "Default" && reference.isValid() && ! PresetManager::statesMatch (context.parameters.copyState(), reference);
}

void PresetHeader::updateEditedMark()
{
    nameView.setPreset (nameView.getShownName(), nameView.getCategory(), isSoundEdited());
}

void PresetHeader::leaveSoundThen (std::function<void()> load)
{
    if (! isSoundEdited())
    {
        load();
        return;
    }
    question.open (dialogParent, "Unsaved Changes",
                   "\"" + nameView.getShownName() + "\" has changes that are not saved. Drop them and load another preset?",
                   { { "Load", 1 }, { "Cancel", 0 } },
                   [safe = juce::Component::SafePointer<PresetHeader> (this), load] (int answer)
                   {
                       if (safe != nullptr && answer == 1)
                           load();
                   });
}

void PresetHeader::refresh()
{
    // Only a change made elsewhere (a host restoring its state): the text
    // after Save As stays as it was put.
    const auto name = currentName();
    if (name != editorPresetName)
        show (name, buttonTextFor (name));
    // Comparing the whole state costs a copy of it: a few times a second.
    else if (++refreshCount % 6 == 0)
        updateEditedMark();
}

void PresetHeader::resized()
{
    // Canvas places, relative to the header's origin at (10, 8).
    const auto place = [] (juce::Component& b, int x, int width) { b.setBounds (x - 10, 0, width, 24); };
    place (previousButton, 10, 24);
    place (presetButton, 39, 180);
    place (nextButton, 224, 24);
    place (saveButton, 253, 60);
    place (saveAsButton, 318, 80);
    nameView.setBounds (presetButton.getBounds());
}

//==============================================================================
int PresetHeader::buildPresetMenu (juce::PopupMenu& menu, const PresetItem& folder, int nextId, std::map<int, juce::String>& ids,
                                   const juce::String& current)
{
    for (const auto& child : folder.children)
    {
        if (child.isFolder)
        {
            juce::PopupMenu sub;
            const int first = nextId;
            nextId = buildPresetMenu (sub, child, nextId, ids, current);
            bool holdsCurrent = false;
            for (int id = first; id < nextId && ! holdsCurrent; ++id)
                holdsCurrent = ids[id] == current;
            menu.addSubMenu (child.name, sub, true, nullptr, holdsCurrent);
        }
        else
        {
            menu.addItem (nextId, PresetManager::getDisplayName (child.presetName), true, child.presetName == current);
            ids[nextId] = child.presetName;
            ++nextId;
        }
    }
    return nextId;
}

juce::PopupMenu PresetHeader::createPresetMenu()
{
    // Read from disk each time: presets added meanwhile appear.
    presetMenuIds.clear();
    juce::PopupMenu menu;
    buildPresetMenu (menu, context.presets.getPresetTree(), 1, presetMenuIds, currentName());
    menu.addSeparator();
    menu.addItem (browseItemId, "Browse Presets...");
    if (onFromRecording)
        menu.addItem (fromRecordingId, "From recording...");
    return menu;
}

void PresetHeader::showPresetMenu()
{
    createPresetMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetButton),
                        [safe = juce::Component::SafePointer<PresetHeader> (this)] (int result)
                        {
                            if (safe != nullptr)
                                safe->presetMenuFinished (result);
                        });
}

void PresetHeader::presetMenuFinished (int result)
{
    if (result < 1)
        return;
    if (result == fromRecordingId && onFromRecording)
        return onFromRecording();
    if (result == browseItemId)
    {
        showBrowser();
        return;
    }
    const auto found = presetMenuIds.find (result);
    if (found != presetMenuIds.end())
        leaveSoundThen ([this, name = found->second] { selectPreset (name); });
}

void PresetHeader::selectPreset (const juce::String& presetName)
{
    {
        // One step: undo brings back the sound before the load.
        const EditHistory::ScopedStep step (context.history);
        context.history.aboutToChangeAll();
        context.presets.loadPreset (presetName);
    }
    const auto name = currentName();
    show (name, buttonTextFor (name));
}

int PresetHeader::position (const juce::StringArray& list) const
{
    return list.indexOf (editorPresetName); // exact, case-sensitive
}

juce::StringArray PresetHeader::steppingList() const
{
    if (browser != nullptr && browser->isFiltering())
        return browser->shownPresets();
    return context.presets.getAvailablePresets();
}

void PresetHeader::updatePresetNavigation()
{
    const auto list = steppingList();
    const int p = position (list), n = list.size();
    previousButton.setEnabled (p > 0);
    nextButton.setEnabled (n > 0 && (p < 0 || p < n - 1));
}

void PresetHeader::showPrevious()
{
    const auto list = steppingList();
    const int p = position (list);
    if (p > 0)
        leaveSoundThen ([this, name = list[p - 1]] { selectPreset (name); });
}

void PresetHeader::showNext()
{
    const auto list = steppingList();
    if (list.isEmpty())
        return;
    const int p = position (list);
    if (p < 0)
        leaveSoundThen ([this, name = list[0]] { selectPreset (name); });
    else if (p < list.size() - 1)
        leaveSoundThen ([this, name = list[p + 1]] { selectPreset (name); });
}

//==============================================================================
void PresetHeader::save()
{
    // The library's name, not the shown copy: a host may have restored
    // another preset since.
    const auto name = currentName();
    if (name.isEmpty() || name == "Default" || name.startsWith ("Factory/"))
    {
        saveAs();
        return;
    }

    if (const auto refused = PresetSaveRules::refusal (name); refused.isNotEmpty())
    {
        showSaveAs (name, refused);
        return;
    }

    if (! context.presets.savePreset (name))
        showSaveAs (name, PresetSaveRules::writeFailure (name));
}

void PresetHeader::showSaveAs (const juce::String& name, const juce::String& problem)
{
    closeDialogs();

    saveDialog = std::make_unique<juce::AlertWindow> (dialogTitle, dialogPrompt, juce::MessageBoxIconType::NoIcon, dialogParent);
    // In the editor before anything is added: the message and the typed
    // name take their colours when laid out, from the look-and-feel the
    // dialog has then, and only the editor's follows the theme.
    if (dialogParent != nullptr)
        dialogParent->addAndMakeVisible (*saveDialog);
    saveDialog->addTextEditor ("name", PresetSaveRules::prefill (name));
    if (auto* field = saveDialog->getTextEditor ("name"))
        field->setSelectAllWhenFocused (false); // the caret at the end, as pre-filled
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0);
    saveDialog->setEscapeKeyCancels (true);
    if (problem.isNotEmpty())
        saveDialog->setMessage (juce::String (dialogPrompt) + "\n\n" + problem);

    enterDialog();
    if (auto* field = saveDialog->getTextEditor ("name"))
        field->moveCaretToEnd();
}

void PresetHeader::enterDialog()
{
    // Both the header and this very dialog must still exist: the callback
    // runs later, after the editor may have closed or another dialog opened.
    saveDialog->enterModalState (true,
                                 juce::ModalCallbackFunction::create (
                                     [safe = juce::Component::SafePointer<PresetHeader> (this),
                                      dialog = juce::Component::SafePointer<juce::AlertWindow> (saveDialog.get())] (int result)
                                     {
                                         if (safe != nullptr && dialog != nullptr && safe->saveDialog.get() == dialog.getComponent())
                                             safe->saveDialogFinished (result);
                                     }),
                                 false);
    if (auto* field = saveDialog->getTextEditor ("name"))
        field->grabKeyboardFocus();
}

void PresetHeader::saveDialogFinished (int result)
{
    if (saveDialog == nullptr)
        return;

    const auto text = saveDialog->getTextEditorContents ("name"); // as typed: no trimming
    if (result != 1 || text.isEmpty())
    {
        closeDialogs();
        return;
    }

    // A refused name or a failed write keeps the dialog open with the reason
    // and the header as it was.
    const auto reopen = [this] (const juce::String& problem)
    {
        saveDialog->setMessage (juce::String (dialogPrompt) + "\n\n" + problem);
        enterDialog();
    };

    if (const auto refused = PresetSaveRules::refusal (text); refused.isNotEmpty())
    {
        reopen (refused);
        return;
    }

    if (PresetSaveRules::wouldOverwrite (text))
    {
        question.open (dialogParent, "Replace Preset?",
                       "A preset named \"" + text + "\" exists. Replace it with the sound you hear now?",
                       { { "Replace", 1 }, { "Cancel", 0 } },
                       [safe = juce::Component::SafePointer<PresetHeader> (this), text] (int answer)
                       {
                           if (safe == nullptr || safe->saveDialog == nullptr)
                               return;
                           if (answer == 1)
                               safe->saveUnder (text);
                           else
                               safe->enterDialog(); // back to the name, as typed
                       });
        return;
    }

    saveUnder (text);
}

void PresetHeader::saveUnder (const juce::String& text)
{
    // A failed write leaves the library's name as it was.
    if (! context.presets.savePreset (text))
    {
        saveDialog->setMessage (juce::String (dialogPrompt) + "\n\n" + PresetSaveRules::writeFailure (text));
        enterDialog();
        return;
    }

    closeDialogs();
    // The last path segment as typed: leading numbers stay.
    show (text, text.fromLastOccurrenceOf ("/", false, false));
}

//==============================================================================
void PresetHeader::showBrowser()
{
    if (browser == nullptr)
    {
        browser = std::make_unique<PresetBrowser>();
        browser->onChoose = [this] (const juce::String& name)
        {
            leaveSoundThen ([this, name]
            {
                selectPreset (name);
                if (browser != nullptr)
                    browser->setCurrentPreset (currentName());
            });
        };
        browser->onClose = [this] { closeBrowser(); };
    }
    // Read from disk each time, like the menu.
    browser->refresh (context.presets.getAvailablePresets());
    browser->setCurrentPreset (currentName());

    auto* parent = dialogParent != nullptr ? dialogParent : getParentComponent();
    if (parent == nullptr)
        return;
    parent->addAndMakeVisible (*browser);
    const auto area = parent->getLocalBounds();
    browser->setSize (std::min (460, area.getWidth() - 40), std::min (560, area.getHeight() - 40));
    browser->setCentrePosition (area.getCentre());
    browser->toFront (false);
    if (browser->isShowing())
        browser->searchField.grabKeyboardFocus();
}

void PresetHeader::closeBrowser()
{
    if (browser == nullptr)
        return;
    browser->setVisible (false);
    if (auto* parent = browser->getParentComponent())
        parent->removeChildComponent (browser.get());
    updatePresetNavigation();
}
