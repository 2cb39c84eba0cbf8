#pragma once

#include "editor/EditorContext.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Every control's right-click menu: "Enter value...", "Reset to default",
// the MIDI learn items and, in hosts that offer them, the host's own items
// for the parameter. A control that edits several parameters (a resonator
// handle) gets a sub-menu for each. Every change is one undoable edit.
// Message thread only; the editor owns it.
class ControlMenu
{
public:
    ControlMenu (EditorContext&, juce::AudioProcessorEditor& editor);
    ~ControlMenu();

    static constexpr const char* enterValueText = "Enter value...";
    static constexpr const char* resetText = "Reset to default";

    // The menu for these parameters; unknown IDs are left out.
    juce::PopupMenu createMenu (const juce::StringArray& parameterIds);
    void show (const juce::StringArray& parameterIds, juce::Point<int> screenPosition);

    // The typed value dialog, pre-filled with the value's text; `problem`,
    // when given, says what was wrong with the last try.
    void showValueEntry (const juce::String& parameterId, const juce::String& typed = {}, const juce::String& problem = {});
    // The dialog's result: 1 OK, 0 Cancel.
    void valueEntryFinished (int result);
    juce::AlertWindow* getValueDialog() const noexcept { return dialog.get(); }
    void closeDialogs();

    // Sets the parameter from text as its read-out shows it, with or
    // without the unit. Returns why not when the text is not a value: the
    // parameter is then left alone.
    static juce::String enterText (EditorContext&, juce::RangedAudioParameter&, const juce::String& text);
    static void resetToDefault (EditorContext&, juce::RangedAudioParameter&);

private:
    void addItems (juce::PopupMenu&, juce::RangedAudioParameter&);
    void enterDialog();

    EditorContext& context;
    juce::AudioProcessorEditor& editor;
    std::unique_ptr<juce::AlertWindow> dialog;
    juce::String dialogParameter;

    JUCE_DECLARE_NON_COPYABLE (ControlMenu)
};
