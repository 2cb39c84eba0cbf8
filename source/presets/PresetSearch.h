#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Finding presets by what a user types: every preset's name and category
// folded once (letter case and accents dropped, "Café" and "CAFE" alike),
// then each query word must occur in the folded name or category. Built
// from the library's list; holds no files. Message thread only.
class PresetSearch
{
public:
    struct Entry
    {
        juce::String presetName; // "Factory/Keys & Mallets/43 Glass Piano"
        juce::String shown;      // "Glass Piano"
        juce::String category;   // "Keys & Mallets"; empty outside a folder
        bool factory = false;
        std::u32string folded;   // name and category, folded, "\n" between
    };

    PresetSearch() = default;
    explicit PresetSearch (const juce::StringArray& presetNames);

    const std::vector<Entry>& entries() const noexcept { return all; }
    // The categories in the order they first appear in the list, each once.
    const juce::StringArray& categories() const noexcept { return categoryNames; }

    // Indices into entries(), in list order: every entry whose text holds
    // each word of `query` (folded; empty matches all) and, when `category`
    // is not empty, that lies in it.
    std::vector<int> find (const juce::String& query, const juce::String& category = {}) const;

    // The folder a preset sits in, without "Factory/": "Keys & Mallets" for
    // "Factory/Keys & Mallets/Marimba", "Bass" for "Bass/Kick 01", empty for
    // "Factory/Init" and "Kick".
    static juce::String categoryOf (const juce::String& presetName);

    // Lower case without accents: "Élan Ñ" gives "elan n". Letters outside
    // Latin scripts stay as they are.
    static std::u32string fold (const juce::String& text);

private:
    std::vector<Entry> all;
    juce::StringArray categoryNames;
};
