#include "ScratchHome.h"
#include "engine/PluginProcessor.h"
#include "presets/PresetManager.h"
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

TEST (RenderPreset, PresetFileByPathLoadsWithoutInstalling)
{
    ScratchHome home;
    const auto processor = std::make_unique<VorlinV2AudioProcessor>();
    const auto file = home.root.getChildFile ("fitted.xml");
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PARAMETERS vorlinFilterRouteVersion=\"1\">\n"
                          "  <PARAM id=\"b1_f1_gain\" value=\"-12.5\"/>\n  <PARAM id=\"b2_octave\" value=\"2\"/>\n</PARAMETERS>\n");
    SoundSetup setup;
    setup.presetName = file.getFullPathName();
    SetupError error;
    ASSERT_TRUE (applySoundSetup (*processor, setup, [] (const juce::String&) {}, error)) << error.message;
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("b1_f1_gain")->load(), -12.5f);
    EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue ("b2_octave")->load(), 2.0f);
    // Nothing was copied into the user's presets.
    EXPECT_FALSE (PresetManager::getAvailablePresets().contains ("fitted"));

    // A path that is no preset says so and is no usage error.
    const auto notPreset = home.root.getChildFile ("notes.xml");
    notPreset.replaceWithText ("just words");
    setup.presetName = notPreset.getFullPathName();
    EXPECT_FALSE (applySoundSetup (*processor, setup, [] (const juce::String&) {}, error));
    EXPECT_TRUE (error.message.contains ("not a preset")) << error.message;
    EXPECT_FALSE (error.isUsageError);
    setup.presetName = home.root.getChildFile ("missing.xml").getFullPathName();
    EXPECT_FALSE (applySoundSetup (*processor, setup, [] (const juce::String&) {}, error));
    EXPECT_TRUE (error.message.contains ("cannot read preset file")) << error.message;
}
