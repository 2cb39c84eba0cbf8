// What the engine tells host layers: the echo tail, when it is quiet enough
// to sleep, and which voice each note took and when voices ended.

#include "engine/OutputChain.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

class HostReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (rate, blockSize);
        midi.ensureSize (4096);
    }

    void setParameter (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // One block; its voice events are kept.
    float render()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        processor.processBlock (buffer, midi);
        midi.clear();
        for (const auto& e : processor.getVoiceEvents())
            events.push_back (e);
        return std::max (buffer.getMagnitude (0, 0, blockSize), buffer.getMagnitude (1, 0, blockSize));
    }

    void noteOn (int note) { midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0); }
    void noteOff (int note) { midi.addEvent (juce::MidiMessage::noteOff (1, note), 0); }

    // A short, plain sound: fast envelope, no echoes unless a test asks.
    void shortSound()
    {
        for (int k = 1; k <= 8; ++k)
            setParameter (Params::envelopeId (0, k, "Time").toRawUTF8(), 0.002f);
        setParameter ("delayMix", 0.0f);
        setParameter ("delayFeedback", 0.0f);
    }

    int blocksUntilQuiet (int limit)
    {
        for (int b = 0; b < limit; ++b)
        {
            render();
            if (processor.isQuiet())
                return b + 1;
        }
        return -1;
    }

    VorlinV2AudioProcessor processor;
    juce::MidiBuffer midi;
    std::vector<VoiceEvents::Event> events;
};

//==============================================================================
// Echo k leaves at mix * feedback^(k-1); the tail ends with the last echo at
// or above -90 dB, one loop of the longer (spread) line apart.
TEST_F (HostReports, TailFollowsTheDelay)
{
    struct Case
    {
        float mix, feedback, timeMs, spread;
        double seconds;
    };
    const Case cases[] = {
        { 0.0f, 0.9f, 500.0f, 1.0f, 0.0 },                 // mixed out: no tail at all
        { 0.25f, 0.0f, 250.0f, 0.0f, 0.25 },               // one echo
        { 0.25f, 0.35f, 250.0f, 0.25f, 9 * 0.2575 },       // the defaults: 9 echoes of 257.5 ms
        { 1.0f, 0.5f, 100.0f, 0.0f, 15 * 0.1 },            // 0.5^14 = -84.3 dB, 0.5^15 = -90.3 dB
        { 1.0f, 0.95f, 1200.0f, 1.0f, 203 * 1.23 },        // the longest: 203 echoes
        { 3.0e-5f, 0.5f, 100.0f, 0.0f, 0.0 },              // the first echo is already inaudible
    };
    for (const auto& c : cases)
    {
        setParameter ("delayMix", c.mix);
        setParameter ("delayFeedback", c.feedback);
        setParameter ("delayTime", c.timeMs);
        setParameter ("delaySpread", c.spread);
        EXPECT_NEAR (processor.getTailLengthSeconds(), c.seconds, 1e-4 * c.seconds + 1e-9)
            << "mix " << c.mix << " feedback " << c.feedback << " time " << c.timeMs << " spread " << c.spread;
    }
}

// The same figure measured: an impulse through the delay, the last sample
// above -90 dB lies in the tail's last loop.
TEST_F (HostReports, TailMatchesTheEchoesHeard)
{
    for (const float feedback : { 0.0f, 0.35f, 0.8f })
    {
        setParameter ("delayMix", 0.5f);
        setParameter ("delayFeedback", feedback);
        setParameter ("delayTime", 50.0f);   // 2400 samples: whole, so echoes are single samples
        setParameter ("delaySpread", 0.0f);
        const double tail = processor.getTailLengthSeconds() * rate;

        OutputChain chain;
        chain.prepare (rate);
        chain.jumpTo (50.0f, 0.0f, feedback, 0.5f, 0.0f);
        const int length = (int) tail + 4 * 2400;
        std::vector<float> left ((size_t) length, 0.0f), right ((size_t) length, 0.0f);
        left[0] = right[0] = 1.0f;
        chain.process (left.data(), right.data(), length, 50.0f, false);

        int lastAudible = 0;
        for (int i = 1; i < length; ++i)
            if (std::abs (left[(size_t) i]) >= 3.1622776e-5f)
                lastAudible = i;
        EXPECT_LE (lastAudible, tail) << "feedback " << feedback;
        EXPECT_GT (lastAudible, tail - 2400) << "feedback " << feedback;
    }
}

