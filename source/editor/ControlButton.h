#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A button bound to a parameter: a right-button press opens the control's
// menu (handled above it) and never clicks or toggles it.
class ControlButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void mouseDown (const juce::MouseEvent& e) override
    {
        menuPress = e.mods.isPopupMenu();
        if (! menuPress)
            juce::TextButton::mouseDown (e);
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! menuPress)
            juce::TextButton::mouseDrag (e);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! std::exchange (menuPress, false))
            juce::TextButton::mouseUp (e);
    }

private:
    bool menuPress = false;
};
