#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <set>

// The presets a user starred, kept in a small text file beside the preset
// folder: a first line naming the format, then one preset name per line.
// Each change is written at once, merged into what the file holds then
// (another instance may have changed it), through a temporary file. A file
// that is missing counts as empty; one that cannot be read as this format
// is ignored and never written over. Message thread only.
class Favourites
{
public:
    static constexpr const char* header = "Vorlin V2 favourites 1";

    // "~/.local/share/Vorlin V2/Favourites.txt".
    static juce::File file();

    // Reads the file again; nothing when it is missing or unreadable.
    void load();

    bool contains (const juce::String& presetName) const { return names.count (presetName) > 0; }
    const std::set<juce::String>& all() const noexcept { return names; }

    // Stars or unstars a preset and writes the file. False, with the file
    // untouched, when it exists but is not a favourites file, or the write
    // failed; the star then holds for this session only.
    bool set (const juce::String& presetName, bool favourite);

    // The names a file's bytes hold; nothing when they are not this format.
    static std::optional<std::set<juce::String>> parse (const void* data, size_t size);

private:
    std::set<juce::String> names;
};
