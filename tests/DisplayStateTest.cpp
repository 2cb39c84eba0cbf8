// The display record: what an editor shows of the voices, published once per
// block. Its values must be the voices' own, in the units the panels use.

#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
class DisplayStateTest : public ::testing::Test
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 240; // 5 ms

    void SetUp() override { processor.prepareToPlay (rate, blockSize); }

    void render (int numSamples = blockSize)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        processor.processBlock (buffer, midi);
        midi.clear();
        elapsed += numSamples / rate;
    }

    // Renders whole blocks until `seconds` have passed since the first.
    void renderUntil (double seconds)
    {
        while (elapsed < seconds - 1.0e-9)
            render();
    }

    void noteOn (int note) { midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0); }
    void noteOff (int note) { midi.addEvent (juce::MidiMessage::noteOff (1, note), 0); }

    void setParameter (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    const DisplayState& display() const { return processor.getDisplayState(); }
    const DisplayState::Voice& shown (int v) const { return display().voices[(size_t) v]; }

    VorlinV2AudioProcessor processor;
    juce::MidiBuffer midi;
    double elapsed = 0.0;
};
} // namespace

TEST_F (DisplayStateTest, StartsEmpty)
{
    EXPECT_EQ (display().lastStartedVoice.load(), -1);
    EXPECT_EQ (display().representativeVoice(), -1);
    EXPECT_EQ (display().soundingVoices.load(), 0);
    EXPECT_EQ (display().publishedBlocks.load(), 0u);
    render();
    EXPECT_EQ (display().publishedBlocks.load(), 1u);
    EXPECT_EQ (display().representativeVoice(), -1);
}

// The voice a display follows: the last started while it sounds, else the
// lowest sounding one, else none; a preset load forgets the last started.
TEST_F (DisplayStateTest, RepresentativeVoiceFollowsTheLastStartedWhileItSounds)
{
    setParameter ("env0_stage8Time", 0.01f); // short releases
    noteOn (60);
    noteOn (64);
    noteOn (67);
    render();
    EXPECT_EQ (display().lastStartedVoice.load(), 2);
    EXPECT_EQ (display().soundingVoices.load(), 3);
    EXPECT_EQ (display().representativeVoice(), 2);

    noteOff (67);
    renderUntil (0.1);
    EXPECT_FALSE (shown (2).sounding.load());
    EXPECT_EQ (display().lastStartedVoice.load(), 2);
    EXPECT_EQ (display().representativeVoice(), 0);
    EXPECT_EQ (display().soundingVoices.load(), 2);

    processor.notifyPresetLoaded();
    render();
    EXPECT_EQ (display().lastStartedVoice.load(), -1);
    EXPECT_TRUE (shown (0).fading.load());
    EXPECT_TRUE (shown (0).sounding.load()); // busy until the fade ends
    EXPECT_EQ (display().representativeVoice(), 0);
    renderUntil (elapsed + 0.05);
    EXPECT_EQ (display().representativeVoice(), -1);
    EXPECT_EQ (display().soundingVoices.load(), 0);
}

// A block of no samples still applies its notes, and shows them.
TEST_F (DisplayStateTest, EmptyBlockPublishesItsNotes)
{
    noteOn (60);
    render (0);
    EXPECT_EQ (display().lastStartedVoice.load(), 0);
    EXPECT_TRUE (shown (0).sounding.load());
}

// The play head in seconds from the note start: the stages before the
// current one plus the part of the current one run, within one control step.
TEST_F (DisplayStateTest, EnvelopePositionIsTheTimeAlongTheStages)
{
    setParameter ("env1_stage1Time", 0.1f);
    setParameter ("env1_stage2Time", 0.2f);
    setParameter ("env1_stage3Time", 0.3f);
    noteOn (60);

    const double step = 16.0 / rate;
    struct Case { double at; int stage; };
    for (const auto& c : { Case { 0.05, 0 }, Case { 0.15, 1 }, Case { 0.25, 1 }, Case { 0.45, 2 } })
    {
        renderUntil (c.at);
        const auto& env = shown (0).envelopes[1];
        const auto& voice = processor.getVoice (0);
        EXPECT_NEAR (env.position.load(), c.at, 2.0 * step) << c.at;
        EXPECT_EQ (env.stage.load(), c.stage) << c.at;
        EXPECT_TRUE (env.running.load());
        EXPECT_EQ (env.output.load(), voice.envelopeOutput (1)) << c.at;
    }
}

TEST_F (DisplayStateTest, PlayHeadAfterTheEnvelopeEnds)
{
    setParameter ("env0_stage8Time", 0.01f);
    noteOn (60);
    render();
    noteOff (60);
    renderUntil (0.1);
    const auto& env = shown (0).envelopes[0];
    EXPECT_FALSE (env.running.load());
    EXPECT_EQ (env.stage.load(), MultiStageEnvelope::releaseStage);
    // Every stage before the release.
    const auto& times = processor.getVoice (0).envelope (0).time;
    float before = 0.0f;
    for (int k = 0; k < MultiStageEnvelope::releaseStage; ++k)
        before += times[(size_t) k];
    EXPECT_GT (before, 1.0f);
    EXPECT_FLOAT_EQ (env.position.load(), before);
    EXPECT_LE (env.output.load(), VorlinVoice::silenceThreshold);
}

// Per-voice LFOs restart with the note; a free-running LFO's flag tells the
// display to take its global clock's phase instead.
TEST_F (DisplayStateTest, LfoPhasesAndFreeRunningFlags)
{
    setParameter ("lfo1_rate", 2.0f);
    setParameter ("lfo3_global", 1.0f);
    noteOn (60);
    renderUntil (0.1);
    EXPECT_NEAR (shown (0).lfoPhase[0].load(), 0.2f, 1.0e-4f);

    const bool expectedFlags[] = { false, false, true, false };
    for (int k = 0; k < DisplayState::numLfos; ++k)
        EXPECT_EQ (display().lfoFreeRunning[(size_t) k].load(), expectedFlags[k]) << k;

    setParameter ("lfo3_global", 0.0f);
    render();
    EXPECT_FALSE (display().lfoFreeRunning[2].load());
}

TEST_F (DisplayStateTest, ResonatorMetersAreTheVoicesOwn)
{
    noteOn (60);
    renderUntil (0.1);
    const auto& voice = processor.getVoice (0);
    bool anyLit = false;
    for (int b = 0; b < DisplayState::numBanks; ++b)
        for (int k = 0; k < DisplayState::numResonators; ++k)
        {
            const float m = shown (0).resonatorMeter[(size_t) b][(size_t) k].load();
            EXPECT_EQ (m, (float) voice.resonatorMeter (b, k)) << b << " " << k;
            anyLit = anyLit || m > 0.0f;
        }
    EXPECT_TRUE (anyLit);
    for (int k = 0; k < DisplayState::numResonators; ++k)
        EXPECT_EQ (shown (1).resonatorMeter[0][(size_t) k].load(), 0.0f);
}
