#pragma once

#include "skin/SkinThemes.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <map>

// The editor's appearance: design canvas, named rectangles ("sections") that
// place banks, modules and controls, the colour theme and its palette. One
// JSON file per user, shared by every instance; a default is embedded. Used
// on the message thread only.
//
// Consumers look things up with a fallback of their own (sectionOr,
// colourFor): a hand-edited file may lack any entry.
class VorlinSkin
{
public:
    struct Rect
    {
        int x = 0, y = 0, width = 0, height = 0;

        juce::Rectangle<int> toRectangle() const noexcept { return { x, y, width, height }; }
        bool operator== (const Rect& o) const noexcept { return x == o.x && y == o.y && width == o.width && height == o.height; }
        bool operator!= (const Rect& o) const noexcept { return ! operator== (o); }
    };

    // A huge canvas or rectangle would have the editor lay out and paint
    // for ever. Canvas sizes below 1 are stored as 0: "not set", the editor
    // uses its own.
    static constexpr int maxCanvasSize = 8192;
    static constexpr int maxCoordinate = 16384;

    // Deeper than the format's three levels, shallow enough for JUCE's
    // recursive parser; far more sections or colours than any layout has,
    // few enough for JUCE's object reader (quadratic in the members).
    static constexpr int maxNesting = 8;
    static constexpr int maxMembers = 1024;

    int canvasWidth = 0;
    int canvasHeight = 0;
    std::map<juce::String, Rect> sections;        // code-point order, case-sensitive
    std::map<juce::String, juce::Colour> palette;
    juce::String theme { SkinThemes::darkNeon };

    // The skin file, or the embedded default when there is none. A file
    // that exists but is not a skin (unreadable, not a regular file, over
    // 1 MiB, malformed, too deep or wide, unsupported version) is left in
    // place and the embedded default used; the first save moves it aside (to
    // "VorlinSkin.json.bak", or ".bak.2" and on when that is taken) so a
    // hand-edited layout is never lost.
    void load();

    // Writes every field to the skin file in one step (temporary file, then
    // rename). Failures leave the old file and are otherwise ignored.
    void save() const;

    juce::Colour colourFor (const juce::String& name, juce::Colour fallback) const;
    juce::Rectangle<int> sectionOr (const juce::String& key, juce::Rectangle<int> fallback) const;

    // All 17 colours of "Studio Light" or "Slate Contrast"; of "Dark Neon"
    // for every other name.
    static std::map<juce::String, juce::Colour> paletteForTheme (const juce::String& themeName);

    // The theme selector's choice: anything but the two other themes is
    // "Dark Neon"; the palette is replaced whole (hand edits go) and saved.
    void changeTheme (const juce::String& chosen);

    // Adds each missing palette name with its "Dark Neon" colour, whatever
    // the theme; saves when anything was added. True when it added.
    bool completePalette();

    // The skin as the file holds it: one line, keys in a fixed order.
    juce::String toJson() const;

    // Takes a skin file's bytes. False, with every field untouched, when
    // they are not a skin of version 1, 2 or 3.
    bool read (const void* data, size_t size);

    // XDG_CONFIG_HOME when it is an absolute path, else ~/.config; then
    // "Halvoric Audio/Vorlin V2/VorlinSkin.json".
    static juce::File skinFile();

private:
    // Set while the file load() found is not a skin and still in place.
    mutable bool rejectedFileInPlace = false;
};
