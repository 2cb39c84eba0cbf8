/*
 * Compile-time data only: the theme names, the palette keys, and one table row per key.
 * VorlinSkin::paletteForTheme picks a column by an exact match on the theme name and falls back to
 * the darkNeon column. VorlinSkin::completePalette always takes the darkNeon column. The key
 * strings are also the member names in the skin file's "palette" object, so renaming one leaves
 * any colour saved under the old name unused by panels.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The three colour themes and the names of the palette colours. Panels ask
// the skin for these names (VorlinSkin::colourFor) with a fallback of their
// own, so a hand-edited palette may lack any of them.
namespace SkinThemes
{
    // Compared with juce::String ==, which is case-sensitive, so "studio light" does not select
    // this theme. The chosen name is also written to the file's "theme" member.
    inline constexpr const char* darkNeon = "Dark Neon";
    inline constexpr const char* studioLight = "Studio Light";
    inline constexpr const char* slateContrast = "Slate Contrast";

    namespace Name
    {
        // Palette lookups go through a std::map keyed by juce::String, so these keys match only
        // exactly, including case.
        inline constexpr const char* background = "background";
        inline constexpr const char* panel = "panel";
        inline constexpr const char* surface = "surface";
        inline constexpr const char* outline = "outline";
        inline constexpr const char* accent = "accent";
        inline constexpr const char* bank = "bank";
        inline constexpr const char* warm = "warm";
        inline constexpr const char* text = "text";
        inline constexpr const char* surfaceRaised = "surfaceRaised";
        inline constexpr const char* surfaceControl = "surfaceControl";
        inline constexpr const char* surfaceHover = "surfaceHover";
        inline constexpr const char* surfaceSelected = "surfaceSelected";
        inline constexpr const char* separator = "separator";
        inline constexpr const char* textSecondary = "textSecondary";
        inline constexpr const char* textMuted = "textMuted";
        inline constexpr const char* controlTrack = "controlTrack";
        inline constexpr const char* controlActive = "controlActive";
    } // namespace Name

    // One table row. The three colour fields follow the order of the theme constants above, and
    // paletteForTheme reads them by field name. The 17 in the array type must match the rows:
    // extra rows fail to compile, and missing ones would be zero-initialised with a null name.
    struct Entry
    {
        const char* name;
        // Passed straight to juce::Colour (uint32), so each value is read as alpha in the top
        // byte.
        juce::uint32 darkNeon, studioLight, slateContrast;   // ARGB
    };

    // Every palette name with its colour in each theme.
    inline constexpr std::array<Entry, 17> palettes { {
        { Name::background,      0xff10151a, 0xffcfd8d8, 0xff1d2a2e },
        { Name::panel,           0xff172128, 0xffdfe7e6, 0xff27383c },
        { Name::surface,         0xff1e2b33, 0xffedf2f0, 0xff32474a },
        { Name::outline,         0xff31434b, 0xff557277, 0xff719296 },
        { Name::accent,          0xff37d7ff, 0xff007c9e, 0xff3bd9ff },
        { Name::bank,            0xff8ee59f, 0xff20854b, 0xff76e6a1 },
        { Name::warm,            0xffd7863a, 0xffbd641d, 0xffffa24a },
        { Name::text,            0xfff2f6f7, 0xff142126, 0xfff3fbfa },
        { Name::surfaceRaised,   0xff1b2930, 0xffe7eeec, 0xff2b3f43 },
        { Name::surfaceControl,  0xff142127, 0xffc5d1d1, 0xff233438 },
        { Name::surfaceHover,    0xff20343a, 0xfff4f8f6, 0xff3b5458 },
        { Name::surfaceSelected, 0xff1c3937, 0xffc7e3db, 0xff27534c },
        { Name::separator,       0xff345057, 0xff769297, 0xff5d7e82 },
        { Name::textSecondary,   0xffafbec1, 0xff263f44, 0xffc2d5d4 },
        { Name::textMuted,       0xff718489, 0xff466166, 0xff94aaac },
        { Name::controlTrack,    0xff284047, 0xff7c989b, 0xff49676b },
        { Name::controlActive,   0xff3ad4ce, 0xff007c9e, 0xff3bd9ff },
    } };
} // namespace SkinThemes
