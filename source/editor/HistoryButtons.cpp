#include "editor/HistoryButtons.h"

HistoryButtons::HistoryButtons (EditHistory& h) : history (h)
{
    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z or Ctrl+Y)");
    undoButton.onClick = [this] { history.undo(); refresh(); };
    redoButton.onClick = [this] { history.redo(); refresh(); };
    for (auto* b : { &undoButton, &redoButton })
    {
        // A click must leave the keys to the instrument.
        b->setWantsKeyboardFocus (false);
        // On the press: a press is an open edit step until its release, and
        // undo waits for no step to be open.
        b->setTriggeredOnMouseDown (true);
        addAndMakeVisible (*b);
    }
    refresh();
}

void HistoryButtons::refresh()
{
    if (undoButton.isEnabled() != history.canUndo())
        undoButton.setEnabled (history.canUndo());
    if (redoButton.isEnabled() != history.canRedo())
        redoButton.setEnabled (history.canRedo());
}

void HistoryButtons::resized()
{
    const int half = (getWidth() - 4) / 2;
    undoButton.setBounds (0, 0, half, getHeight());
    redoButton.setBounds (getWidth() - half, 0, half, getHeight());
}
