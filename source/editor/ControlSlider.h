#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider as every control of the editor uses it. The right button never
// moves it (its press opens the control's menu, handled above it), and Shift
// while dragging moves it at a tenth of the speed, in every drag mode; Ctrl
// keeps JUCE's velocity drag.
class ControlSlider : public juce::Slider
{
public:
    using juce::Slider::Slider;

    static constexpr float fineFactor = 0.1f;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    bool menuPress = false;
    // The slider sees a pointer that moved a tenth as far while Shift was
    // held: releasing Shift continues from there instead of jumping.
    juce::Point<float> lastPosition, virtualPosition;
};
