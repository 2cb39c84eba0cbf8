#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the preset button shows, drawn over it: a dot while the sound
// differs from the preset as loaded or saved, the preset's name, and its
// category dimmed at the right. The button keeps its text (for tests and
// screen readers) but draws none; clicks pass through to it.
class PresetNameView : public juce::Component
{
public:
    PresetNameView();

    void setPreset (const juce::String& shownName, const juce::String& category, bool edited);

    const juce::String& getShownName() const noexcept { return name; }
    const juce::String& getCategory() const noexcept { return category; }
    bool showsEdited() const noexcept { return edited; }

    // The folder a preset sits in, without "Factory/": "Keys & Mallets" for
    // "Factory/Keys & Mallets/Marimba", "Bass" for "Bass/Kick 01", empty for
    // "Factory/Init", "Kick" or no preset.
    static juce::String categoryOf (const juce::String& presetName);

    void paint (juce::Graphics&) override;

private:
    juce::String name, category;
    bool edited = false;
};
