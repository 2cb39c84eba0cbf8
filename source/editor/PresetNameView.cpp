#include "editor/PresetNameView.h"

#include "editor/FallbackFont.h"
#include "presets/PresetSearch.h"

#include <algorithm>
#include <cmath>

PresetNameView::PresetNameView()
{
    setInterceptsMouseClicks (false, false);
}

void PresetNameView::setPreset (const juce::String& shownName, const juce::String& newCategory, bool isEdited)
{
    if (shownName == name && newCategory == category && isEdited == edited)
        return;
    name = shownName;
    category = newCategory;
    edited = isEdited;
    setTitle (edited ? name + " (edited)" : name);
    repaint();
}

juce::String PresetNameView::categoryOf (const juce::String& presetName)
{
    // The innermost folder: the button has room for one.
    return PresetSearch::categoryOf (presetName).fromLastOccurrenceOf ("/", false, false);
}

void PresetNameView::paint (juce::Graphics& g)
{
    auto area = getLocalBounds().reduced (6, 0);
    const auto text = getLookAndFeel().findColour (juce::TextButton::textColourOffId);

    // The mark, then the category (at most 40 % of the width), then the name
    // in what is left: a long name is shortened, the mark never hidden.
    auto markArea = area.removeFromLeft (10);
    if (edited)
    {
        g.setColour (getLookAndFeel().findColour (juce::Slider::thumbColourId));
        g.fillEllipse (markArea.withSizeKeepingCentre (6, 6).toFloat());
    }

    if (category.isNotEmpty())
    {
        const auto small = FallbackFont::fontFor (category, 10.0f);
        const auto width = std::min ((int) std::ceil (small.getStringWidthFloat (category)) + 4, area.getWidth() * 2 / 5);
        g.setColour (text.withMultipliedAlpha (0.55f));
        g.setFont (small);
        g.drawFittedText (category, area.removeFromRight (width), juce::Justification::centredRight, 1, 1.0f);
    }

    g.setColour (text);
    g.setFont (FallbackFont::fontFor (name, std::min (15.0f, (float) getHeight() * 0.6f)));
    g.drawFittedText (name, area.withTrimmedRight (4), juce::Justification::centred, 1, 1.0f);
}
