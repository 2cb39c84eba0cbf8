#pragma once

#include "editor/ConfirmDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The product name at the top right of the window. A click shows About:
// name, maker and version, over the editor. Its tooltip says what the
// computer keyboard plays (set by the editor).
class AboutTitle : public juce::Label
{
public:
    AboutTitle();

    void mouseUp (const juce::MouseEvent&) override;
    void showAbout();
    juce::AlertWindow* getAboutWindow() const noexcept { return dialog.window(); }

    // "Vorlin V2 1.1.1 by Halvoric Audio".
    static juce::String aboutText();

private:
    ConfirmDialog dialog;
};
