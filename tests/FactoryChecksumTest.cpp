// Every factory preset, played through one fixed phrase, must keep producing
// exactly the samples it produced when the table was taken: new playing
// features that are not in use change nothing. Regenerate on purpose only:
//   VORLIN_UPDATE_REFERENCE=1 ./build/tests/vorlin-tests --gtest_filter='FactoryChecksum*'

#include "VoiceInternals.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 282; // about 1.5 s

// A chord, a melody note, releases, a bend up and back, the mod wheel up and
// down, a retriggered key: every event on a block start.
std::map<int, std::vector<juce::MidiMessage>> phrase()
{
    using M = juce::MidiMessage;
    std::map<int, std::vector<juce::MidiMessage>> events;
    events[0] = { M::noteOn (1, 48, (juce::uint8) 100), M::noteOn (1, 55, (juce::uint8) 90) };
    events[12] = { M::noteOn (1, 60, (juce::uint8) 112) };
    events[24] = { M::noteOn (1, 64, (juce::uint8) 70), M::noteOn (1, 67, (juce::uint8) 84) };
    events[32] = { M::controllerEvent (1, 1, 64) };
    events[44] = { M::pitchWheel (1, 10500) };
    events[60] = { M::controllerEvent (1, 1, 127), M::noteOff (1, 48), M::noteOff (1, 55) };
    events[76] = { M::pitchWheel (1, 8192) };
    events[90] = { M::noteOn (1, 72, (juce::uint8) 127), M::controllerEvent (1, 1, 0) };
    events[104] = { M::noteOn (1, 60, (juce::uint8) 50) };
    events[130] = { M::noteOff (1, 60), M::noteOff (1, 64), M::noteOff (1, 67) };
    events[150] = { M::pitchWheel (1, 4000), M::noteOff (1, 72) };
    events[170] = { M::noteOn (1, 36, (juce::uint8) 96) };
    events[200] = { M::noteOff (1, 36) };
    return events;
}

std::uint64_t renderChecksum (const juce::String& presetName)
{
    auto processor = std::make_unique<VorlinV2AudioProcessor>();
    processor->getPresetManager().loadPreset (presetName);
    processor->prepareToPlay (sampleRate, blockSize);
    for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
        plantedInternals (processor->getVoice (v)).noise.generator = 0x9e3779b9u * (uint32_t) (v + 1);

    const auto events = phrase();
    std::uint64_t hash = 1469598103934665603ull;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (int block = 0; block < numBlocks; ++block)
    {
        midi.clear();
        if (const auto found = events.find (block); found != events.end())
            for (const auto& m : found->second)
                midi.addEvent (m, 0);
        processor->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                std::uint32_t bits;
                const float x = buffer.getSample (ch, i);
                std::memcpy (&bits, &x, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }
    return hash;
}

juce::File tableFile() { return juce::File (VORLIN_TEST_DATA_DIR).getChildFile ("factory_checksums.txt"); }
} // namespace

TEST (FactoryChecksum, EveryFactoryPresetSoundsAsWhenTheTableWasTaken)
{
    std::map<juce::String, juce::String> expected;
    juce::StringArray lines;
    tableFile().readLines (lines);
    for (const auto& line : lines)
        if (line.containsChar ('\t'))
            expected[line.upToFirstOccurrenceOf ("\t", false, false)] = line.fromFirstOccurrenceOf ("\t", false, false).trim();

    const auto names = PresetManager::getFactoryPresetNames();
    ASSERT_GT (names.size(), 0);
    const bool update = std::getenv ("VORLIN_UPDATE_REFERENCE") != nullptr;
    if (! update)
        EXPECT_EQ ((size_t) names.size(), expected.size()) << "the table lists another set of presets";

    juce::String written;
    for (const auto& name : names)
    {
        const auto hash = juce::String::toHexString ((juce::int64) renderChecksum (name));
        written << name << "\t" << hash << "\n";
        if (! update)
            EXPECT_EQ (expected[name], hash) << name;
    }
    if (update)
        tableFile().replaceWithText (written);
}
