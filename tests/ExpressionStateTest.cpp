// The bookkeeping behind pressure, MPE and note expressions: the channel
// state and its registered parameters, how the processor hands it to voices,
// and how the two playing settings load with old and new stored sounds.

#include "AllocationCounter.h"
#include "ScratchHome.h"
#include "VoiceInternals.h"
#include "engine/MpeState.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Channels are 0-based here: 0 is MIDI channel 1, the manager.
void rpn (MpeState& mpe, int channel, int number, int msb, int lsb = -1)
{
    mpe.handle (0xb0, channel, 101, 0);
    mpe.handle (0xb0, channel, 100, number);
    mpe.handle (0xb0, channel, 6, msb);
    if (lsb >= 0)
        mpe.handle (0xb0, channel, 38, lsb);
}
} // namespace

TEST (MpeState, ConfigurationAndSettingDecideTogether)
{
    MpeState mpe;
    EXPECT_FALSE (mpe.isActive());

    // RPN 6 on the manager channel: a zone of 5 members, channels 2 to 6.
    rpn (mpe, 0, 6, 5);
    EXPECT_TRUE (mpe.isActive());
    EXPECT_TRUE (mpe.isActivePublished());
    EXPECT_TRUE (mpe.isMember (5));
    EXPECT_FALSE (mpe.isMember (6));
    EXPECT_FALSE (mpe.isMember (0));

    // On another channel it configures nothing (the upper zone is not ours).
    rpn (mpe, 15, 6, 0);
    EXPECT_TRUE (mpe.isActive());

    // No members turns it off, whatever the setting.
    EXPECT_TRUE (mpe.setEnabledSetting (true) == false); // already on
    rpn (mpe, 0, 6, 0);
    EXPECT_FALSE (mpe.isActive());
    EXPECT_FALSE (mpe.isActivePublished());

    // A change of the setting takes over again, with all fifteen members.
    EXPECT_FALSE (mpe.setEnabledSetting (false));
    EXPECT_TRUE (mpe.setEnabledSetting (true));
    EXPECT_TRUE (mpe.isMember (15));

    // Data entry under a non-registered parameter is not an RPN.
    mpe.handle (0xb0, 0, 99, 0);
    mpe.handle (0xb0, 0, 98, 6);
    mpe.handle (0xb0, 0, 6, 0);
    EXPECT_TRUE (mpe.isActive());
}

TEST (MpeState, ChannelValuesAndBendRanges)
{
    MpeState mpe;
    // Without MPE: pressure and CC 74 are shared, bends are not its business,
    // RPN 0 changes nothing.
    EXPECT_EQ (mpe.handle (0xd0, 4, 64, 0).change, MpeState::Change::everyVoice);
    EXPECT_FLOAT_EQ (mpe.sharedPressure(), 64.0f / 127.0f);
    EXPECT_EQ (mpe.handle (0xe0, 4, 0, 127).change, MpeState::Change::none);
    rpn (mpe, 0, 0, 12);
    EXPECT_EQ (mpe.sharedBendRange (2.0f), 2.0f);

    mpe.setEnabledSetting (true);
    EXPECT_EQ (mpe.memberBendSemitones (3), 0.0f);

    // Member channel: its own bend at 48 semitones, pressure and timbre.
    const auto r = mpe.handle (0xe0, 3, 0, 0x60); // 0x60 << 7 = 12288: +0.5
    EXPECT_EQ (r.change, MpeState::Change::channel);
    EXPECT_EQ (r.channel, 3);
    EXPECT_FLOAT_EQ (mpe.memberBendSemitones (3), 24.0f);
    EXPECT_EQ (mpe.memberBendSemitones (4), 0.0f);
    mpe.handle (0xd0, 3, 127, 0);
    mpe.handle (0xb0, 3, 74, 0);
    EXPECT_FLOAT_EQ (mpe.channelPressure (3), 1.0f);
    EXPECT_FLOAT_EQ (mpe.channelTimbre (3), 0.0f);
    EXPECT_LT (mpe.channelPressure (4), 0.0f) << "none sent";

    // RPN 0 on any member sets the zone's range, semitones and cents.
    rpn (mpe, 7, 0, 12, 50);
    EXPECT_FLOAT_EQ (mpe.memberBendSemitones (3), 6.25f);
    // RPN 0 on the manager sets the shared bend's range.
    rpn (mpe, 0, 0, 7);
    EXPECT_EQ (mpe.sharedBendRange (2.0f), 7.0f);

    // A configuration message starts the zone afresh.
    rpn (mpe, 0, 6, 15);
    EXPECT_EQ (mpe.memberBendSemitones (3), 0.0f);
    EXPECT_LT (mpe.channelPressure (3), 0.0f);
    EXPECT_EQ (mpe.sharedBendRange (2.0f), 2.0f);
    mpe.handle (0xe0, 3, 0, 0x60);
    EXPECT_FLOAT_EQ (mpe.memberBendSemitones (3), 24.0f) << "48 again";
}

