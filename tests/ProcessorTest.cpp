#include "AllocationCounter.h"
#include "VoiceInternals.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
class ProcessorTest : public ::testing::Test
{
protected:
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 256;

    void SetUp() override
    {
        processor.prepareToPlay (rate, blockSize);
        midi.ensureSize (4096);
    }

    void render (int numSamples = blockSize)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    void noteOn (int note, int velocity = 100) { midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 0); }
    void noteOff (int note) { midi.addEvent (juce::MidiMessage::noteOff (1, note), 0); }

    int voiceHolding (int note) const
    {
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            if (processor.getVoiceNote (v) == note)
                return v;
        return -1;
    }

    int countSounding() const
    {
        int n = 0;
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            n += processor.getVoice (v).isSounding() ? 1 : 0;
        return n;
    }

    void setParameter (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    VorlinV2AudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ProcessorTest, IdentityAndBuses)
{
    EXPECT_EQ (processor.getName(), juce::String ("Vorlin V2"));
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_GT (processor.getTailLengthSeconds(), 0.0);   // the default delay's echoes (TailTest)
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), juce::String ("Main"));
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getNumPrograms(), 1);
}

TEST_F (ProcessorTest, NotesTakeVoicesInCursorOrder)
{
    noteOn (60);
    noteOn (62);
    noteOn (64);
    render();
    EXPECT_EQ (processor.getVoiceNote (0), 60);
    EXPECT_EQ (processor.getVoiceNote (1), 62);
    EXPECT_EQ (processor.getVoiceNote (2), 64);
    EXPECT_EQ (processor.getLastStartedVoice(), 2);
    EXPECT_EQ (processor.getNextVoiceIndex(), 3);

    const auto& v = processor.getVoice (1);
    const auto& s = internals (v);
    EXPECT_TRUE (s.active);
    EXPECT_TRUE (s.gate);
    EXPECT_EQ (s.note, 62);
    EXPECT_FLOAT_EQ (s.velocity, 100.0f / 127.0f);
    EXPECT_NEAR (s.noteFrequency, 440.0 * std::pow (2.0, -7.0 / 12.0), 1e-9);

    // The cursor keeps rotating: a released-and-finished voice 0 is not reused
    // before the ones after the cursor.
    noteOff (60);
    render();
    noteOn (65);
    render();
    EXPECT_EQ (voiceHolding (65), 3);
}

TEST_F (ProcessorTest, NoteFrequencies)
{
    struct { int note; double hz; } cases[] = { { 69, 440.0 }, { 0, 8.1757989 }, { 127, 12543.854 } };
    for (const auto& c : cases)
    {
        noteOn (c.note);
        render (16);
        const int v = voiceHolding (c.note);
        ASSERT_GE (v, 0);
        EXPECT_NEAR (internals (processor.getVoice (v)).noteFrequency, c.hz, c.hz * 1e-7) << c.note;
    }
}

TEST_F (ProcessorTest, FullPoolStealsAtTheCursorWithoutAFade)
{
    for (int n = 0; n < 24; ++n)
        noteOn (30 + n);
    render();
    ASSERT_EQ (countSounding(), 24);
    EXPECT_EQ (processor.getNextVoiceIndex(), 0);

    // Each further note takes the voice at the cursor and moves it on by one.
    for (int k = 0; k < 3; ++k)
    {
        noteOn (90 + k);
        render();
        EXPECT_EQ (voiceHolding (90 + k), k);
        EXPECT_EQ (voiceHolding (30 + k), -1);
        EXPECT_FALSE (processor.getVoice (k).isFading());
        EXPECT_EQ (internals (processor.getVoice (k)).note, 90 + k);
        EXPECT_EQ (processor.getNextVoiceIndex(), k + 1);
    }

    // The stolen key no longer owns a voice: its note-off releases nothing.
    noteOff (30);
    render();
    EXPECT_TRUE (internals (processor.getVoice (0)).gate);
}

