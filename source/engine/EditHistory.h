#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Undo and redo of what the user changes in the editor. A step is the set of
// parameters an edit changed, each with its value before and after: a whole
// drag (press to release), a menu pick, a typed value, a preset load. Only
// edits that announce themselves here are recorded, so host automation and
// host state restores never enter it; undoing writes back only the
// parameters of that step. The processor owns it so that it outlives any
// editor. Message thread only.
class EditHistory
{
public:
    explicit EditHistory (juce::AudioProcessor&);

    // Steps kept; the oldest goes first. Each step holds at most one change
    // per parameter, so memory stays bounded.
    static constexpr int maxSteps = 200;

    // Writes between these become one step when the outermost one ends.
    void beginStep();
    void endStep();
    bool isStepOpen() const noexcept { return depth > 0; }

    struct ScopedStep
    {
        explicit ScopedStep (EditHistory& h) : history (h) { history.beginStep(); }
        ~ScopedStep() { history.endStep(); }
        EditHistory& history;
        JUCE_DECLARE_NON_COPYABLE (ScopedStep)
    };

    // Called by an edit before it writes the parameter: its value now is
    // what undo brings back (the first write of a step counts).
    void aboutToChange (const juce::AudioProcessorParameter&);
    // Before an edit that may change any parameter (a preset load).
    void aboutToChangeAll();

    // An edit from the editor: recorded, then set with host notification
    // as a gesture of its own unless `inGesture`.
    void set (juce::AudioProcessorParameter&, float normalised, bool inGesture = false);

    bool canUndo() const noexcept { return position > 0 && depth == 0; }
    bool canRedo() const noexcept { return position < (int) steps.size() && depth == 0; }
    bool undo();
    bool redo();
    // Undoable steps, then redoable ones.
    int undoSteps() const noexcept { return position; }
    int redoSteps() const noexcept { return (int) steps.size() - position; }
    void clear();

    // True while undo or redo writes: the writes are not edits.
    bool isApplying() const noexcept { return applying; }

private:
    struct Change
    {
        int index;
        float before, after;
    };
    using Step = std::vector<Change>;

    void apply (const Step&, bool forward);

    juce::AudioProcessor& processor;
    std::vector<Step> steps;
    int position = 0;   // steps before it are done
    Step open;
    int depth = 0;
    bool applying = false;

    JUCE_DECLARE_NON_COPYABLE (EditHistory)
};
