#pragma once

#include "editor/EditorContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The four LFOs in one panel: tabs choose the LFO, one set of unattached
// controls edits it, a small plot shows one cycle and the current phase.
class LfoEditor : public juce::Component
{
public:
    explicit LfoEditor (EditorContext&);

    // The editor's timer: the chosen LFO's values into the controls.
    void refresh();

    void paint (juce::Graphics&) override;

private:
    EditorContext& context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoEditor)
};
