// Pressure, CC 74, key tracking, MPE and the bend range, played from real MIDI
// files through the render tool, the way a host bounces them. Pitches are
// measured from the rendered audio; where an expression should amount to
// other notes, the render is held against a render of those notes.

#include "ScratchHome.h"
#include "engine/PluginProcessor.h"
#include "render/ParameterSettings.h"
#include "render/RenderCommand.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace
{
constexpr double rate = 48000.0;
constexpr double ticksPerSecond = 960.0; // 480 ticks a beat at 120 bpm

class Scratch
{
public:
    Scratch() : folder (makeScratchFolder ("vorlin-expression-test")) { folder.createDirectory(); }
    ~Scratch() { folder.deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

private:
    const juce::File folder;
};

// A struck, clean tone: bank 1's first resonator alone, ringing long, no
// noise, no echoes and no limiter, so that renders repeat to the bit, notes
// add up and zero crossings give the pitch. Slot 1 routes `source` (when given) to Bank 1's level with
// amount -1: a source at 1 silences the note.
juce::MemoryBlock cleanToneState (int source = -1)
{
    auto processor = std::make_unique<VorlinV2AudioProcessor>();
    auto set = [&] (const char* id, float value) { ParameterSettings::apply ({ processor->apvts.getParameter (id), value, {} }); };
    for (const char* id : { "b1_peakNoise", "b2_vol", "b3_vol", "delayMix", "limiterEnabled" })
        set (id, 0.0f);
    for (const char* id : { "b1_f2_gain", "b1_f3_gain", "b1_f4_gain" })
        set (id, -72.0f);
    set ("b1_f1_res", 1.0f);
    if (source >= 0)
    {
        set ("mod1_enabled", 1.0f);
        set ("mod1_source", (float) source);
        set ("mod1_destination", (float) Mod::bank1Volume);
        set ("mod1_amount", -1.0f);
    }
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    return blob;
}

using Message = juce::MidiMessage;

template <typename T>
std::vector<T> operator+ (std::vector<T> a, const std::vector<T>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Registered parameter `number` on a channel (1 to 16), the data entry MSB.
std::vector<Message> rpn (int channel, int number, int value)
{
    return { Message::controllerEvent (channel, 101, 0), Message::controllerEvent (channel, 100, number),
             Message::controllerEvent (channel, 6, value) };
}

// A bend of `semitones` at a range of `range`, as the 14-bit value.
Message bend (int channel, double semitones, double range)
{
    return Message::pitchWheel (channel, juce::jlimit (0, 16383, 8192 + (int) std::lround (semitones / range * 8192.0)));
}

struct Timed
{
    double seconds;
    Message message;
};

// One track: everything at its time, notes held until `length` seconds.
juce::MidiFile midiFile (const std::vector<Timed>& events, double length = 1.0)
{
    juce::MidiMessageSequence track;
    for (const auto& e : events)
    {
        auto m = e.message;
        m.setTimeStamp (e.seconds * ticksPerSecond);
        track.addEvent (m);
        if (m.isNoteOn())
            track.addEvent (Message::noteOff (m.getChannel(), m.getNoteNumber()), length * ticksPerSecond);
    }
    track.addEvent (Message::endOfTrack(), length * ticksPerSecond + 1.0);
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    return file;
}

std::vector<Timed> atStart (const std::vector<Message>& messages)
{
    std::vector<Timed> timed;
    for (const auto& m : messages)
        timed.push_back ({ 0.0, m });
    return timed;
}

struct Audio
{
    std::vector<float> left, right;
};

// vorlin-render on the file, from the given state and --set options.
Audio render (const Scratch& scratch, const juce::MidiFile& midi, const juce::MemoryBlock& state, const juce::StringArray& sets = {})
{
    const auto midiFile = scratch.file ("song.mid"), wavFile = scratch.file ("song.wav"), stateFile = scratch.file ("sound.state");
    midiFile.deleteFile();
    {
        juce::FileOutputStream out (midiFile);
        EXPECT_TRUE (out.openedOk() && midi.writeTo (out));
    }
    EXPECT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));

    juce::StringArray args { midiFile.getFullPathName(), "-o", wavFile.getFullPathName(), "--rate", "48000", "--block", "256",
                             "--max-tail", "0", "--state", stateFile.getFullPathName(), "-q" };
    for (const auto& s : sets)
        args.addArray ({ "--set", s });
    std::ostringstream out, err;
    EXPECT_EQ (runRenderCommand (args, Console { out, err, false, {}, false }), 0) << err.str();

    Audio audio;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (wavFile), true));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "no WAV";
        return audio;
    }
    juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    audio.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    audio.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + buffer.getNumSamples());
    return audio;
}

