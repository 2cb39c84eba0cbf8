#include "editor/LfoEditor.h"

LfoEditor::LfoEditor (EditorContext& c) : context (c) { refresh(); }

void LfoEditor::refresh() {}

void LfoEditor::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId).withAlpha (0.65f));
    g.setFont (juce::Font (13.0f));
    g.drawText ("LFO", juce::Rectangle<int> (7, 7, juce::jmin (juce::jmax (getWidth() - 14, 0), 36), juce::jmin (juce::jmax (getHeight() - 14, 0), 24)),
                juce::Justification::centredLeft, false);
}
