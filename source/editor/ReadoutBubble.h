#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The values of what is being dragged, in a small box beside the pointer's
// anchor (a handle, a point), kept inside `area`. Lines separated by "\n".
namespace ReadoutBubble
{
// The box the text takes beside `anchor`.
juce::Rectangle<float> boxFor (const juce::String& text, juce::Point<float> anchor, juce::Rectangle<float> area);
void draw (juce::Graphics&, const juce::String& text, juce::Point<float> anchor, juce::Rectangle<float> area);
} // namespace ReadoutBubble
