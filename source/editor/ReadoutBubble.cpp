#include "editor/ReadoutBubble.h"

namespace ReadoutBubble
{
namespace
{
    const juce::Font font (11.0f);
    constexpr float lineHeight = 13.0f, padding = 4.0f;
}

juce::Rectangle<float> boxFor (const juce::String& text, juce::Point<float> anchor, juce::Rectangle<float> area)
{
    const auto lines = juce::StringArray::fromLines (text);
    float width = 0.0f;
    for (const auto& line : lines)
        width = juce::jmax (width, font.getStringWidthFloat (line));
    const float w = width + 2.0f * padding, h = (float) lines.size() * lineHeight + 2.0f * padding;
    // Right of and above the anchor, flipped where that leaves the area.
    float x = anchor.x + 10.0f, y = anchor.y - h - 6.0f;
    if (x + w > area.getRight())
        x = anchor.x - 10.0f - w;
    if (y < area.getY())
        y = anchor.y + 10.0f;
    return juce::Rectangle<float> (x, y, w, h).constrainedWithin (area);
}

void draw (juce::Graphics& g, const juce::String& text, juce::Point<float> anchor, juce::Rectangle<float> area)
{
    if (text.isEmpty())
        return;
    const auto box = boxFor (text, anchor, area);
    // The displays are dark in every theme: a dark box with white text.
    g.setColour (juce::Colour (0xe6101418));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    auto row = box.reduced (padding).withHeight (lineHeight);
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        g.drawText (line, row, juce::Justification::centredLeft, false);
        row.translate (0.0f, lineHeight);
    }
}
} // namespace ReadoutBubble
