// A bounded soak: random presets, random parameter sets, notes, bends and the
// mod wheel, at sample rates from 22050 to 192000 and block sizes from 1 to
// 4096. Nothing may go non-finite, reach full scale with the limiter on,
// allocate while rendering, or leave a voice sounding after its release.

#include "AllocationCounter.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace
{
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
    std::mt19937 rng (20261213);
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const int blocks[] = { 1, 7, 64, 256, 1000, 4096 };

    for (int round = 0; round < 12; ++round)
    {
        const double rate = rates[round % 5];
        const int block = blocks[(round * 7) % 6];
        auto processor = std::make_unique<VorlinV2AudioProcessor>();

        auto& presets = processor->getPresetManager();
        const auto names = presets.getAvailablePresets();
        if (! names.isEmpty())
            presets.loadPreset (names[std::uniform_int_distribution<int> (0, names.size() - 1) (rng)]);
        randomise (*processor, rng, round % 3 == 0 ? 255 : 12);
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
                for (int k = 0; k < 6; ++k)
                    midi.addEvent (juce::MidiMessage::noteOn (1, std::uniform_int_distribution<int> (0, 127) (rng),
                                                              (juce::uint8) std::uniform_int_distribution<int> (1, 127) (rng)), 0);
            if (b % 5 == 0)
                midi.addEvent (juce::MidiMessage::pitchWheel (1, std::uniform_int_distribution<int> (0, 16383) (rng)), 0);
            if (b % 7 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, std::uniform_int_distribution<int> (0, 127) (rng)), 0);
            if (b == totalBlocks / 2)
                randomise (*processor, rng, 20);

            AllocationCounter::Scope scope;
            processor->processBlock (buffer, midi);
            allocations += scope.allocations();

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (s)) << "round " << round << " block " << b;
                    ASSERT_LT (std::fabs (s), 1.0f) << "round " << round << " block " << b;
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
        for (int b = 0; b < (int) (rate * 10.5) / block + 2; ++b)
            processor->processBlock (buffer, midi);
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            EXPECT_FALSE (processor->getVoice (v).isSounding()) << "round " << round << " voice " << v;
    }
}
