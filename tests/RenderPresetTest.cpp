#include "render/RenderOptions.h"
#include "render/SoundSetup.h"

#include <gtest/gtest.h>

TEST (RenderPreset, TypedNamesFindOnePresetOrSuggest)
{
    const juce::StringArray available { "Bass/Kick 01", "Factory/Keys/Marimba", "Factory/Foundations/04 Harmonic Organ",
                                        "Factory/Organs & Strings/04 Harmonic Organ", "Factory/Winds & Glass/60 Glass Harmonica" };
    struct { const char* typed; const char* found; const char* firstSuggestion; } cases[] = {
        { "Factory/Keys/Marimba", "Factory/Keys/Marimba", "" },
        { "factory/keys/marimba", "Factory/Keys/Marimba", "" },
        { "Marimba", "Factory/Keys/Marimba", "" },
        { "glass harmonica", "Factory/Winds & Glass/60 Glass Harmonica", "" },
        { "60 Glass Harmonica", "Factory/Winds & Glass/60 Glass Harmonica", "" },
        { "Kick 01", "Bass/Kick 01", "" },
        { "Harmonic Organ", "", "Factory/Foundations/04 Harmonic Organ" }, // two of them: ask
        { "Marimbo", "", "Factory/Keys/Marimba" },
        { "zzzzzzzzzzzzzzzzzz", "", "" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray suggestions;
        EXPECT_EQ (findPreset (available, c.typed, suggestions), juce::String (c.found)) << c.typed;
        EXPECT_EQ (suggestions[0], juce::String (c.firstSuggestion)) << c.typed;
    }
}

TEST (RenderPreset, CommandLineTakesPresetOptions)
{
    auto parsed = parseCommandLine ({ "--preset", "Marimba", "-o", "x.wav" });
    ASSERT_TRUE (parsed.ok());
    EXPECT_EQ (parsed.options.sound.presetName, juce::String ("Marimba"));

    parsed = parseCommandLine ({ "--list-presets" });
    ASSERT_TRUE (parsed.ok());
    EXPECT_EQ (parsed.options.action, RenderOptions::Action::listPresets);

    EXPECT_FALSE (parseCommandLine ({ "--preset" }).ok());
    EXPECT_FALSE (parseCommandLine ({ "--preset=" }).ok());
}