TEST_F (ProcessorTest, RetriggerFadesTheOldVoiceForFiveMilliseconds)
{
    noteOn (60);
    render();
    noteOn (60);
    render (1); // the fade begins with this block's first sample
    const auto& old = processor.getVoice (0);
    EXPECT_EQ (voiceHolding (60), 1);
    EXPECT_TRUE (old.isFading());
    EXPECT_FLOAT_EQ (internals (old).fadeStep, 1.0f / 221.5f);

    // 221 samples rendered in the fade, free from the 222nd.
    render (219);
    EXPECT_TRUE (old.isFading());
    render (1);
    EXPECT_TRUE (old.isFading());
    EXPECT_TRUE (internals (old).active);
    render (1);
    EXPECT_FALSE (old.isFading());
    EXPECT_FALSE (internals (old).active);
    EXPECT_FALSE (old.isSounding());

    // One note-off releases only the new voice.
    noteOff (60);
    render (1);
    EXPECT_FALSE (internals (processor.getVoice (1)).gate);
    EXPECT_EQ (processor.getVoice (1).envelope (0).stage, 7);
}

TEST_F (ProcessorTest, VelocityZeroIsANoteOff)
{
    noteOn (60);
    render();
    midi.addEvent (juce::MidiMessage (0x93, 60, 0), 0);
    render (1);
    EXPECT_FALSE (internals (processor.getVoice (0)).gate);
    EXPECT_EQ (processor.getVoice (0).envelope (0).stage, 7);
    EXPECT_EQ (voiceHolding (60), -1);
}

TEST_F (ProcessorTest, NoteOffInTheSameBlockReleasesBeforeAnySound)
{
    noteOn (60);
    noteOff (60);
    render (1);
    const auto& v = processor.getVoice (0);
    EXPECT_FALSE (internals (v).gate);
    EXPECT_EQ (v.envelope (0).stage, 7);
    // The first control step already ran in the release stage.
    EXPECT_EQ (v.envelope (0).remaining, v.envelope (0).steps[7] - 1);
}

TEST_F (ProcessorTest, VoiceEndsWhenItsVolumeEnvelopeHasDecayed)
{
    setParameter ("env0_stage8Time", 0.01f); // 27 steps = 432 samples
    render();
    noteOn (60);
    render (64);
    noteOff (60);
    render (432);
    EXPECT_FALSE (processor.getVoice (0).envelope (0).running);
    render (15);
    EXPECT_TRUE (internals (processor.getVoice (0)).active);
    EXPECT_FALSE (processor.getVoice (0).isSounding());
}

TEST_F (ProcessorTest, PitchBendAndModWheelScaling)
{
    noteOn (60);
    render();
    struct { int value; float bend; } bends[] = { { 0x2000, 0.0f }, { 0x0000, -1.0f }, { 0x3fff, 8191.0f / 8192.0f }, { 0x1000, -0.5f } };
    for (const auto& b : bends)
    {
        midi.addEvent (juce::MidiMessage::pitchWheel (5, b.value), 0);
        render (1);
        EXPECT_FLOAT_EQ (processor.getPitchBend(), b.bend) << b.value;
        EXPECT_FLOAT_EQ (internals (processor.getVoice (0)).pitchBend, b.bend) << b.value;
    }

    struct { int value; float wheel; } wheels[] = { { 127, 1.0f }, { 0, 0.0f }, { 64, 64.0f / 127.0f } };
    for (const auto& w : wheels)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (9, 1, w.value), 0);
        render (1);
        EXPECT_FLOAT_EQ (processor.getModWheel(), w.wheel) << w.value;
        EXPECT_FLOAT_EQ (internals (processor.getVoice (0)).modWheel, w.wheel) << w.value;
    }

    // Other controllers are ignored; a new note starts with the current values.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 10), 0);
    noteOn (70);
    render (1);
    EXPECT_FLOAT_EQ (internals (processor.getVoice (1)).modWheel, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (internals (processor.getVoice (1)).pitchBend, -0.5f);
}

