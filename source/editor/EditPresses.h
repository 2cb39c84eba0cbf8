#pragma once

#include "editor/ControlMenu.h"
#include "engine/EditHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Watches every press inside the editor's canvas. A left press to its
// release is one undo step, whatever the control writes meanwhile (a drag,
// a point moved on the envelope). A right press on a control opens its
// menu: the parameter named by the control's parameterIdProperty, or those
// a ParameterSource has at that point. Message thread only.
class EditPresses : private juce::MouseListener
{
public:
    EditPresses (juce::Component& canvas, EditHistory&, ControlMenu&);
    ~EditPresses() override;

    // The parameters a right press at `local` on `component` is about,
    // looking up from it to the canvas.
    juce::StringArray parametersFor (juce::Component& component, juce::Point<float> local) const;

    // From the editor's timer: a press whose release never came (the
    // control went mid-drag) ends its step once no button is down.
    void tick();
    bool isPressOpen() const noexcept { return pressOpen; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void endPress();

    juce::Component& canvas;
    EditHistory& history;
    ControlMenu& menu;
    bool pressOpen = false;

    JUCE_DECLARE_NON_COPYABLE (EditPresses)
};
