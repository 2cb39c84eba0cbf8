#include "AllocationCounter.h"
#include "VoiceInternals.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class HandOverTest : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 128;

    void SetUp() override
    {
        processor.prepareToPlay (rate, blockSize);
        midi.ensureSize (1024);
        render();
    }

    void render (int numSamples = blockSize)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    void set (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    VoiceState& voice (int v) { return plantedInternals (processor.getVoice (v)); }

    VorlinV2AudioProcessor processor;
    juce::MidiBuffer midi;
};

// A value no parameter rule would produce: it survives only where nothing
// was handed over.
constexpr float planted = -12345.0f;
} // namespace

TEST_F (HandOverTest, OneResonatorChangeRederivesOnlyThatResonator)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    render();

    for (int v = 0; v < 2; ++v)
    {
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 4; ++k)
                voice (v).banks[(size_t) b].gain[(size_t) k] = planted;
        voice (v).envelopes[2].level[4] = planted;
        voice (v).levelGain[1] = planted;
    }

    set ("b2_f3_gain", -12.0f);
    render();

    for (int v = 0; v < 2; ++v)
    {
        EXPECT_NEAR (voice (v).banks[1].gain[2], std::pow (10.0f, -12.0f / 20.0f), 1e-6f);
        for (int b = 0; b < 3; ++b)
            for (int k = 0; k < 4; ++k)
                if (! (b == 1 && k == 2))
                    EXPECT_EQ (voice (v).banks[(size_t) b].gain[(size_t) k], planted) << b << k;
        EXPECT_EQ (voice (v).envelopes[2].level[4], planted);
        EXPECT_EQ (voice (v).levelGain[1], planted);
    }
}

TEST_F (HandOverTest, SettingTheSameValueHandsNothingOver)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    render();
    voice (0).envelopes[0].level[3] = planted;
    voice (0).banks[0].gain[0] = planted;

    set ("b1_f1_gain", 0.0f);         // already 0
    set ("env0_stage4Level", 0.72f);  // already the default
    render();
    EXPECT_EQ (voice (0).envelopes[0].level[3], planted);
    EXPECT_EQ (voice (0).banks[0].gain[0], planted);

    // Two changes within one block count as one, with the later value.
    set ("env0_stage4Level", 0.1f);
    set ("env0_stage4Level", 0.3f);
    render();
    EXPECT_FLOAT_EQ (voice (0).envelopes[0].level[3], 0.3f);
}

TEST_F (HandOverTest, AVoiceInItsRetriggerFadeKeepsItsValues)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    render();
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    render (8);
    ASSERT_TRUE (voice (0).fading);

    set ("b1_vol", 0.2f);
    set ("sharedFilter1_cutoff", 500.0f);
    render (8);
    EXPECT_FLOAT_EQ (voice (0).bankParams[0].level, 0.8f);
    EXPECT_FLOAT_EQ (voice (0).filters[0].values.cutoff, 4000.0f);
    EXPECT_FLOAT_EQ (voice (1).bankParams[0].level, 0.2f);
    EXPECT_FLOAT_EQ (voice (1).filters[0].values.cutoff, 500.0f);
}

TEST_F (HandOverTest, NoteStartHandsOverEverythingAfterSilentChanges)
{
    set ("b3_semi", 7.0f);
    set ("mod2_enabled", 1.0f);
    set ("mod2_destination", 16.0f);
    set ("lfo3_rate", 7.5f);
    render();
    render();
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);
    render();

    const auto& v = voice (0);
    EXPECT_EQ (v.bankParams[2].semitone, 7);
    EXPECT_TRUE (v.hasModulation[16]);
    EXPECT_FLOAT_EQ (v.lfos[2].rate, 7.5f);
    EXPECT_NEAR (v.banks[2].frequency, 440.0 * 1.4983070768766815, 1e-6);
}

TEST_F (HandOverTest, SyncedLfoRatesFollowTheTempo)
{
    struct { int division; float hz; } cases[] = { { 2, 2.0f }, { 7, 0.125f }, { 5, 16.0f }, { 0, 0.5f }, { 6, 0.25f } };
    for (const auto& c : cases)
    {
        VoiceParameterSnapshot::LfoSettings s;
        s.sync = true;
        s.division = c.division;
        EXPECT_FLOAT_EQ (VorlinV2AudioProcessor::effectiveLfoRate (s, 120.0f), c.hz) << c.division;
    }

    // With no play head the block runs at 120 bpm.
    set ("lfo1_sync", 1.0f);
    set ("lfo1_division", 7.0f);
    render();
    EXPECT_FLOAT_EQ (processor.getBlockTempo(), 120.0f);
    EXPECT_FLOAT_EQ (processor.getLfoRecords()[0].rate, 0.125f);

    // Unsynced: the free rate, raised to at least 0.001 Hz by the clock.
    set ("lfo1_sync", 0.0f);
    set ("lfo1_rate", 0.01f);
    render();
    EXPECT_FLOAT_EQ (processor.getLfoRecords()[0].rate, 0.01f);
}

TEST_F (HandOverTest, FreeRunningLfoIsSharedByAllVoices)
{
    set ("lfo2_global", 1.0f);
    set ("lfo2_rate", 3.0f);
    render();
    const float phaseBefore = processor.getGlobalLfo (1).publishedPhase.load();
    render();
    const float expected = phaseBefore + 128.0f * (3.0f / 48000.0f);
    EXPECT_NEAR (processor.getGlobalLfo (1).publishedPhase.load(), expected, 1e-5f);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
    render();
    EXPECT_EQ (voice (0).lfoValue[1], voice (1).lfoValue[1]);
    EXPECT_FLOAT_EQ (voice (0).lfoValue[1], processor.getGlobalLfo (1).publishedValue.load());
}

TEST_F (HandOverTest, OversizedHostBlocksAreRenderedInSlices)
{
    set ("lfo1_global", 1.0f);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    render (blockSize * 3 + 17); // breaks the host contract
    EXPECT_TRUE (processor.getVoice (0).isSounding());
    EXPECT_NEAR (processor.getGlobalLfo (0).publishedPhase.load(), (blockSize * 3 + 17) / 48000.0f, 1e-5f);
}

TEST_F (HandOverTest, AutomationEveryBlockAllocatesNothing)
{
    for (int n = 0; n < 24; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + n, (juce::uint8) 100), 0);
    render();

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer events;
    events.ensureSize (1024);
    std::size_t allocations = 0;
    for (int block = 0; block < 50; ++block)
    {
        // The host side of a parameter change may allocate; the block may not.
        set ("env1_stage3Curve", (float) (block % 7) / 7.0f - 0.5f);
        set ("b1_f2_gain", -(float) (block % 20));
        set ("mod1_enabled", (float) (block % 2));
        set ("sharedFilter2_type", (float) (block % 5));
        set ("lfo1_rate", 1.0f + (float) block);
        AllocationCounter::Scope scope;
        processor.processBlock (buffer, events);
        allocations += scope.allocations();
    }
    EXPECT_EQ (allocations, 0u);
}
