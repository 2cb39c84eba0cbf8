// A sound fitted to a recording in the editor: dropped files and the preset
// menu's entry, the result as the current unsaved sound, failures that leave
// the sound alone, and closing the window while the analysis runs.

#include "EditorFixture.h"
#include "MessagePump.h"
#include "StruckWav.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class FitEditor : public EditorFixture
{
protected:
    // Pumps messages until the condition holds or 60 s pass.
    template <typename Condition>
    bool waitFor (Condition done)
    {
        for (int i = 0; i < 6000; ++i)
        {
            dispatchPendingMessages();
            if (done())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        return false;
    }

    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }
};
} // namespace

TEST_F (FitEditor, TakesOneDroppedAudioFile)
{
    auto& e = open();
    EXPECT_TRUE (e.isInterestedInFileDrag ({ "/x/glass.wav" }));
    EXPECT_TRUE (e.isInterestedInFileDrag ({ "/x/lid.FLAC" }));
    EXPECT_TRUE (e.isInterestedInFileDrag ({ "/x/key.aiff" }));
    EXPECT_FALSE (e.isInterestedInFileDrag ({ "/x/notes.txt" }));
    EXPECT_FALSE (e.isInterestedInFileDrag ({ "/x/a.wav", "/x/b.wav" }));

    // The preset menu ends with the entry.
    auto menu = e.getPresetHeader().createPresetMenu();
    bool found = false;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        found = found || (it.getItem().itemID == PresetHeader::fromRecordingId && it.getItem().text == "From recording...");
    EXPECT_TRUE (found);
}

TEST_F (FitEditor, DroppedRecordingBecomesTheCurrentUnsavedSound)
{
    const auto file = home.root.getChildFile ("struck glass.wav");
    ASSERT_TRUE (writeStruckWav (file, 1.0, 0.5));
    auto& e = open();
    const float before = raw ("b1_f1_res");
    e.filesDropped ({ file.getFullPathName() }, 10, 10);
    EXPECT_TRUE (e.getPresetHeader().presetButton.getButtonText().startsWith ("Analysing struck glass.wav"));
    ASSERT_TRUE (waitFor ([&] { return processor.getPresetManager().getCurrentPresetName() == "struck glass"; }));
    EXPECT_EQ (e.getPresetHeader().presetButton.getButtonText(), juce::String ("struck glass"));
    EXPECT_NE (raw ("b1_f1_res"), before);
    EXPECT_FLOAT_EQ (raw ("delayMix"), 0.0f);
    // Named, not saved: no file appeared among the user's presets.
    EXPECT_FALSE (PresetManager::getPresetDirectory().getChildFile ("struck glass.xml").exists());
}

TEST_F (FitEditor, FailureLeavesTheSoundAndSaysWhy)
{
    const auto file = home.root.getChildFile ("words.wav");
    file.replaceWithText ("not samples at all");
    auto& e = open();
    processor.getPresetManager().loadPreset ("Factory/Keys & Mallets/Marimba");
    e.getPresetHeader().refresh();
    const auto before = processor.apvts.copyState();
    e.filesDropped ({ file.getFullPathName() }, 10, 10);
    ASSERT_TRUE (waitFor ([&] { return e.getPresetHeader().presetButton.getButtonText().startsWith ("Cannot fit"); }));
    EXPECT_TRUE (e.getPresetHeader().presetButton.getButtonText().contains ("not an audio file"));
    EXPECT_TRUE (PresetManager::statesMatch (before, processor.apvts.copyState()));
    EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(), juce::String ("Factory/Keys & Mallets/Marimba"));
}

TEST_F (FitEditor, ClosingMidAnalysisStopsItCleanly)
{
    const auto file = home.root.getChildFile ("long.wav");
    ASSERT_TRUE (writeStruckWav (file, 20.0, 0.5));
    const auto before = processor.apvts.copyState();
    open().filesDropped ({ file.getFullPathName() }, 10, 10);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    editor.reset(); // joins the analysis
    // Whatever it had posted finds no editor and changes nothing.
    for (int i = 0; i < 20; ++i)
    {
        dispatchPendingMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_TRUE (PresetManager::statesMatch (before, processor.apvts.copyState()));
    EXPECT_EQ (processor.getPresetManager().getCurrentPresetName(), juce::String ("Default"));
}