//==============================================================================
TEST_F (HostReports, QuietOnlyWhenVoicesAndEchoesHaveDied)
{
    shortSound();
    EXPECT_GT (blocksUntilQuiet (200), 0) << "an idle engine must become quiet";

    noteOn (60);
    render();
    EXPECT_FALSE (processor.isQuiet());
    noteOff (60);
    const int dry = blocksUntilQuiet (2000);
    ASSERT_GT (dry, 0);

    // With echoes the engine stays awake until they are below -120 dB: for a
    // note peaking between -40 and 0 dB, a * 0.3^(k-1) falls below 1e-6 from
    // the 9th to the 13th echo, 100 ms apart, plus one read span (130 ms).
    setParameter ("delayMix", 0.5f);
    setParameter ("delayFeedback", 0.3f);
    setParameter ("delayTime", 100.0f);
    setParameter ("delaySpread", 0.0f);
    noteOn (60);
    render();
    noteOff (60);
    const int wet = blocksUntilQuiet (2000);
    ASSERT_GT (wet, 0);
    const double seconds = wet * blockSize / rate;
    EXPECT_GT (seconds, 0.8);
    EXPECT_LT (seconds, 1.6);
}

//==============================================================================
// Which voice each note took, and when voices stopped sounding: in order,
// with a stolen voice ending its old note before it starts the new one.
TEST_F (HostReports, VoiceEventsFollowTheNotes)
{
    shortSound();
    using Kind = VoiceEvents::Kind;

    noteOn (60);
    noteOn (64);
    render();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].kind, Kind::started);
    EXPECT_EQ (events[0].note, 60);
    EXPECT_EQ (events[1].kind, Kind::started);
    EXPECT_EQ (events[1].note, 64);
    const int first = events[0].voice;
    EXPECT_NE (events[1].voice, first);
    EXPECT_EQ (processor.getVoiceNote (first), 60);

    // A retrigger starts a second voice; the first ends when its 5 ms fade has.
    events.clear();
    noteOn (60);
    for (int b = 0; b < 20; ++b)
        render();
    ASSERT_GE (events.size(), 2u);
    EXPECT_EQ (events[0].kind, Kind::started);
    EXPECT_EQ (events[0].note, 60);
    EXPECT_EQ (events[1].kind, Kind::ended);
    EXPECT_EQ (events[1].voice, first);
    EXPECT_EQ (events[1].note, 60);

    // Releases end their voices, each once.
    events.clear();
    noteOff (60);
    noteOff (64);
    for (int b = 0; b < 400 && events.size() < 2; ++b)
        render();
    ASSERT_EQ (events.size(), 2u);
    for (const auto& e : events)
        EXPECT_EQ (e.kind, Kind::ended);
    for (int b = 0; b < 10; ++b)
        render();
    EXPECT_EQ (events.size(), 2u);
}

TEST_F (HostReports, StolenVoiceEndsItsNoteFirst)
{
    using Kind = VoiceEvents::Kind;
    for (int n = 0; n < VorlinV2AudioProcessor::numVoices; ++n)
        noteOn (40 + n);
    render();
    ASSERT_EQ (events.size(), 24u);
    const int cursorVoice = processor.getNextVoiceIndex();
    int stolenNote = -1;
    for (const auto& e : events)
        if (e.voice == cursorVoice)
            stolenNote = e.note;

    events.clear();
    noteOn (90);
    render();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].kind, Kind::ended);
    EXPECT_EQ (events[0].voice, cursorVoice);
    EXPECT_EQ (events[0].note, stolenNote);
    EXPECT_EQ (events[1].kind, Kind::started);
    EXPECT_EQ (events[1].voice, cursorVoice);
    EXPECT_EQ (events[1].note, 90);
}
} // namespace
