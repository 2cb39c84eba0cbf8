#pragma once

#include "editor/EditorContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One of the two output filters: cutoff, resonance and pan knobs, type
// selector (and on the first the topology of the pair), and its response
// measured by running the filter itself.
class SharedFilterEditor : public juce::Component
{
public:
    // filterIndex 0 or 1.
    SharedFilterEditor (EditorContext&, int filterIndex);

    void paint (juce::Graphics&) override;

    int getFilterIndex() const noexcept { return filterIndex; }

private:
    EditorContext& context;
    const int filterIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedFilterEditor)
};
