// The sustain and sostenuto pedals and the channel-mode messages all notes
// off (CC 123) and all sound off (CC 120), played through the processor.

#include "AllocationCounter.h"
#include "VoiceInternals.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>

namespace
{
// A processor played one block per step of a script: "on 60", "off 60",
// "sus 127" (CC 64), "sos 0" (CC 66), "cc 123".
struct Player
{
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 64;

    Player()
    {
        processor->prepareToPlay (rate, blockSize);
        midi.ensureSize (4096);
    }

    void queue (const std::string& step, int sample = 0)
    {
        std::istringstream words (step);
        std::string what;
        int value = 0;
        words >> what >> value;
        if (what == "on")
            midi.addEvent (juce::MidiMessage::noteOn (1, value, (juce::uint8) 100), sample);
        else if (what == "off")
            midi.addEvent (juce::MidiMessage::noteOff (1, value), sample);
        else if (what == "sus")
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, value), sample);
        else if (what == "sos")
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, value), sample);
        else if (what == "cc")
            midi.addEvent (juce::MidiMessage::controllerEvent (1, value, 0), sample);
        else
            ADD_FAILURE() << "unknown step " << step;
    }

    void play (const std::string& step)
    {
        queue (step);
        render();
    }

    void render (int numSamples = blockSize)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        processor->processBlock (buffer, midi);
        midi.clear();
    }

    // Notes whose voice still has its gate open (not released, not fading).
    std::set<int> held() const
    {
        std::set<int> notes;
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
        {
            const auto& voice = processor->getVoice (v);
            if (internals (voice).gate && voice.isSounding() && ! voice.isFading())
                notes.insert (internals (voice).note);
        }
        return notes;
    }

    int voiceOf (int note) const
    {
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            if (processor->getVoiceNote (v) == note)
                return v;
        return -1;
    }

    int sounding() const
    {
        int n = 0;
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            n += processor->getVoice (v).isSounding() ? 1 : 0;
        return n;
    }

    std::unique_ptr<VorlinV2AudioProcessor> processor = std::make_unique<VorlinV2AudioProcessor>();
    juce::MidiBuffer midi;
};

std::string describe (const std::set<int>& notes)
{
    std::string s;
    for (const int n : notes)
        s += (s.empty() ? "" : " ") + std::to_string (n);
    return "{" + s + "}";
}
} // namespace

