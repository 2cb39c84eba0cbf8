#include "editor/PresetHeader.h"

#include "presets/PresetManager.h"

PresetHeader::PresetHeader (EditorContext& c) : context (c)
{
    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    for (auto* b : { &previousButton, &presetButton, &nextButton, &saveButton, &saveAsButton })
        addAndMakeVisible (*b);
    refresh();
}

PresetHeader::~PresetHeader() = default;

void PresetHeader::refresh()
{
    const auto& name = context.presets.getCurrentPresetName();
    if (name == shownName && presetButton.getButtonText().isNotEmpty())
        return;
    shownName = name;
    presetButton.setButtonText (name.isEmpty() || name == "Default" ? juce::String ("Select Preset...")
                                                                      : PresetManager::getDisplayName (name));
}

void PresetHeader::resized()
{
    // Canvas places, relative to the header's origin at (10, 8).
    const auto place = [] (juce::Component& b, int x, int width) { b.setBounds (x - 10, 0, width, 24); };
    place (previousButton, 10, 24);
    place (presetButton, 39, 180);
    place (nextButton, 224, 24);
    place (saveButton, 253, 60);
    place (saveAsButton, 318, 80);
}
