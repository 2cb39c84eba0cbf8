#pragma once

#include "editor/EditorContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The four eight-stage envelopes (VOL, ENV 1-3) as a graph on a
// logarithmic time axis, with the play head of the voice the displays
// follow. Reads and writes its parameters directly; the editor repaints it
// on every tick.
class MultiStageEnvelopeEditor : public juce::Component
{
public:
    explicit MultiStageEnvelopeEditor (EditorContext&);

    void paint (juce::Graphics&) override;

private:
    EditorContext& context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiStageEnvelopeEditor)
};
