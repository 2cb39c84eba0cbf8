#pragma once

#include "editor/EditorContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The preset row at the window's top left: previous, the preset menu,
// next, Save and Save As. Placed at canvas (10, 8, 388, 24); the buttons
// keep their canvas places inside it.
class PresetHeader : public juce::Component
{
public:
    explicit PresetHeader (EditorContext&);
    ~PresetHeader() override;

    // Canvas bounds of the header.
    static juce::Rectangle<int> canvasBounds() { return { 10, 8, 388, 24 }; }

    // The editor's timer: keeps the shown name and navigation in step with
    // the preset library (a host may restore a state meanwhile).
    void refresh();

    void resized() override;

    juce::TextButton previousButton { "<" }, presetButton { "Select Preset..." }, nextButton { ">" },
        saveButton { "Save" }, saveAsButton { "Save As..." };

private:
    EditorContext& context;
    juce::String shownName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetHeader)
};