// Each script runs step by step; after each group of steps exactly these
// notes still sound with their gate open.
TEST (ProcessorPedals, ScriptsHoldAndReleaseTheRightNotes)
{
    struct Check
    {
        std::vector<std::string> steps;
        std::set<int> held;
    };
    struct Case
    {
        const char* name;
        std::vector<Check> checks;
    };
    const std::vector<Case> cases {
        { "sustain holds a key let go while it is down",
          { { { "on 60", "sus 127", "off 60" }, { 60 } }, { { "sus 0" }, {} } } },
        { "a key let go before the pedal is not caught",
          { { { "on 60", "off 60", "sus 127" }, {} } } },
        { "sustain down before the notes",
          { { { "sus 100", "on 60", "off 60", "on 64", "off 64" }, { 60, 64 } }, { { "sus 0" }, {} } } },
        { "a key still down when the pedal lifts keeps sounding",
          { { { "on 60", "sus 127", "on 64", "off 64", "sus 0" }, { 60 } }, { { "off 60" }, {} } } },
        { "64 is down, 63 is up",
          { { { "on 60", "sus 63", "off 60" }, {} }, { { "on 62", "sus 64", "off 62" }, { 62 } }, { { "sus 63" }, {} } } },
        { "sostenuto holds only the keys down when it is pressed",
          { { { "on 60", "sos 127", "on 64", "off 60", "off 64" }, { 60 } }, { { "sos 0" }, {} } } },
        { "a second sostenuto down catches nothing new",
          { { { "on 60", "sos 127", "on 64", "sos 90", "off 64", "off 60" }, { 60 } }, { { "sos 0" }, {} } } },
        { "sostenuto and sustain together",
          { { { "on 60", "sos 127", "sus 127", "off 60", "on 64", "off 64" }, { 60, 64 } },
            { { "sus 0" }, { 60 } },
            { { "sos 0" }, {} } } },
        { "sustain lifted while sostenuto holds keeps the caught notes",
          { { { "on 60", "sus 127", "on 64", "sos 127", "off 60", "off 64", "sus 0" }, { 60, 64 } }, { { "sos 0" }, {} } } },
        { "sostenuto lifted while sustain holds",
          { { { "on 60", "sos 127", "sus 127", "off 60", "sos 0" }, { 60 } }, { { "sus 0" }, {} } } },
        { "all notes off releases keys and pedal-held notes; the pedal stays down",
          { { { "on 60", "on 64", "sus 127", "on 67", "off 60", "sos 127" }, { 60, 64, 67 } },
            { { "cc 123" }, {} },
            { { "on 72", "off 72" }, { 72 } },
            { { "sus 0" }, {} } } },
        { "a second note-off for a held note changes nothing",
          { { { "on 60", "sus 127", "off 60", "off 60" }, { 60 } }, { { "sus 0", "off 60" }, {} } } },
        { "other controllers leave the pedals alone",
          { { { "on 60", "sus 127", "cc 65", "cc 67", "cc 121", "off 60" }, { 60 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Player player;
        for (const auto& check : c.checks)
        {
            for (const auto& step : check.steps)
                player.play (step);
            EXPECT_EQ (describe (player.held()), describe (check.held)) << "after " << check.steps.back();
        }
    }
}

// A key struck again while the pedal holds it retriggers as without a pedal:
// the old voice fades out quickly, the new one plays and is held in turn.
TEST (ProcessorPedals, KeyStruckAgainUnderSustainRetriggers)
{
    Player player;
    player.play ("sus 127");
    player.play ("on 60");
    const int first = player.voiceOf (60);
    player.play ("off 60");
    ASSERT_EQ (player.voiceOf (60), first); // held by the pedal, still its key's voice

    player.play ("on 60");
    const int second = player.voiceOf (60);
    EXPECT_NE (second, first);
    EXPECT_TRUE (player.processor->getVoice (first).isFading());
    EXPECT_FLOAT_EQ (internals (player.processor->getVoice (first)).fadeStep, internals (player.processor->getVoice (first)).fadeStep5ms);

    player.play ("off 60");
    EXPECT_TRUE (internals (player.processor->getVoice (second)).gate);
    player.play ("sus 0");
    EXPECT_FALSE (internals (player.processor->getVoice (second)).gate);
    EXPECT_EQ (player.processor->getVoice (second).envelope (0).stage, 7);
    EXPECT_EQ (player.voiceOf (60), -1);
}

// All sound off: every sounding voice, held, pedal-held or releasing, is
// silent once the 5 ms fade has run, and no key holds a voice any more.
TEST (ProcessorPedals, AllSoundOffSilencesWithinTheQuickFade)
{
    Player player;
    for (const auto* step : { "on 60", "on 64", "sus 127", "off 60", "on 67" })
        player.play (step);
    player.play ("sus 0"); // 60 now in its release
    player.play ("sus 127");
    ASSERT_EQ (player.sounding(), 3);

    player.queue ("cc 120");
    player.render (1);
    for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
    {
        EXPECT_EQ (player.processor->getVoiceNote (v), -1);
        if (player.processor->getVoice (v).isSounding())
            EXPECT_TRUE (player.processor->getVoice (v).isFading()) << v;
    }

    player.render (220); // 221 samples of fade in all
    EXPECT_EQ (player.sounding(), 3);
    player.render (1);
    EXPECT_EQ (player.sounding(), 0);

    // Later note-offs and the pedal's release find nothing to do.
    player.play ("off 64");
    player.play ("sus 0");
    EXPECT_EQ (player.sounding(), 0);
}

// All notes off leaves releasing voices in their release: it does not
// restart it.
TEST (ProcessorPedals, AllNotesOffLeavesReleasingVoicesAlone)
{
    Player player;
    player.play ("on 60");
    player.play ("off 60");
    const int v = 0;
    ASSERT_EQ (player.processor->getVoice (v).envelope (0).stage, 7);
    const int remaining = player.processor->getVoice (v).envelope (0).remaining;
    player.queue ("cc 123");
    player.render (16);
    EXPECT_EQ (player.processor->getVoice (v).envelope (0).remaining, remaining - 1);
}

// Pedals, all notes off and all sound off at their samples, in a block, cost
// no allocation.
TEST (ProcessorPedals, PedalsAllocateNothing)
{
    Player player;
    player.render();
    AllocationCounter::Scope scope;
    for (int block = 0; block < 30; ++block)
    {
        player.queue ("on " + std::to_string (40 + block % 30), 3);
        player.queue ("sus " + std::to_string (block % 2 == 0 ? 127 : 0), 10);
        player.queue ("off " + std::to_string (40 + (block + 29) % 30), 17);
        player.queue ("sos " + std::to_string (block % 3 == 0 ? 127 : 0), 30);
        if (block % 10 == 5)
            player.queue ("cc 123", 40);
        if (block % 10 == 9)
            player.queue ("cc 120", 50);
        player.render();
    }
    EXPECT_EQ (scope.allocations(), 0u);
}
