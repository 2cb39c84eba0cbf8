#pragma once

#include "editor/EditorContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The tuning entry beside the preset header: a button showing the current
// tuning's name whose menu loads a Scala scale or keyboard mapping or goes
// back to standard tuning. Files are chosen without a modal loop; a file
// that cannot be used leaves the tuning as it was and says why, naming its
// line, in a dialog inside the window.
class TuningMenu : public juce::Component
{
public:
    explicit TuningMenu (EditorContext&);
    ~TuningMenu() override;

    // Canvas bounds when the skin names none ("header/tuning"): right of
    // the preset header.
    static juce::Rectangle<int> canvasBounds() { return { 408, 8, 170, 24 }; }

    void resized() override;
    // The editor's timer: follows changes made elsewhere (a host restoring
    // its state).
    void refresh();

    // The error dialog becomes a child of this component (the editor).
    void setDialogParent (juce::Component* parent) noexcept { dialogParent = parent; }
    void closeDialogs();

    enum MenuItem
    {
        loadScaleItem = 1,
        loadMappingItem,
        standardItem
    };
    juce::PopupMenu createMenu() const;
    void showMenu();
    void menuFinished (int result);

    // What a chosen file does: load it, or show why not. An empty file
    // (the chooser dismissed) does nothing.
    void scaleChosen (const juce::File&);
    void mappingChosen (const juce::File&);
    void showError (const juce::String& message);

    juce::AlertWindow* getErrorDialog() const noexcept { return errorDialog.get(); }
    juce::FileChooser* getFileChooser() const noexcept { return chooser.get(); }

    // "Tuning: Standard", "Tuning: bohlen-pierce + bp-a",...
    juce::String buttonText() const;

    static constexpr const char* errorTitle = "Tuning not loaded";

    juce::TextButton button;

private:
    void chooseFile (bool isScale);
    void fileChosen (const juce::File&, bool isScale);
    void show();

    EditorContext& context;
    int shownVersion = -1;
    juce::Component* dialogParent = nullptr;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> errorDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningMenu)
};
