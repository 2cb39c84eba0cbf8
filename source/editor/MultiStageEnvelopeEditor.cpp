#include "editor/MultiStageEnvelopeEditor.h"

MultiStageEnvelopeEditor::MultiStageEnvelopeEditor (EditorContext& c) : context (c) {}

void MultiStageEnvelopeEditor::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId).withAlpha (0.78f));
    g.setFont (juce::Font (13.0f));
    g.drawText ("ENVELOPES", juce::Rectangle<int> (4, 0, juce::jmax (getWidth() - 8, 0), juce::jmin (getHeight(), 14)),
                juce::Justification::centredLeft, false);
}
