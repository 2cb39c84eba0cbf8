// Events take effect at their own sample: the same events give the same
// samples however the host cuts the stream into blocks.

#include "AllocationCounter.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

struct TimedEvent
{
    int sample; // in the whole stream
    juce::MidiMessage message;
};

struct Rendered
{
    std::vector<float> left, right;
    // (kind, voice, note, sample in the whole stream) of every voice event.
    std::vector<std::tuple<int, int, int, juce::int64>> voiceEvents;
};

void setParameter (VorlinV2AudioProcessor& processor, const char* id, float value)
{
    auto* p = processor.apvts.getParameter (id);
    ASSERT_NE (p, nullptr) << id;
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// The stream [0, length) in blocks of blockSize, each event at its offset in
// the block that holds it.
Rendered renderInBlocks (const std::vector<std::pair<const char*, float>>& settings, const std::vector<TimedEvent>& events,
                         int length, int blockSize)
{
    auto processor = std::make_unique<VorlinV2AudioProcessor>();
    for (const auto& [id, value] : settings)
        setParameter (*processor, id, value);
    processor->prepareToPlay (rate, blockSize);
    processor->setNoiseSeed (1234);

    Rendered out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    std::size_t next = 0;
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        for (; next < events.size() && events[next].sample < start + n; ++next)
            midi.addEvent (events[next].message, events[next].sample - start);
        processor->processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            out.left.push_back (buffer.getSample (0, i));
            out.right.push_back (buffer.getSample (1, i));
        }
        for (const auto& e : processor->getVoiceEvents())
            out.voiceEvents.emplace_back ((int) e.kind, e.voice, e.note, start + e.sample);
    }
    return out;
}

// Notes at odd samples, some sharing a sample (in buffer order: a note-off
// right after its note-on), a retrigger, bends and the mod wheel between
// notes, the sustain pedal, and more notes than voices.
std::vector<TimedEvent> oddlyTimedPhrase()
{
    using M = juce::MidiMessage;
    std::vector<TimedEvent> events {
        { 0, M::noteOn (1, 48, (juce::uint8) 90) },
        { 37, M::noteOn (1, 55, (juce::uint8) 100) },
        { 350, M::noteOn (1, 60, (juce::uint8) 110) },
        { 350, M::noteOn (1, 64, (juce::uint8) 70) },
        { 1001, M::pitchWheel (1, 11000) },
        { 1023, M::noteOn (1, 67, (juce::uint8) 80) },
        { 1024, M::noteOff (1, 48) },
        { 1500, M::controllerEvent (1, 1, 100) },
        { 2049, M::noteOn (1, 72, (juce::uint8) 127) },
        { 2049, M::noteOff (1, 72) },
        { 2222, M::controllerEvent (1, 64, 127) },
        { 2300, M::noteOff (1, 55) },
        { 3000, M::noteOn (1, 60, (juce::uint8) 50) },
        { 3333, M::pitchWheel (1, 8192) },
        { 4097, M::controllerEvent (1, 64, 0) },
        { 5003, M::controllerEvent (1, 1, 0) },
        { 7777, M::noteOff (1, 60) },
        { 7778, M::noteOff (1, 64) },
        { 8191, M::noteOff (1, 67) },
    };
    for (int n = 0; n < 26; ++n)
        events.push_back ({ 9000 + 101 * n, M::noteOn (1, 36 + n, (juce::uint8) (40 + n * 3)) });
    for (int n = 0; n < 26; ++n)
        events.push_back ({ 14000 + 57 * n, M::noteOff (1, 36 + n) });
    return events;
}

struct Sound
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
};

const std::vector<Sound>& sounds()
{
    static const std::vector<Sound> list {
        { "default", {} },
        { "fm, filters swept by envelope and LFO",
          { { "modRouteMode", 3 }, { "modRouteAmountA", 0.6f }, { "modRouteAmountB", 0.5f },
            { "mod1_enabled", 1 }, { "mod1_source", 4 }, { "mod1_destination", 8 }, { "mod1_amount", 0.5f },
            { "mod2_enabled", 1 }, { "mod2_source", 1 }, { "mod2_destination", 9 }, { "mod2_amount", -0.4f },
            { "lfo1_rate", 7.0f }, { "sharedFilter1_type", 1 } } },
        { "free-running LFO on the pitch, vibrato, panned banks",
          { { "lfo2_global", 1 }, { "lfo2_rate", 3.3f }, { "mod1_enabled", 1 }, { "mod1_source", 5 }, { "mod1_destination", 0 },
            { "mod1_amount", 0.2f }, { "b1_vibrato", 1.0f }, { "vibratoAttack", 0.05f }, { "b1_pan", -0.7f }, { "b2_pan", 0.4f } } },
        { "ring chain, hot into the limiter, long echoes",
          { { "modRouteMode", 0 }, { "modRouteAmountA", 0.8f }, { "b1_dist", 0.7f }, { "masterVol", 12.0f },
            { "delayMix", 0.5f }, { "delayFeedback", 0.7f }, { "delayTime", 123.0f }, { "delaySpread", 0.6f } } },
    };
    return list;
}

bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }
} // namespace

// The acceptance rule of sample-accurate events: whatever the block size,
// the same samples, bit for bit, and the same voice events at the same
// samples (starts, steals and the sample each voice fell silent).
TEST (ProcessorTiming, BlockSizeDoesNotChangeTheSound)
{
    constexpr int length = 24000;
    const auto events = oddlyTimedPhrase();
    for (const auto& sound : sounds())
    {
        SCOPED_TRACE (sound.name);
        const auto reference = renderInBlocks (sound.settings, events, length, 1024);
        float loudest = 0.0f;
        for (const float x : reference.left)
            loudest = std::max (loudest, std::abs (x));
        EXPECT_GT (loudest, 0.01f);

        for (const int blockSize : { 1, 13, 32, 256, 333, 4096 })
        {
            SCOPED_TRACE ("block " + std::to_string (blockSize));
            const auto other = renderInBlocks (sound.settings, events, length, blockSize);
            ASSERT_EQ (other.left.size(), reference.left.size());
            int differing = 0, first = -1;
            for (std::size_t i = 0; i < reference.left.size(); ++i)
                if (! sameBits (other.left[i], reference.left[i]) || ! sameBits (other.right[i], reference.right[i]))
                {
                    first = differing++ == 0 ? (int) i : first;
                }
            EXPECT_EQ (differing, 0) << "first at sample " << first;
            EXPECT_EQ (other.voiceEvents, reference.voiceEvents);
        }
    }
}

// A note at sample 350 of a 1024-sample block is silent before it and sounds
// from there on exactly as a note at the start of a block does.
TEST (ProcessorTiming, NoteSoundsFromItsOwnSample)
{
    const auto late = renderInBlocks ({}, { { 350, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) } }, 1024, 1024);
    const auto early = renderInBlocks ({}, { { 0, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) } }, 1024, 1024);
    for (int i = 0; i < 350; ++i)
        ASSERT_EQ (late.left[(size_t) i], 0.0f) << i;
    float loudest = 0.0f;
    for (int i = 0; i + 350 < 1024; ++i)
    {
        ASSERT_TRUE (sameBits (late.left[(size_t) (350 + i)], early.left[(size_t) i])) << i;
        ASSERT_TRUE (sameBits (late.right[(size_t) (350 + i)], early.right[(size_t) i])) << i;
        loudest = std::max (loudest, std::abs (early.left[(size_t) i]));
    }
    EXPECT_GT (loudest, 0.01f);
    ASSERT_EQ (late.voiceEvents.size(), 1u);
    EXPECT_EQ (std::get<3> (late.voiceEvents[0]), 350);
}

// A note-off, a bend and the mod wheel each change the sound from their own
// sample: the block up to them equals a render that never had them.
TEST (ProcessorTiming, ControllersAndReleasesActAtTheirSample)
{
    using M = juce::MidiMessage;
    const std::vector<TimedEvent> start { { 0, M::noteOn (1, 60, (juce::uint8) 100) } };
    const auto plain = renderInBlocks ({ { "mod1_enabled", 1 }, { "mod1_source", 10 }, { "mod1_destination", 8 }, { "mod1_amount", 1.0f } },
                                       start, 2048, 2048);
    for (const auto& change : { M::noteOff (1, 60), M::pitchWheel (1, 16000), M::controllerEvent (1, 1, 127),
                                M::controllerEvent (1, 120, 0), M::controllerEvent (1, 123, 0) })
    {
        SCOPED_TRACE (change.getDescription().toStdString());
        auto events = start;
        events.push_back ({ 1500, change });
        const auto changed = renderInBlocks ({ { "mod1_enabled", 1 }, { "mod1_source", 10 }, { "mod1_destination", 8 }, { "mod1_amount", 1.0f } },
                                             events, 2048, 2048);
        int firstDifference = -1;
        for (int i = 0; i < 2048 && firstDifference < 0; ++i)
            if (! sameBits (changed.left[(size_t) i], plain.left[(size_t) i]))
                firstDifference = i;
        EXPECT_GE (firstDifference, 1500);
        EXPECT_LT (firstDifference, 1500 + 64);
    }
}

// Splitting a block at its events allocates nothing.
TEST (ProcessorTiming, SplittingAllocatesNothing)
{
    VorlinV2AudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    processor.processBlock (buffer, midi);

    AllocationCounter::Scope scope;
    for (int block = 0; block < 20; ++block)
    {
        midi.clear();
        for (int k = 0; k < 40; ++k)
            midi.addEvent (juce::MidiMessage::noteOn (1, 30 + (block + k) % 60, (juce::uint8) 90), k * 12 + 1);
        for (int k = 0; k < 30; ++k)
            midi.addEvent (juce::MidiMessage::pitchWheel (1, k * 500), k * 17);
        processor.processBlock (buffer, midi);
    }
    EXPECT_EQ (scope.allocations(), 0u);
}