// Frequency from the upward zero crossings between two times, each crossing
// placed by linear interpolation: for a clean tone far better than a cent.
double measuredFrequency (const std::vector<float>& x, double from = 0.2, double to = 0.9)
{
    const auto first = (size_t) (from * rate), last = std::min (x.size(), (size_t) (to * rate));
    double firstCrossing = -1.0, lastCrossing = -1.0;
    int periods = -1;
    for (auto i = first + 1; i < last; ++i)
    {
        if (! (x[i - 1] < 0.0f && x[i] >= 0.0f))
            continue;
        const double t = (double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]);
        if (firstCrossing < 0.0)
            firstCrossing = t;
        lastCrossing = t;
        ++periods;
    }
    return periods > 0 ? periods * rate / (lastCrossing - firstCrossing) : 0.0;
}

double cents (double f, double reference) { return 1200.0 * std::log2 (f / reference); }

double rms (const std::vector<float>& x, double from = 0.0, double to = 1.0)
{
    const auto first = (size_t) (from * rate), last = std::min (x.size(), (size_t) (to * rate));
    double sum = 0.0;
    for (auto i = first; i < last; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) std::max<size_t> (1, last - first));
}

// Sum of |a - b| over sum of |b|, over the first second.
double relativeDifference (const Audio& a, const Audio& b)
{
    double difference = 0.0, size = 0.0;
    const auto n = std::min ({ a.left.size(), b.left.size(), (size_t) rate });
    for (size_t i = 0; i < n; ++i)
    {
        difference += std::abs ((double) a.left[i] - b.left[i]) + std::abs ((double) a.right[i] - b.right[i]);
        size += std::abs ((double) b.left[i]) + std::abs ((double) b.right[i]);
    }
    return difference / std::max (size, 1e-30);
}

bool sameBits (const Audio& a, const Audio& b) { return a.left == b.left && a.right == b.right; }

std::vector<Timed> notesOn (std::initializer_list<std::pair<int, int>> channelsAndKeys)
{
    std::vector<Timed> timed;
    for (const auto& [channel, key] : channelsAndKeys)
        timed.push_back ({ 0.0, Message::noteOn (channel, key, (juce::uint8) 100) });
    return timed;
}

} // namespace

// A bent note sounds where the note that many semitones away sounds: both
// are measured from the render, and must agree within a cent.
TEST (RenderExpression, BendsLandWithinACentOfTheTargetNote)
{
    struct Case
    {
        const char* name;
        juce::StringArray sets;
        std::vector<Message> messages; // before the note-on
        int channel, target;
    };
    const Case cases[] = {
        { "bend range setting of 12, full bend", { "pitchBendRange=12" }, { bend (1, 12.0, 12.0) }, 1, 72 },
        { "RPN 0 is ignored without MPE", {}, rpn (1, 0, 12) + std::vector<Message> { bend (1, 2.0, 2.0) }, 1, 62 },
        { "MPE setting: member bend +7 at an RPN 0 range of 24", { "mpeEnabled=on" },
          rpn (2, 0, 24) + std::vector<Message> { bend (2, 7.0, 24.0) }, 2, 67 },
        { "RPN 6 turns MPE on: member bend -5 at the default 48", {},
          rpn (1, 6, 15) + std::vector<Message> { bend (3, -5.0, 48.0) }, 3, 55 },
        { "RPN 0 on the manager sets the shared range under MPE", { "mpeEnabled=on" },
          rpn (1, 0, 12) + std::vector<Message> { bend (1, 12.0, 12.0) }, 2, 72 },
    };

    Scratch scratch;
    const auto state = cleanToneState();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bent = render (scratch, midiFile (atStart (c.messages) + notesOn ({ { c.channel, 60 } })), state, c.sets);
        const auto target = render (scratch, midiFile (notesOn ({ { 1, c.target } })), state);
        const double f = measuredFrequency (bent.left), reference = measuredFrequency (target.left);
        const double nominal = 440.0 * std::pow (2.0, (c.target - 69) / 12.0);
        EXPECT_NEAR (cents (f, reference), 0.0, 1.0) << f << " Hz against " << reference << " Hz";
        EXPECT_NEAR (cents (reference, nominal), 0.0, 5.0) << "the resonator rings at its note";
    }
}

