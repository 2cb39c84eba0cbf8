// Bit-exact guard for speed work: a fixed phrase through several corners of
// the engine must keep producing exactly the samples it produced when the
// reference was taken. Regenerate on purpose only:
//   VORLIN_UPDATE_REFERENCE=1 ./build/tests/vorlin-tests --gtest_filter='ReferenceRender*'

#include "AllocationCounter.h"
#include "VoiceInternals.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

namespace
{
struct Case
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> list {
        { "default", {} },
        { "ring-chain", { { "modRouteMode", 0 }, { "modRouteAmountA", 0.7f }, { "modRouteAmountB", 0.4f }, { "b2_octave", 1 }, { "b3_semi", 7 }, { "b1_dist", 0.6f } } },
        { "ring-sum", { { "modRouteMode", 1 }, { "modRouteAmountA", 0.5f }, { "modRouteAmountB", 0.9f }, { "b1_sharedFilter", -1 }, { "b3_sharedFilter", 0.5f } } },
        { "fm-chain", { { "modRouteMode", 2 }, { "modRouteAmountA", 0.8f }, { "modRouteAmountB", 0.3f }, { "b1_peakNoise", 0 }, { "b2_vol", 0.5f } } },
        { "fm-sum", { { "modRouteMode", 3 }, { "modRouteAmountA", 0.6f }, { "modRouteAmountB", 0.6f }, { "b3_sharedFilter", 1 } } },
        { "matrix", { { "mod1_enabled", 1 }, { "mod1_source", 4 }, { "mod1_destination", 8 }, { "mod1_amount", 0.5f },
                      { "mod2_enabled", 1 }, { "mod2_source", 1 }, { "mod2_destination", 0 }, { "mod2_amount", -0.3f },
                      { "mod3_enabled", 1 }, { "mod3_source", 0 }, { "mod3_destination", 10 }, { "mod3_amount", 1.0f },
                      { "mod4_enabled", 1 }, { "mod4_source", 8 }, { "mod4_destination", 6 }, { "mod4_amount", 0.7f },
                      { "mod5_enabled", 1 }, { "mod5_source", 5 }, { "mod5_destination", 4 }, { "mod5_amount", -0.5f },
                      { "lfo1_rate", 4.0f }, { "lfo2_global", 1 }, { "lfo2_waveform", 2 }, { "lfo2_rate", 1.5f } } },
        { "filters", { { "sharedFilter1_type", 1 }, { "sharedFilter2_type", 4 }, { "sharedFilterTopology", 1 },
                       { "sharedFilter1_cutoff", 900.0f }, { "sharedFilter2_resonance", 8.0f }, { "sharedFilter2_pan", 0.6f } } },
        { "vibrato-bend", { { "b1_vibrato", 1.0f }, { "b2_vibrato", -0.5f }, { "vibratoAttack", 0.2f }, { "b3_fine", 37.0f }, { "b1_f2_fine", -20.0f } } },
        { "bank-pan", { { "b1_pan", -0.8f }, { "b2_pan", 0.5f }, { "delaySpread", 1.0f } } },
        { "envelopes", { { "env0_stage1Time", 0.0005f }, { "env0_stage3Curve", -1.0f }, { "env0_stage4Curve", 1.0f }, { "env0_stage5Level", 0.2f },
                         { "peakAttack", 0.02f }, { "peakShape", 0.0f }, { "noiseRes", 1.0f }, { "noiseCutoff", 300.0f } } },
    };
    return list;
}

uint64_t renderChecksum (const Case& c, std::size_t& allocations)
{
    auto processor = std::make_unique<VorlinV2AudioProcessor>();
    for (const auto& [id, value] : c.settings)
    {
        auto* p = processor->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    processor->prepareToPlay (44100.0, 200);
    for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
        plantedInternals (processor->getVoice (v)).noise.generator = 0x9e3779b9u * (uint32_t) (v + 1);

    // Notes in, out, retriggered, bent, and past the pool size.
    std::map<int, std::vector<juce::MidiMessage>> events;
    for (int n = 0; n < 26; ++n)
        events[n / 3].push_back (juce::MidiMessage::noteOn (1, 40 + (n * 7) % 36, (juce::uint8) (30 + n * 3)));
    events[3].push_back (juce::MidiMessage::noteOff (1, 40));
    events[5].push_back (juce::MidiMessage::pitchWheel (1, 12000));
    events[6].push_back (juce::MidiMessage::controllerEvent (1, 1, 90));
    events[8].push_back (juce::MidiMessage::noteOn (1, 47, (juce::uint8) 100));
    events[20].push_back (juce::MidiMessage::pitchWheel (1, 8192));
    for (int n = 0; n < 26; ++n)
        events[30 + n].push_back (juce::MidiMessage::noteOff (1, 40 + (n * 7) % 36));

    uint64_t hash = 1469598103934665603ull;
    juce::AudioBuffer<float> buffer (2, 200);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (int block = 0; block < 220; ++block) // one second
    {
        midi.clear();
        for (const auto& m : events[block])
            midi.addEvent (m, 0);
        AllocationCounter::Scope scope;
        processor->processBlock (buffer, midi);
        allocations += scope.allocations();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 200; ++i)
            {
                uint32_t bits;
                const float x = buffer.getSample (ch, i);
                std::memcpy (&bits, &x, sizeof bits);
                hash = (hash ^ bits) * 1099511628211ull;
            }
    }
    return hash;
}

juce::File referenceFile() { return juce::File (VORLIN_TEST_DATA_DIR).getChildFile ("reference_render.txt"); }
} // namespace

TEST (ReferenceRender, OutputIsBitIdenticalToTheReference)
{
    std::map<juce::String, juce::String> expected;
    juce::StringArray lines;
    referenceFile().readLines (lines);
    for (const auto& line : lines)
        if (line.containsChar ('\t'))
            expected[line.upToFirstOccurrenceOf ("\t", false, false)] = line.fromFirstOccurrenceOf ("\t", false, false).trim();

    const bool update = std::getenv ("VORLIN_UPDATE_REFERENCE") != nullptr;
    juce::String written;
    for (const auto& c : cases())
    {
        std::size_t allocations = 0;
        const auto hash = juce::String::toHexString ((juce::int64) renderChecksum (c, allocations));
        EXPECT_EQ (allocations, 0u) << c.name;
        written << c.name << "\t" << hash << "\n";
        if (! update)
            EXPECT_EQ (expected[c.name], hash) << c.name;
    }
    if (update)
        referenceFile().replaceWithText (written);
}

// The renderer's narrower builds (what CPUs without AVX-512 or AVX2 run) must
// give the same bits as the widest build this machine picks.
TEST (ReferenceRender, NarrowerInstructionSetsGiveTheSameBits)
{
    using Set = VorlinVoice::InstructionSet;
    const Set widest = VorlinVoice::widestInstructions();
    if (widest == Set::sse2)
        GTEST_SKIP() << "this CPU runs the baseline build only; the first test covers it";

    for (const auto& c : cases())
    {
        std::size_t allocations = 0;
        const auto wide = renderChecksum (c, allocations);
        for (const auto set : { Set::sse2, Set::avx2 })
        {
            if (set >= widest)
                continue;
            VorlinVoice::limitInstructions (set);
            EXPECT_EQ (wide, renderChecksum (c, allocations)) << c.name << " with set " << (int) set;
            VorlinVoice::limitInstructions (Set::avx512);
        }
    }
}