namespace
{
class ProcessorExpression : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<VorlinV2AudioProcessor>();
        processor->prepareToPlay (48000.0, 256);
        midi.ensureSize (4096);
    }

    void set (const char* id, float value)
    {
        auto* p = processor->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    float value (const char* id) const { return processor->apvts.getRawParameterValue (id)->load(); }

    void add (const juce::MidiMessage& m) { midi.addEvent (m, 0); }
    void render()
    {
        processor->processBlock (buffer, midi);
        midi.clear();
    }

    int voiceOf (int note) const
    {
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            if (processor->getVoiceNote (v) == note)
                return v;
        return -1;
    }
    const VoiceState& state (int v) const { return internals (processor->getVoice (v)); }

    std::unique_ptr<VorlinV2AudioProcessor> processor;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer { 2, 256 };
};
} // namespace

// Under MPE two fingers on one key are two notes: each channel's note-off
// releases its own. Without MPE the channel is ignored, as it always was.
TEST_F (ProcessorExpression, UnderMpeAKeyBelongsToItsChannel)
{
    for (const bool mpe : { false, true })
    {
        SCOPED_TRACE (mpe);
        SetUp();
        set ("mpeEnabled", mpe ? 1.0f : 0.0f);
        add (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
        add (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100));
        render();
        // Without MPE the second strike retriggers the key: one voice holds it.
        int held = 0;
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            held += processor->getVoiceNote (v) == 60 ? 1 : 0;
        EXPECT_EQ (held, mpe ? 2 : 1);

        add (juce::MidiMessage::noteOff (2, 60));
        render();
        held = 0;
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            held += processor->getVoiceNote (v) == 60 ? 1 : 0;
        EXPECT_EQ (held, mpe ? 1 : 0);
        if (mpe)
            EXPECT_EQ (processor->getVoiceChannel (voiceOf (60)), 2);
    }
}