// Three fingers on one key, on three member channels, bent three ways at
// once: the same sound as the three target notes struck plainly (bends the
// 14-bit value holds exactly, so that no fraction of a cent drifts the
// phases apart). Without MPE the same file gives every note the last bend.
TEST (RenderExpression, SimultaneousMemberBendsEachMoveTheirOwnNote)
{
    Scratch scratch;
    const auto state = cleanToneState();
    const auto file = midiFile (atStart (rpn (2, 0, 24) + std::vector<Message> { bend (2, 12.0, 24.0), bend (3, -6.0, 24.0), bend (4, 3.0, 24.0) })
                                + notesOn ({ { 2, 60 }, { 3, 60 }, { 4, 60 } }));
    const auto targets = render (scratch, midiFile (notesOn ({ { 1, 72 }, { 1, 54 }, { 1, 63 } })), state);
    const auto mpe = render (scratch, file, state, { "mpeEnabled=on" });
    EXPECT_LT (relativeDifference (mpe, targets), 2e-3);
    const auto plain = render (scratch, file, state);
    EXPECT_GT (relativeDifference (plain, targets), 0.5);
}

// With MPE off the channel is ignored: a file spread over channels renders
// to the bit as the same file on channel 1, RPNs and CC 74 included (they
// reach nothing a factory sound uses). So does one whose RPN 6 turned MPE on
// and off again.
TEST (RenderExpression, WithoutMpeTheChannelIsIgnored)
{
    Scratch scratch;
    const auto state = cleanToneState();
    auto events = [] (bool spread, bool configure)
    {
        const int a = spread ? 2 : 1, b = spread ? 5 : 1;
        std::vector<Timed> e;
        if (configure)
            for (const auto& m : rpn (1, 6, 15) + rpn (1, 6, 0))
                e.push_back ({ 0.0, m });
        e = e + notesOn ({ { a, 60 }, { b, 64 } });
        e.push_back ({ 0.1, bend (a, 1.0, 2.0) });
        e.push_back ({ 0.2, bend (b, -2.0, 2.0) });
        e.push_back ({ 0.3, Message::controllerEvent (a, 1, 90) });
        e.push_back ({ 0.4, Message::noteOff (b, 64) });
        return e;
    };
    const auto onOne = render (scratch, midiFile (events (false, false)), state);
    EXPECT_TRUE (sameBits (render (scratch, midiFile (events (true, false)), state), onOne));
    EXPECT_TRUE (sameBits (render (scratch, midiFile (events (true, true)), state), onOne));
}

// Pressure, CC 74 and key tracking through the matrix: slot 1 takes Bank 1's
// level down by the source, so a source at 1 silences a note. Each case
// names the keys that should still sound; the render must match a render of
// those keys alone.
TEST (RenderExpression, PressureTimbreAndKeyReachTheirNotes)
{
    struct Case
    {
        const char* name;
        int source;
        juce::StringArray sets;
        std::vector<std::pair<int, int>> notes; // channel, key
        std::vector<Message> after;              // right after the note-ons
        std::vector<int> sounding;
    };
    const Case cases[] = {
        { "poly pressure silences its key", Mod::aftertouch, {}, { { 1, 60 }, { 1, 64 } }, { Message::aftertouchChange (1, 64, 127) }, { 60 } },
        { "channel pressure reaches every key", Mod::aftertouch, {}, { { 1, 60 }, { 1, 64 } }, { Message::channelPressureChange (1, 127) }, {} },
        { "a key's poly pressure comes before channel pressure", Mod::aftertouch, {}, { { 1, 60 }, { 1, 64 } },
          { Message::aftertouchChange (1, 60, 0), Message::channelPressureChange (1, 127) }, { 60 } },
        { "CC 74 reaches every key", Mod::timbre, {}, { { 1, 60 }, { 1, 64 } }, { Message::controllerEvent (1, 74, 127) }, {} },
        { "key tracking: +1 at key 96, 0 at key 60", Mod::key, {}, { { 1, 60 }, { 1, 96 } }, {}, { 60 } },
        { "MPE: a member channel's pressure reaches its notes only", Mod::aftertouch, { "mpeEnabled=on" }, { { 2, 60 }, { 3, 64 } },
          { Message::channelPressureChange (3, 127) }, { 60 } },
        { "MPE: a member channel's CC 74 reaches its notes only", Mod::timbre, { "mpeEnabled=on" }, { { 2, 60 }, { 3, 64 } },
          { Message::controllerEvent (2, 74, 127) }, { 64 } },
        { "MPE: the manager channel's pressure reaches every note", Mod::aftertouch, { "mpeEnabled=on" }, { { 2, 60 }, { 3, 64 } },
          { Message::channelPressureChange (1, 127) }, {} },
    };

    Scratch scratch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto state = cleanToneState (c.source);
        std::vector<Timed> events;
        for (const auto& [channel, key] : c.notes)
            events.push_back ({ 0.0, Message::noteOn (channel, key, (juce::uint8) 100) });
        for (const auto& m : c.after)
            events.push_back ({ 0.0, m });
        const auto played = render (scratch, midiFile (events), state, c.sets);

        std::vector<Timed> expected;
        for (const int key : c.sounding)
            expected.push_back ({ 0.0, Message::noteOn (1, key, (juce::uint8) 100) });
        const auto reference = render (scratch, midiFile (expected.empty() ? notesOn ({ { 1, 60 } }) : expected), state);
        if (c.sounding.empty())
            EXPECT_LT (rms (played.left), 1e-4 * rms (reference.left));
        else
            EXPECT_LT (relativeDifference (played, reference), 1e-4);
    }
}

