#pragma once

#include "presets/Favourites.h"
#include "presets/PresetSearch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The preset browser, opened from the preset menu: a search field that
// filters by name and category as one types (case and accents ignored), a
// choice of category or the starred presets, and the list of what matches
// with a star to click. Up and Down move through the list from the search
// field, Enter loads, Escape closes. The filter stays when the browser
// closes: the header's < and > step within it. Message thread only.
class PresetBrowser : public juce::Component,
                      private juce::ListBoxModel,
                      private juce::KeyListener
{
public:
    PresetBrowser();
    ~PresetBrowser() override;

    // Reads the library's list and the favourites file again.
    void refresh (const juce::StringArray& presetNames);
    void setCurrentPreset (const juce::String& presetName);

    // The presets the filter lets through, in list order.
    const juce::StringArray& shownPresets() const noexcept { return shown; }
    // True when the filter hides some presets.
    bool isFiltering() const;

    // Called with the chosen preset (Enter, a click); and on Escape.
    std::function<void (const juce::String&)> onChoose;
    std::function<void()> onClose;

    juce::TextEditor searchField;
    juce::ComboBox categoryBox;
    juce::ListBox list { "Presets", this };

    static constexpr const char* allCategories = "All";
    static constexpr const char* starred = "Favourites";

    // Up, Down, Page Up, Page Down, Enter and Escape, as the search field
    // and the list pass them on; false for other keys.
    bool handleKey (const juce::KeyPress&);

    // Stars or unstars a row's preset.
    void toggleFavourite (int row);
    const Favourites& favourites() const noexcept { return stars; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applyFilter();
    void chooseRow (int row);

    int getNumRows() override { return shown.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override { chooseRow (row); }
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return handleKey (key); }

    PresetSearch search;
    Favourites stars;
    juce::StringArray shown;
    juce::String current;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
