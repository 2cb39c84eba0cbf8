#include "editor/SharedFilterEditor.h"

SharedFilterEditor::SharedFilterEditor (EditorContext& c, int index) : context (c), filterIndex (juce::jlimit (0, 1, index)) {}

void SharedFilterEditor::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId).withAlpha (0.7f));
    g.setFont (juce::Font (13.0f));
    g.drawText ("FILTER " + juce::String (filterIndex + 1), juce::Rectangle<int> (7, 4, juce::jmax (getWidth() - 130, 0), 16),
                juce::Justification::centredLeft, false);
}