// Pressure that arrives while a note sounds glides there in a few
// milliseconds: no step in the level (a zipper or a click). It arrives on a
// block boundary of the render (tick 512 is sample 25600, block 100).
TEST (RenderExpression, PressureChangesGlide)
{
    Scratch scratch;
    const auto state = cleanToneState (Mod::aftertouch);
    const double t = 512.0 / ticksPerSecond;
    const auto played = render (scratch, midiFile (notesOn ({ { 1, 60 } }) + std::vector<Timed> { { t, Message::channelPressureChange (1, 127) } }), state);
    const auto plain = render (scratch, midiFile (notesOn ({ { 1, 60 } })), state);
    const auto until = [] (const std::vector<float>& x, double seconds) { return std::vector<float> (x.begin(), x.begin() + (long) (seconds * rate)); };
    EXPECT_EQ (until (played.left, t), until (plain.left, t));
    // 5 ms time constant: still above half after 2 ms, below 1 % after 30 ms.
    EXPECT_GT (rms (played.left, t, t + 0.002), 0.5 * rms (plain.left, t, t + 0.002));
    EXPECT_LT (rms (played.left, t + 0.03, t + 0.1), 0.01 * rms (plain.left, t + 0.03, t + 0.1));
}

// A per-note bend swept in coarse steps (a controller's 14-bit stream at
// 100 messages a second) moves the pitch without clicks: relative to its
// level, no sample-to-sample step steeper than the same tone held at the
// sweep's top pitch takes (a click would be a step of the order of the level
// itself, about fifteen times that).
TEST (RenderExpression, MemberBendSweepHasNoClicks)
{
    Scratch scratch;
    const auto state = cleanToneState();
    std::vector<Timed> events = atStart (rpn (2, 0, 12)) + notesOn ({ { 2, 60 } });
    for (int step = 0; step <= 30; ++step)
        events.push_back ({ 0.3 + 0.01 * step, bend (2, 12.0 * step / 30.0, 12.0) });
    const auto swept = render (scratch, midiFile (events), state, { "mpeEnabled=on" });
    const auto top = render (scratch, midiFile (notesOn ({ { 1, 72 } })), state);

    // The steepest step over the level, from just before the sweep to after it.
    const auto steepness = [] (const std::vector<float>& x)
    {
        const auto from = (size_t) (0.28 * rate), to = std::min (x.size(), (size_t) (0.7 * rate));
        float level = 0.0f, steepest = 0.0f;
        for (auto i = from; i < to; ++i)
        {
            level = std::max (level, std::abs (x[i]));
            steepest = std::max (steepest, std::abs (x[i] - x[i - 1]));
        }
        return level > 1e-3f ? steepest / level : 1e9f;
    };
    const float held = steepness (top.left);
    EXPECT_LT (held, 0.1f) << "the held tone is a tone";
    EXPECT_LT (steepness (swept.left), 1.1f * held);
    EXPECT_NEAR (cents (measuredFrequency (swept.left, 0.75, 0.99), measuredFrequency (top.left, 0.75, 0.99)), 0.0, 1.0)
        << "the sweep ended an octave up";
}
