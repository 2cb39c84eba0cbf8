#pragma once

#include "engine/EditHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Undo and redo in the header. Enabled while there is something to undo or
// redo; the editor's timer calls refresh() (two comparisons when nothing
// changed).
class HistoryButtons : public juce::Component
{
public:
    explicit HistoryButtons (EditHistory&);

    static juce::Rectangle<int> canvasBounds() { return { 588, 8, 116, 24 }; }

    void refresh();
    void resized() override;

    juce::TextButton undoButton { "Undo" }, redoButton { "Redo" };

private:
    EditHistory& history;
};
