#pragma once

#include "editor/ConfirmDialog.h"
#include "editor/EditorContext.h"
#include "editor/PresetBrowser.h"
#include "editor/PresetNameView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

struct PresetItem;

// The preset row at the window's top left: previous, the preset menu,
// next, Save and Save As. Placed at canvas (10, 8, 388, 24); the buttons
// keep their canvas places inside it. Every load and save goes through the
// preset library; the header shows the library's current name.
class PresetHeader : public juce::Component
{
public:
    explicit PresetHeader (EditorContext&);
    ~PresetHeader() override;

    // Canvas bounds of the header.
    static juce::Rectangle<int> canvasBounds() { return { 10, 8, 388, 24 }; }

    // The editor's timer: keeps the shown name and navigation in step with
    // the preset library (a host may restore a state meanwhile).
    void refresh();

    void resized() override;

    // The Save As dialog becomes a child of this component, centred on it
    // (the editor: inside the plug-in's window in every host). Without one
    // it is a window of its own.
    void setDialogParent (juce::Component* parent) noexcept { dialogParent = parent; }
    // Closes the dialog; an open menu closes once its button is gone. Their
    // callbacks then find nothing to act on.
    void closeDialogs();

    // The menu: one sub-menu per folder, item IDs from 1 in depth-first
    // order; `ids` maps each to its preset name. The `current` preset and
    // the folders on its way carry a tick. Returns the next free ID.
    static int buildPresetMenu (juce::PopupMenu&, const PresetItem& folder, int nextId, std::map<int, juce::String>& ids,
                                const juce::String& current = {});
    // The menu of the presets on disk now; its IDs replace presetMenuIds.
    juce::PopupMenu createPresetMenu();
    // Opens it under the preset button; the choice arrives later.
    void showPresetMenu();
    // A menu result: 0 (dismissed) or an ID not in the last menu does nothing.
    void presetMenuFinished (int result);
    // The menu's last item, after the presets: opens the browser.
    static constexpr int browseItemId = 1 << 30;

    // The browser, centred on the dialog parent, the search field focused.
    void showBrowser();
    void closeBrowser();
    // nullptr until first opened; kept (with its filter) once it was.
    PresetBrowser* getBrowser() const noexcept { return browser.get(); }

    void selectPreset (const juce::String& presetName);
    // True while the sound differs from the current preset as it was loaded
    // or saved (never for no preset).
    bool isSoundEdited() const;
    // Brings the mark up to date now; the timer does it a few times a second.
    void updateEditedMark();
    // Runs `load` at once, or, when that would drop an edited sound, after
    // the user agreed to drop it.
    void leaveSoundThen (std::function<void()> load);
    const PresetNameView& getNameView() const noexcept { return nameView; }
    void updatePresetNavigation();
    void showPrevious();
    void showNext();

    // Save over the library's current preset; a factory preset or none
    // opens Save As instead, and a failure opens it with the reason.
    void save();
    // Opens the dialog pre-filled with `name`; `problem`, when given, is
    // shown under the prompt.
    void showSaveAs (const juce::String& name, const juce::String& problem = {});
    void saveAs() { showSaveAs (currentName()); }
    // The dialog's result: 1 Save, 0 Cancel. A name that would replace a
    // user preset asks first; Cancel there returns to the dialog.
    void saveDialogFinished (int result);

    juce::AlertWindow* getSaveDialog() const noexcept { return saveDialog.get(); }
    // The open question (replace a preset, leave an edited sound), if any.
    juce::AlertWindow* getQuestion() const noexcept { return question.window(); }
    const std::map<int, juce::String>& getPresetMenuIds() const noexcept { return presetMenuIds; }
    const juce::String& getEditorPresetName() const noexcept { return editorPresetName; }

    // "Select Preset..." for no preset, else the display name.
    static juce::String buttonTextFor (const juce::String& presetName);

    // A passing message on the preset button (a fit's progress or why it
    // failed); empty puts the preset's name back.
    void showStatus (const juce::String& text);
    std::function<void()> onFromRecording; // the menu's "From recording..."
    static constexpr int fromRecordingId = 1000000;

    static constexpr const char* dialogTitle = "Save Preset";
    static constexpr const char* dialogPrompt = "Enter preset name (use / for folders, e.g. Bass/Kick 01):";

    juce::TextButton previousButton { "<" }, presetButton { "Select Preset..." }, nextButton { ">" },
        saveButton { "Save" }, saveAsButton { "Save As..." };

private:
    juce::String currentName() const;
    void show (const juce::String& presetName, const juce::String& buttonText);
    int position (const juce::StringArray& list) const;
    void enterDialog();
    void saveUnder (const juce::String& name);

    EditorContext& context;
    juce::String editorPresetName { "Default" };
    PresetNameView nameView;
    int refreshCount = 0;
    std::map<int, juce::String> presetMenuIds;

    juce::Component* dialogParent = nullptr;
    std::unique_ptr<juce::AlertWindow> saveDialog;
    ConfirmDialog question;
    std::unique_ptr<PresetBrowser> browser;
    // What < and > step through: the browser's filter while it hides
    // presets, else the whole list.
    juce::StringArray steppingList() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetHeader)
};
