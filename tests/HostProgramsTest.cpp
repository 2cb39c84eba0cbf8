// The presets as a VST3 or LV2 host's programs: which programs, their names,
// and that choosing one is the preset menu's load (same state, same name in
// the saved state, the same fade of playing voices).

#include "ScratchHome.h"

#include "engine/PluginProcessor.h"
#include "presets/ProgramList.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
std::unique_ptr<VorlinV2AudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<VorlinV2AudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

juce::MemoryBlock stateOf (VorlinV2AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The preset name the saved state carries (the XML after the blob's header).
juce::String storedName (VorlinV2AudioProcessor& p)
{
    const auto block = stateOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? xml->getStringAttribute ("vorlinCurrentPreset") : juce::String ("(unreadable)");
}

class HostProgramsTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceLibrary;
    ScratchHome home { "vorlin-programs" };
};

TEST_F (HostProgramsTest, FactoryPresetsFirstThenUserPresets)
{
    const auto user = PresetManager::getPresetDirectory();
    ASSERT_TRUE (user.getChildFile ("Bass").createDirectory());
    ASSERT_TRUE (user.getChildFile ("Bass/Kick 01.xml").replaceWithText ("<PARAMETERS/>"));
    ASSERT_TRUE (user.getChildFile ("a.xml").replaceWithText ("<PARAMETERS/>"));
    // Listed under the factory name, which loads the embedded preset.
    ASSERT_TRUE (user.getChildFile ("Factory/Bass").createDirectory());
    ASSERT_TRUE (user.getChildFile ("Factory/Bass/FM 01.xml").replaceWithText ("<PARAMETERS/>"));

    const auto factory = PresetManager::getFactoryPresetNames();
    const auto list = ProgramList::scan();
    ASSERT_EQ (list.numFactory(), factory.size());
    ASSERT_EQ (list.size(), factory.size() + 2);
    for (int i = 0; i < factory.size(); ++i)
        EXPECT_EQ (list.presetAt (i), factory[i]);
    EXPECT_EQ (list.presetAt (factory.size()), "a");
    EXPECT_EQ (list.presetAt (factory.size() + 1), "Bass/Kick 01");
    EXPECT_EQ (list.presetAt (list.size()), juce::String());
    EXPECT_EQ (list.indexOf ("Bass/Kick 01"), factory.size() + 1);
    EXPECT_EQ (list.indexOf ("Default"), -1);

    // Category and the name as menus show it; user presets under "User".
    const auto glass = list.indexOf ("Factory/Keys & Mallets/43 Glass Piano");
    ASSERT_GE (glass, 0);
    EXPECT_EQ (list.programName (glass), "Keys & Mallets/Glass Piano");
    EXPECT_EQ (list.programName (list.indexOf ("Factory/Bass/FM 01")), "Bass/FM 01");
    EXPECT_EQ (list.programName (list.indexOf ("Factory/Init")), "Init"); // outside every category
    EXPECT_EQ (list.programName (factory.size() + 1), "User/Bass/Kick 01");
    EXPECT_EQ (list.programName (-1), juce::String());
}

// Only VST3 and LV2 hosts see the list; CLAP has its preset discovery and
// the standalone program its preset menu.
TEST_F (HostProgramsTest, ProgramsOnlyForVst3AndLv2)
{
    const auto factory = PresetManager::getFactoryPresetNames().size();
    for (const auto& [type, expected] : std::vector<std::pair<juce::AudioProcessor::WrapperType, int>> {
             { juce::AudioProcessor::wrapperType_VST3, factory },
             { juce::AudioProcessor::wrapperType_LV2, factory },
             { juce::AudioProcessor::wrapperType_Standalone, 1 },
             { juce::AudioProcessor::wrapperType_Undefined, 1 } })
    {
        auto p = makeProcessor (type);
        EXPECT_EQ (p->getNumPrograms(), expected) << juce::AudioProcessor::getWrapperTypeDescription (type);
        EXPECT_EQ (p->getCurrentProgram(), 0);
        if (expected == 1)
        {
            EXPECT_EQ (p->getProgramName (0), juce::String());
            const auto before = stateOf (*p);
            p->setCurrentProgram (0);
            EXPECT_EQ (stateOf (*p), before);
        }
    }
}

// Choosing program i gives the state the preset menu's load of preset i
// gives, the preset's name in the saved state, and the fade a load starts.
TEST_F (HostProgramsTest, ProgramLoadIsThePresetMenuLoad)
{
    // One instance chooses from the host's list, the other from the menu,
    // the same presets in the same order (an older preset leaves some
    // values as the one before set them, in both).
    auto host = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto menu = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto list = ProgramList::scan();
    for (const int program : { 0, 17, list.numFactory() - 1, 17 })
    {
        const auto name = list.presetAt (program);
        SCOPED_TRACE (name);
        // Something changed first: the load must replace it.
        host->apvts.getParameter ("masterVol")->setValueNotifyingHost (0.1f);
        host->setCurrentProgram (program);
        menu->apvts.getParameter ("masterVol")->setValueNotifyingHost (0.1f);
        menu->getPresetManager().loadPreset (name);

        EXPECT_EQ (host->getPresetManager().getCurrentPresetName(), name);
        EXPECT_EQ (stateOf (*host), stateOf (*menu));
        EXPECT_EQ (storedName (*host), name);
        EXPECT_EQ (host->getCurrentProgram(), program);
    }

    // A playing voice fades out as after the menu's load.
    host->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    host->processBlock (buffer, midi);
    midi.clear();
    ASSERT_GE (host->getVoiceNote (0), 0);
    host->setCurrentProgram (3);
    host->processBlock (buffer, midi);
    EXPECT_EQ (host->getVoiceNote (0), -1);
}

// A program index out of range, or a program whose preset can no longer be
// read, changes nothing.
TEST_F (HostProgramsTest, UnreadableProgramChangesNothing)
{
    const auto user = PresetManager::getPresetDirectory();
    ASSERT_TRUE (user.createDirectory());
    ASSERT_TRUE (user.getChildFile ("gone.xml").replaceWithText ("<PARAMETERS/>"));
    auto host = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const int gone = host->getNumPrograms() - 1;
    ASSERT_EQ (host->getProgramName (gone), "User/gone");
    ASSERT_TRUE (user.getChildFile ("gone.xml").deleteFile());

    host->setCurrentProgram (4);
    const auto before = stateOf (*host);
    for (const int index : { gone, -1, host->getNumPrograms(), 1 << 30 })
    {
        host->setCurrentProgram (index);
        EXPECT_EQ (stateOf (*host), before) << index;
    }
}
} // namespace
