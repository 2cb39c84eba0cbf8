#include "editor/ModMatrixEditor.h"

ModMatrixEditor::ModMatrixEditor (EditorContext& c) : context (c) { refresh(); }

void ModMatrixEditor::refresh() {}

void ModMatrixEditor::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId).withAlpha (0.78f));
    g.setFont (juce::Font (13.0f));
    g.drawText ("MODULATION MATRIX", juce::Rectangle<int> (8, 2, juce::jmax (getWidth() - 16, 0), 15),
                juce::Justification::centredLeft, false);
}