// The published flag follows the setting and the configuration messages, and
// handling them allocates nothing.
TEST_F (ProcessorExpression, MpeFlagFollowsSettingAndConfiguration)
{
    auto rpn6 = [this] (int members)
    {
        add (juce::MidiMessage::controllerEvent (1, 101, 0));
        add (juce::MidiMessage::controllerEvent (1, 100, 6));
        add (juce::MidiMessage::controllerEvent (1, 6, members));
    };
    EXPECT_FALSE (processor->isMpeActive());
    rpn6 (15);
    {
        AllocationCounter::Scope counting;
        render();
        add (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
        add (juce::MidiMessage::pitchWheel (2, 12000));
        add (juce::MidiMessage::channelPressureChange (2, 80));
        add (juce::MidiMessage::aftertouchChange (2, 60, 90));
        add (juce::MidiMessage::controllerEvent (2, 74, 30));
        render();
        EXPECT_EQ (counting.allocations(), 0u);
    }
    EXPECT_TRUE (processor->isMpeActive());
    EXPECT_FALSE (value ("mpeEnabled") >= 0.5f) << "the setting is the user's; the message does not write it";

    rpn6 (0);
    render();
    EXPECT_FALSE (processor->isMpeActive());

    set ("mpeEnabled", 1.0f);
    render();
    EXPECT_TRUE (processor->isMpeActive());
    rpn6 (0);
    render();
    EXPECT_FALSE (processor->isMpeActive()) << "a configuration holds until the setting changes";
    set ("mpeEnabled", 0.0f);
    render();
    set ("mpeEnabled", 1.0f);
    render();
    EXPECT_TRUE (processor->isMpeActive());
}

// What reaches a voice: its key's poly pressure over the channel's, the
// member bend at its range, the shared bend's range from the setting. A
// note struck after the values were sent starts with them (no glide).
TEST_F (ProcessorExpression, VoicesGetTheirOwnExpression)
{
    set ("mpeEnabled", 1.0f);
    set ("pitchBendRange", 7.0f);
    add (juce::MidiMessage::pitchWheel (4, 8192 + 4096)); // +0.5 at 48
    add (juce::MidiMessage::channelPressureChange (4, 127));
    add (juce::MidiMessage::controllerEvent (5, 74, 127));
    add (juce::MidiMessage::noteOn (4, 60, (juce::uint8) 100));
    add (juce::MidiMessage::noteOn (5, 64, (juce::uint8) 100));
    add (juce::MidiMessage::aftertouchChange (5, 64, 64));
    render();

    const auto& a = state (voiceOf (60));
    const auto& b = state (voiceOf (64));
    EXPECT_FLOAT_EQ (a.expression.bend, 2.0f);   // 24 semitones, in octaves
    EXPECT_FLOAT_EQ (a.expression.pressure, 1.0f);
    EXPECT_FLOAT_EQ (a.expression.timbre, 0.0f);
    EXPECT_EQ (b.expression.bend, 0.0f);
    EXPECT_FLOAT_EQ (b.expression.pressure, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (b.expression.timbre, 1.0f);
    EXPECT_FLOAT_EQ (a.bendScale, 7.0f / 12.0f);

    // Later values glide: part of the way after one block, there after 50 ms.
    add (juce::MidiMessage::channelPressureChange (4, 0));
    render();
    EXPECT_GT (state (voiceOf (60)).expression.pressure, 0.0f);
    EXPECT_LT (state (voiceOf (60)).expression.pressure, 1.0f);
    for (int i = 0; i < 20; ++i)
        render();
    EXPECT_EQ (state (voiceOf (60)).expression.pressure, 0.0f);

    // A host's expression comes before the channel's, for its voice only.
    const int v = voiceOf (60);
    processor->setNoteExpression (v, VorlinV2AudioProcessor::HostExpression::tuning, -3.0f);
    processor->setNoteExpression (v, VorlinV2AudioProcessor::HostExpression::pressure, 0.25f);
    for (int i = 0; i < 20; ++i)
        render();
    EXPECT_NEAR (state (v).expression.bend, (24.0f - 3.0f) / 12.0f, 1e-6f);
    EXPECT_FLOAT_EQ (state (v).expression.pressure, 0.25f);

    // The next note on the voice forgets them.
    add (juce::MidiMessage::noteOff (4, 60));
    add (juce::MidiMessage::noteOff (5, 64));
    for (int i = 0; i < 400 && processor->getVoice (v).isSounding(); ++i)
        render();
    ASSERT_FALSE (processor->getVoice (v).isSounding());
    for (int n = 0; n < 24; ++n)
        add (juce::MidiMessage::noteOn (1, 30 + n, (juce::uint8) 100));
    render();
    EXPECT_EQ (state (v).expression.bend, 0.0f);
    EXPECT_EQ (state (v).expression.gainLeft, 1.0f);
}

namespace
{
class SavedStateExpression : public ProcessorExpression
{
protected:
    ScratchHome home { "vorlin-expression-home" };
};
} // namespace

// Sounds stored before the playing settings existed play with their
// defaults, whatever was set before; states written now carry them.
TEST_F (SavedStateExpression, OldSoundsTakeTheDefaultsNewOnesKeepTheirs)
{
    set ("pitchBendRange", 12.0f);
    set ("mpeEnabled", 1.0f);
    juce::MemoryBlock withSettings;
    processor->getStateInformation (withSettings);

    // A state of the first release: its parameters only.
    auto old = processor->apvts.copyState();
    for (const char* id : { "pitchBendRange", "mpeEnabled" })
        old.removeChild (old.getChildWithProperty ("id", id), nullptr);
    juce::MemoryBlock oldBlob;
    processor->copyXmlToBinary (*old.createXml(), oldBlob);

    ASSERT_TRUE (processor->restoreState (oldBlob.getData(), (int) oldBlob.getSize()));
    EXPECT_EQ (value ("pitchBendRange"), 2.0f);
    EXPECT_EQ (value ("mpeEnabled"), 0.0f);

    ASSERT_TRUE (processor->restoreState (withSettings.getData(), (int) withSettings.getSize()));
    EXPECT_EQ (value ("pitchBendRange"), 12.0f);
    EXPECT_EQ (value ("mpeEnabled"), 1.0f);

    // Factory presets predate them too.
    processor->getPresetManager().loadPreset ("Factory/Bass/FM 01");
    EXPECT_EQ (value ("pitchBendRange"), 2.0f);
    EXPECT_EQ (value ("mpeEnabled"), 0.0f);
}

// The previous release reads a state of this one by the same rules this
// loader applies to a state from a later one: entries for parameters it
// does not know are passed over, everything else loads. Here a state with
// an entry no parameter has.
TEST_F (SavedStateExpression, EntriesForUnknownParametersArePassedOver)
{
    set ("masterVol", -7.0f);
    auto tree = processor->apvts.copyState();
    tree.appendChild (juce::ValueTree ("PARAM", { { "id", "aLaterSetting" }, { "value", 3.0 } }), nullptr);
    juce::MemoryBlock blob;
    processor->copyXmlToBinary (*tree.createXml(), blob);

    auto other = std::make_unique<VorlinV2AudioProcessor>();
    ASSERT_TRUE (other->restoreState (blob.getData(), (int) blob.getSize()));
    for (auto* p : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_EQ (other->apvts.getRawParameterValue (id)->load(), processor->apvts.getRawParameterValue (id)->load()) << id;
    }
}

// Per-note volume and pan act where the voices are summed, which has a
// vector and a lane-by-lane form: both give the same bits, the gains'
// glides included.
TEST_F (ProcessorExpression, NoteGainsAreTheSameInEitherSum)
{
    auto play = [this] (bool laneByLane)
    {
        SetUp();
        processor->setLaneByLaneFilters (laneByLane);
        for (const char* id : { "b1_peakNoise", "b2_peakNoise", "b3_peakNoise" }) // no random noise
            set (id, 0.0f);
        set ("sharedFilter2_pan", -0.4f);
        for (int n : { 48, 55, 60, 64, 67 })
            add (juce::MidiMessage::noteOn (1, n, (juce::uint8) 100));
        render();
        processor->setNoteExpression (voiceOf (55), VorlinV2AudioProcessor::HostExpression::volume, 0.5f);
        processor->setNoteExpression (voiceOf (64), VorlinV2AudioProcessor::HostExpression::pan, 0.1f);
        processor->setNoteExpression (voiceOf (67), VorlinV2AudioProcessor::HostExpression::volume, 3.0f);
        std::vector<float> out;
        for (int i = 0; i < 30; ++i)
        {
            render();
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < buffer.getNumSamples(); ++s)
                    out.push_back (buffer.getSample (ch, s));
        }
        return out;
    };
    const auto vector = play (false);
    const auto lanes = play (true);
    ASSERT_EQ (vector.size(), lanes.size());
    for (size_t i = 0; i < vector.size(); ++i)
        ASSERT_EQ (vector[i], lanes[i]) << i;
}