TEST_F (ProcessorTest, PresetLoadFadesEverythingOutAndForgetsHeldKeys)
{
    noteOn (60);
    noteOn (64);
    render();
    processor.notifyPresetLoaded();
    render (1);

    const float step = 1.0f / (1.0f + 0.02f * 44100.0f); // 883 samples, about 20 ms
    for (int v = 0; v < 2; ++v)
    {
        EXPECT_TRUE (processor.getVoice (v).isFading());
        EXPECT_FALSE (internals (processor.getVoice (v)).gate);
        EXPECT_FLOAT_EQ (internals (processor.getVoice (v)).fadeStep, step);
    }
    EXPECT_EQ (voiceHolding (60), -1);
    EXPECT_EQ (processor.getLastStartedVoice(), -1);

    render (880);
    EXPECT_TRUE (processor.getVoice (0).isFading());
    render (4);
    EXPECT_EQ (countSounding(), 0);

    // The note-off of a key held through the load does nothing.
    noteOff (60);
    render (1);
    EXPECT_EQ (countSounding(), 0);
}

TEST_F (ProcessorTest, EnvelopeChangesReachPlayingVoicesButNotFadingOnes)
{
    noteOn (60);
    noteOn (62);
    render();
    noteOn (60); // voice 0 fades, voice 2 takes the key
    render (1);
    setParameter ("env1_stage4Level", 0.3f);
    render (1);

    EXPECT_FLOAT_EQ (processor.getVoice (1).envelope (1).level[3], 0.3f);
    EXPECT_FLOAT_EQ (processor.getVoice (2).envelope (1).level[3], 0.3f);
    EXPECT_FLOAT_EQ (processor.getVoice (0).envelope (1).level[3], 0.72f);
}

TEST_F (ProcessorTest, MonoBufferIsAccepted)
{
    noteOn (60);
    juce::AudioBuffer<float> mono (1, 64);
    processor.processBlock (mono, midi);
    EXPECT_TRUE (processor.getVoice (0).isSounding());
    EXPECT_TRUE (processor.isBusesLayoutSupported ({ {}, { juce::AudioChannelSet::mono() } }));
    EXPECT_FALSE (processor.isBusesLayoutSupported ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
}

TEST_F (ProcessorTest, TwoInstancesKeepTheirOwnCursor)
{
    VorlinV2AudioProcessor other;
    other.prepareToPlay (rate, blockSize);
    noteOn (60);
    noteOn (61);
    render();

    juce::MidiBuffer otherMidi;
    otherMidi.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 90), 0);
    juce::AudioBuffer<float> buffer (2, 32);
    other.processBlock (buffer, otherMidi);
    EXPECT_EQ (other.getVoiceNote (0), 70);
    EXPECT_EQ (processor.getNextVoiceIndex(), 2);
}

TEST_F (ProcessorTest, RenderingAllocatesNothing)
{
    {
        // The counter itself sees allocations.
        AllocationCounter::Scope probe;
        auto block = std::make_unique<std::array<char, 64>>();
        EXPECT_EQ (probe.allocations(), 1u);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer events;
    events.ensureSize (8192);
    processor.processBlock (buffer, events); // first block fills the snapshot

    AllocationCounter::Scope scope;
    for (int block = 0; block < 40; ++block)
    {
        events.clear();
        // Notes on, off, retriggered and, past 24, stolen.
        for (int k = 0; k < 3; ++k)
            events.addEvent (juce::MidiMessage::noteOn (1, 36 + (block * 3 + k) % 40, (juce::uint8) (20 + block)), k);
        if (block % 3 == 0)
            events.addEvent (juce::MidiMessage::noteOff (1, 36 + block % 40), 10);
        events.addEvent (juce::MidiMessage::pitchWheel (1, (block * 300) % 16384), 20);
        events.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 30);
        if (block == 20)
            processor.notifyPresetLoaded();

        AllocationCounter::active = false; // the host side of a change may allocate
        auto* level = processor.apvts.getParameter ("env0_stage3Level");
        level->setValueNotifyingHost ((float) (block % 10) / 10.0f);
        AllocationCounter::active = true;

        processor.processBlock (buffer, events);
    }
    EXPECT_EQ (scope.allocations(), 0u);
}
