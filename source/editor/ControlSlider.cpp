#include "editor/ControlSlider.h"

void ControlSlider::mouseDown (const juce::MouseEvent& e)
{
    menuPress = e.mods.isPopupMenu();
    if (menuPress)
        return;
    lastPosition = virtualPosition = e.position;
    juce::Slider::mouseDown (e);
}

void ControlSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (menuPress)
        return;
    const auto moved = e.position - lastPosition;
    lastPosition = e.position;
    virtualPosition += e.mods.isShiftDown() ? moved * fineFactor : moved;
    juce::Slider::mouseDrag (e.withNewPosition (virtualPosition));
}

void ControlSlider::mouseUp (const juce::MouseEvent& e)
{
    if (std::exchange (menuPress, false))
        return;
    juce::Slider::mouseUp (e.withNewPosition (virtualPosition));
}

void ControlSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        juce::Slider::mouseDoubleClick (e);
}
