// A bounded soak: random presets, random parameter sets, notes, bends and the
// mod wheel, at sample rates from 22050 to 192000 and block sizes from 1 to
// 4096. Nothing may go non-finite, reach full scale with the limiter on,
// allocate while rendering, or leave a voice sounding after its release.
//
// The environment lengthens it (tools/soak.sh): VORLIN_SOAK_ROUNDS (default
// 12), VORLIN_SOAK_SEED (default 20261213), and VORLIN_SOAK_MINUTES, which
// keeps starting rounds past VORLIN_SOAK_ROUNDS until that time is up. The
// test's choices depend only on the seed, so round n comes back with the same
// seed and VORLIN_SOAK_ROUNDS=n+1 (the voices' noise is seeded afresh on
// every run, though).

#include "AllocationCounter.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <random>
#include <set>

namespace
{
// A whole number from the environment; the fallback when unset or not a number.
long long environmentNumber (const char* name, long long fallback)
{
    const char* text = std::getenv (name);
    if (text == nullptr || *text == 0)
        return fallback;
    char* end = nullptr;
    const long long n = std::strtoll (text, &end, 10);
    return *end == 0 && n >= 0 ? n : fallback;
}

struct SoakFigures
{
    long long rounds = 0, presetLoads = 0, parameterSets = 0, parameterChanges = 0, notes = 0, samples = 0;
    long long roundsAllVoicesFree = 0;
    std::set<juce::String> presetsHeard;
    float peak = 0.0f;

    void print (unsigned int seed, double seconds) const
    {
        std::cout << "soak: seed " << seed << ", " << rounds << " rounds in " << (long long) seconds << " s; "
                  << presetLoads << " preset loads (" << presetsHeard.size() << " different), "
                  << parameterSets << " parameter sets (" << parameterChanges << " changes), "
                  << notes << " notes, " << samples << " samples per channel rendered, peak "
                  << std::setprecision (8) << peak << ", all voices free after release in " << roundsAllVoicesFree << " of " << rounds << " rounds"
                  << std::endl;
    }
};

float randomIn (std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }

void randomise (VorlinV2AudioProcessor& processor, std::mt19937& rng, int count)
{
    const auto& params = processor.getParameters();
    for (int i = 0; i < count; ++i)
    {
        auto* p = params[std::uniform_int_distribution<int> (0, params.size() - 1) (rng)];
        p->setValueNotifyingHost (randomIn (rng, 0.0f, 1.0f));
    }
}
} // namespace

TEST (Soak, RandomSoundsRatesAndBlocksStayFiniteBoundedAndQuiet)
{
    const auto seed = (unsigned int) environmentNumber ("VORLIN_SOAK_SEED", 20261213);
    const auto rounds = environmentNumber ("VORLIN_SOAK_ROUNDS", 12);
    const auto minutes = environmentNumber ("VORLIN_SOAK_MINUTES", 0);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::minutes (minutes);

    std::mt19937 rng (seed);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const int blocks[] = { 1, 7, 64, 256, 1000, 4096 };
    SoakFigures figures;

    // The figures, also when an assertion ends the run early.
    struct PrintAtEnd
    {
        ~PrintAtEnd() { f.print (seed, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count()); }
        const SoakFigures& f;
        unsigned int seed;
        std::chrono::steady_clock::time_point start;
    } printAtEnd { figures, seed, start };

    for (long long round = 0; round < rounds || (minutes > 0 && std::chrono::steady_clock::now() < deadline); ++round)
    {
        SCOPED_TRACE ("seed " + std::to_string (seed) + " round " + std::to_string (round));
        const double rate = rates[round % 5];
        const int block = blocks[(round * 7) % 6];
        auto processor = std::make_unique<VorlinV2AudioProcessor>();
        figures.rounds = round + 1;

        auto& presets = processor->getPresetManager();
        const auto names = presets.getAvailablePresets();
        if (! names.isEmpty())
        {
            const auto& name = names[std::uniform_int_distribution<int> (0, names.size() - 1) (rng)];
            presets.loadPreset (name);
            ++figures.presetLoads;
            figures.presetsHeard.insert (name);
        }
        const int changes = round % 3 == 0 ? 255 : 12;
        randomise (*processor, rng, changes);
        ++figures.parameterSets;
        figures.parameterChanges += changes;
        processor->apvts.getParameter ("limiterEnabled")->setValueNotifyingHost (1.0f);
        processor->prepareToPlay (rate, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const int totalBlocks = std::max (1, (int) (rate * 0.4) / block);
        std::size_t allocations = 0;
        for (int b = 0; b < totalBlocks; ++b)
        {
            midi.clear();
            if (b % std::max (1, totalBlocks / 8) == 0)
            {
                for (int k = 0; k < 6; ++k)
                    midi.addEvent (juce::MidiMessage::noteOn (1, std::uniform_int_distribution<int> (0, 127) (rng),
                                                              (juce::uint8) std::uniform_int_distribution<int> (1, 127) (rng)), 0);
                figures.notes += 6;
            }
            if (b % 5 == 0)
                midi.addEvent (juce::MidiMessage::pitchWheel (1, std::uniform_int_distribution<int> (0, 16383) (rng)), 0);
            if (b % 7 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, std::uniform_int_distribution<int> (0, 127) (rng)), 0);
            if (b == totalBlocks / 2)
            {
                randomise (*processor, rng, 20);
                ++figures.parameterSets;
                figures.parameterChanges += 20;
                // The draw may have switched the limiter off (seed 20261213, round 49).
                processor->apvts.getParameter ("limiterEnabled")->setValueNotifyingHost (1.0f);
            }

            AllocationCounter::Scope scope;
            processor->processBlock (buffer, midi);
            allocations += scope.allocations();
            figures.samples += block;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (s)) << "round " << round << " block " << b;
                    ASSERT_LT (std::fabs (s), 1.0f) << "round " << round << " block " << b;
                    figures.peak = std::max (figures.peak, std::fabs (s));
                }
        }
        EXPECT_EQ (allocations, 0u) << "round " << round;

        // Release everything; with stage 8 at most 10 s every voice is free
        // again soon after.
        midi.clear();
        for (int n = 0; n < 128; ++n)
            midi.addEvent (juce::MidiMessage::noteOff (1, n), 0);
        processor->processBlock (buffer, midi);
        midi.clear();
        const int tailBlocks = (int) (rate * 10.5) / block + 2;
        for (int b = 0; b < tailBlocks; ++b)
        {
            processor->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)) && std::fabs (buffer.getSample (ch, i)) < 1.0f)
                        << "round " << round << " tail block " << b;
        }
        figures.samples += (long long) (tailBlocks + 1) * block;
        bool allFree = true;
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
        {
            EXPECT_FALSE (processor->getVoice (v).isSounding()) << "round " << round << " voice " << v;
            allFree = allFree && ! processor->getVoice (v).isSounding();
        }
        figures.roundsAllVoicesFree += allFree ? 1 : 0;
    }
}
