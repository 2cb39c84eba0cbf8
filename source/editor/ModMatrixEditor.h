#pragma once

#include "editor/EditorContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The eight modulation slots: toggle, source, destination and amount per
// row. Unattached controls; refresh() shows the parameters.
class ModMatrixEditor : public juce::Component
{
public:
    explicit ModMatrixEditor (EditorContext&);

    // The editor's timer: every slot's values and row styling.
    void refresh();

    void paint (juce::Graphics&) override;

private:
    EditorContext& context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModMatrixEditor)
};
