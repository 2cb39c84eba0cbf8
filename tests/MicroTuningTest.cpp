// Scala tunings through the whole instrument: measured pitches of rendered
// notes, unmapped keys, the hand-over to the audio thread and the saved state.

#include "engine/PluginProcessor.h"
#include "presets/PlainXml.h"

#include "AllocationCounter.h"
#include "ScratchHome.h"
#include "VoiceInternals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr double middleC = 261.6255653005986;

const char* const nineteenEqual = "! 19edo.scl\n!\n19 equal divisions of the octave\n 19\n!\n"
                                  " 63.15789\n 126.31579\n 189.47368\n 252.63158\n 315.78947\n 378.94737\n 442.10526\n"
                                  " 505.26316\n 568.42105\n 631.57895\n 694.73684\n 757.89474\n 821.05263\n 884.21053\n"
                                  " 947.36842\n 1010.52632\n 1073.68421\n 1136.84211\n 2/1\n";

const char* const justTwelve = "! ji_12.scl\n5-limit just intonation\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2\n";

// Degree 0 on C, A at 432 Hz.
const char* const a432 = "! a432.kbm\n12\n0\n127\n60\n69\n432.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

// A seven-note scale on the white keys; the black keys play nothing.
const char* const whiteKeys = "! white.kbm\n12\n0\n127\n60\n69\n440.0\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";
const char* const justMajor = "Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";

double centsBetween (double a, double b) { return 1200.0 * std::log2 (a / b); }

// A voice whose sound is one partial at the note's pitch: bank 1's first
// resonator alone, no echoes. The noise exciter's generators are planted, so
// two instruments play alike to the bit.
class Instrument
{
public:
    Instrument()
    {
        processor.prepareToPlay (rate, blockSize);
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            plantedInternals (processor.getVoice (v)).noise.generator = 0x9e3779b9u * (uint32_t) (v + 1);
        midi.ensureSize (2048);
        set ("delayMix", 0.0f);
        set ("b2_vol", 0.0f);
        set ("b3_vol", 0.0f);
        for (int r = 2; r <= 4; ++r)
            set ("b1_f" + juce::String (r) + "_gain", -72.0f);
    }

    void set (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void noteOn (int note) { midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0); }
    void noteOff (int note) { midi.addEvent (juce::MidiMessage::noteOff (1, note), 0); }

    std::vector<float> render (double seconds)
    {
        std::vector<float> out;
        const int total = (int) (seconds * rate);
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int done = 0; done < total; done += blockSize)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
            const int n = std::min (blockSize, total - done);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }

    // The pitch of a note played alone, then released to silence.
    double measure (int note)
    {
        noteOn (note);
        const auto sound = render (0.6);
        noteOff (note);
        render (0.5);
        return strongestPartial (sound, 4800, 19200);
    }

    // Frequency of the strongest spectral peak between 15 Hz and 5 kHz,
    // from Hann-windowed DFTs: a coarse scan of the first 4096 samples,
    // then finer ones of the whole stretch around the best, then a
    // parabola through the top three points of the finest.
    static double strongestPartial (const std::vector<float>& x, size_t from, size_t length)
    {
        const auto power = [&] (double hz, size_t n0)
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
            double re = 0.0, im = 0.0;
            for (size_t n = 0; n < n0; ++n)
            {
                const double v = x[from + n] * (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) n / (double) n0));
                re += v * std::cos (w * (double) n);
                im += v * std::sin (w * (double) n);
            }
            return re * re + im * im;
        };
        const auto peakOf = [&] (double centre, double rangeCents, double stepCents, size_t n0)
        {
            double best = centre, bestPower = -1.0;
            for (double c = -rangeCents; c <= rangeCents; c += stepCents)
            {
                const double hz = centre * std::exp2 (c / 1200.0);
                if (const double p = power (hz, n0); p > bestPower)
                {
                    bestPower = p;
                    best = hz;
                }
            }
            return best;
        };
        const double coarse = peakOf (std::sqrt (15.0 * 5000.0), 600.0 * std::log2 (5000.0 / 15.0), 20.0, 4096);
        const double middle = peakOf (coarse, 150.0, 2.0, length);
        const double step = 0.25;
        const double fine = peakOf (middle, 3.0, step, length);
        const double a = std::log (power (fine * std::exp2 (-step / 1200.0), length)), b = std::log (power (fine, length)),
                     c = std::log (power (fine * std::exp2 (step / 1200.0), length));
        const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
        return fine * std::exp2 (offset * step / 1200.0);
    }

    bool anySounding() const
    {
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            if (processor.getVoice (v).isSounding())
                return true;
        return false;
    }

    VorlinV2AudioProcessor processor;
    juce::MidiBuffer midi;
};

std::string load (MicroTuning& tuning, const char* scale, const char* mapping = nullptr)
{
    auto problem = scale != nullptr ? tuning.setScale ({ scale, "scale.scl" }) : std::string();
    if (problem.empty() && mapping != nullptr)
        problem = tuning.setMapping ({ mapping, "mapping.kbm" });
    return problem;
}

using Settings = std::vector<std::pair<const char*, float>>;

// The pitch a note sounds at, measured on a fresh instrument (so that every
// measurement starts on the same voice with the same noise).
double tunedPitch (const char* scale, const char* mapping, int note, const Settings& settings = {})
{
    Instrument inst;
    EXPECT_EQ (load (inst.processor.getTuning(), scale, mapping), "");
    for (const auto& [id, v] : settings)
        inst.set (id, v);
    return inst.measure (note);
}

// What the instrument plays at hz in standard tuning: the nearest key, bank
// 1's fine tune making up the rest. The resonators sit a cent or two off
// their nominal pitch (the two-pole loop's own tuning, as in every note);
// against this reference a tuning error shows alone.
double standardPitch (double hz, const Settings& settings = {})
{
    const int note = (int) std::lround (69.0 + 12.0 * std::log2 (hz / 440.0));
    float fine = (float) (1200.0 * std::log2 (hz / TuningTable::equalTemperament (note)));
    Instrument inst;
    for (const auto& [id, v] : settings)
    {
        if (juce::String (id) == "b1_fine")
            fine += v;
        else
            inst.set (id, v);
    }
    inst.set ("b1_fine", fine);
    return inst.measure (note);
}

// A tuned note against the standard-tuned reference of its frequency,
// within 1 cent; and within 3 of the frequency itself.
void expectPitch (const char* scale, const char* mapping, int note, double hz, const Settings& settings = {}, double transpose = 1.0)
{
    SCOPED_TRACE ("note " + std::to_string (note) + " expected " + std::to_string (hz) + " Hz");
    const double measured = tunedPitch (scale, mapping, note, settings);
    EXPECT_NEAR (centsBetween (measured, standardPitch (hz, settings)), 0.0, 1.0);
    EXPECT_NEAR (centsBetween (measured, hz * transpose), 0.0, 3.0);
}
} // namespace

TEST (MicroTuningPitch, RenderedNotesSoundAtTheTuningsPitchesWithinOneCent)
{
    struct Case
    {
        const char* what;
        const char* scale;
        const char* mapping;
        std::vector<std::pair<int, double>> notes;
    };
    const Case cases[] = {
        { "19 equal, default mapping: degree 0 on middle C", nineteenEqual, nullptr,
          { { 60, middleC }, { 61, middleC * std::exp2 (1.0 / 19) }, { 69, middleC * std::exp2 (9.0 / 19) },
            { 79, 2 * middleC }, { 41, middleC / 2 }, { 90, middleC * std::exp2 (30.0 / 19) } } },
        { "just intonation, A = 432 Hz", justTwelve, a432,
          { { 69, 432.0 }, { 60, 259.2 }, { 64, 324.0 }, { 67, 388.8 }, { 72, 518.4 }, { 66, 259.2 * 45 / 32 }, { 47, 129.6 * 15 / 16 } } },
        { "a mapping alone retunes equal temperament", nullptr, a432,
          { { 69, 432.0 }, { 57, 216.0 }, { 60, 432.0 * std::exp2 (-9.0 / 12) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& [note, hz] : c.notes)
            expectPitch (c.scale, c.mapping, note, hz);
    }
}

TEST (MicroTuningPitch, BankOffsetsStayRelativeToTheTunedNote)
{
    // The reference plays the tuned fundamental with the same offsets.
    expectPitch (nineteenEqual, nullptr, 63, middleC * std::exp2 (3.0 / 19),
                 { { "b1_octave", 1.0f }, { "b1_semi", -5.0f }, { "b1_fine", 30.0f } },
                 2.0 * std::exp2 (-5.0 / 12) * std::exp2 (30.0 / 1200));
}

TEST (MicroTuningPitch, UnmappedKeysPlayNothingAndTakeNoVoice)
{
    Instrument inst;
    ASSERT_EQ (load (inst.processor.getTuning(), justMajor, whiteKeys), "");

    for (int black : { 61, 63, 66, 68, 70, 49, 106 })
    {
        inst.noteOn (black);
        const auto sound = inst.render (0.1);
        for (float s : sound)
            ASSERT_EQ (s, 0.0f) << "key " << black;
        EXPECT_FALSE (inst.anySounding()) << black;
        EXPECT_EQ (inst.processor.getVoiceEvents().size(), 0) << black;
        inst.noteOff (black);
        inst.render (0.01);
    }

    // The white keys around them play the scale, A at 440 Hz.
    expectPitch (justMajor, whiteKeys, 69, 440.0);
    expectPitch (justMajor, whiteKeys, 62, 440.0 * 3 / 5 * 9 / 8);
    expectPitch (justMajor, whiteKeys, 71, 440.0 * 3 / 5 * 15 / 8);
}

TEST (MicroTuningPitch, SoundingNotesKeepTheirPitchNewNotesTakeTheNewTuning)
{
    Instrument inst;
    inst.noteOn (69);
    inst.render (0.1);
    ASSERT_EQ (load (inst.processor.getTuning(), nineteenEqual), "");
    const auto held = inst.render (0.5);
    Instrument standard;
    standard.noteOn (69);
    standard.render (0.1);
    const auto reference = standard.render (0.5);
    EXPECT_NEAR (centsBetween (Instrument::strongestPartial (held, 0, 19200), Instrument::strongestPartial (reference, 0, 19200)), 0.0, 0.01);
    inst.noteOff (69);
    inst.render (0.5);

    // The next note of that key: the voice after, as on a fresh instrument
    // only its noise differs.
    EXPECT_NEAR (centsBetween (inst.measure (69), middleC * std::exp2 (9.0 / 19)), 0.0, 3.0);
}

TEST (MicroTuningPitch, StandardTuningIsTheSameOutputToTheBit)
{
    const auto play = [] (bool detour)
    {
        Instrument inst;
        if (detour)
        {
            // A tuning loaded and removed again leaves no trace.
            EXPECT_EQ (load (inst.processor.getTuning(), justTwelve, a432), "");
            inst.processor.getTuning().setStandard();
        }
        for (int note : { 40, 57, 64, 69, 83 })
            inst.noteOn (note);
        return inst.render (0.3);
    };
    EXPECT_EQ (play (false), play (true));
}

TEST (MicroTuningPitch, NoteOnsWithATuningAllocateNothing)
{
    Instrument inst;
    ASSERT_EQ (load (inst.processor.getTuning(), justMajor, whiteKeys), "");
    inst.render (0.05);
    for (int note = 55; note < 75; ++note)
        inst.noteOn (note);
    juce::AudioBuffer<float> buffer (2, blockSize);
    AllocationCounter::Scope scope;
    inst.processor.processBlock (buffer, inst.midi);
    EXPECT_EQ (scope.allocations(), 0u);
}

//==============================================================================
TEST (MicroTuningFiles, BrokenFilesNameFileAndLineAndChangeNothing)
{
    ScratchHome home { "vorlin-tuning" };
    const auto folder = home.root;
    const auto write = [&] (const char* name, const std::string& bytes)
    {
        const auto file = folder.getChildFile (name);
        // (replaceWithData deletes the file for no data)
        file.deleteFile();
        file.create();
        file.appendData (bytes.data(), bytes.size());
        return file;
    };

    MicroTuning tuning;
    ASSERT_EQ (tuning.loadScaleFile (write ("good.scl", justTwelve)), "");
    const auto version = tuning.getVersion();

    struct Case { const char* name; std::string bytes; bool isScale; const char* error; };
    const Case cases[] = {
        { "bad.scl", "Bad\n3\n100.0\n200.0\n! comment\nabc\n", true, "bad.scl, line 6: expected a ratio or cents value, got 'abc'" },
        { "bad.kbm", "12\n0\n127\n60\nsixty-nine\n", false, "bad.kbm, line 5: expected the reference note (a whole number), got 'sixty-nine'" },
        { "empty.scl", "", true, "empty.scl, line 1: the file is empty" },
        { "binary.scl", std::string ("Bin\n1\n\0\n", 8), true, "binary.scl, line 3: a control character (0): this is not a text file" },
        { "missing.scl", "", true, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.error != nullptr ? write (c.name, c.bytes) : folder.getChildFile (c.name);
        const auto problem = c.isScale ? tuning.loadScaleFile (file) : tuning.loadMappingFile (file);
        if (c.error != nullptr)
            EXPECT_EQ (problem, c.error);
        else
            EXPECT_EQ (problem.rfind ("missing.scl: ", 0), 0u) << problem;
        EXPECT_EQ (tuning.getScale().name, "good.scl");
        EXPECT_EQ (tuning.getScale().text, justTwelve);
        EXPECT_TRUE (tuning.getMapping().text.empty());
        EXPECT_EQ (tuning.getVersion(), version);
    }

    // Latin-1 descriptions (older Scala files) arrive as UTF-8.
    ASSERT_EQ (tuning.loadScaleFile (write ("latin.scl", "Gamelan p\xe9log\n1\n2/1\n")), "");
    EXPECT_EQ (tuning.description(), "Gamelan p\xc3\xa9log");
    EXPECT_EQ (tuning.displayName(), "latin");
    ASSERT_EQ (tuning.loadMappingFile (write ("a432.kbm", a432)), "");
    EXPECT_EQ (tuning.displayName(), "latin + a432");
    tuning.setStandard();
    EXPECT_EQ (tuning.displayName(), "Standard");
    EXPECT_TRUE (tuning.isStandard());
}

TEST (MicroTuningExchange, TheReaderNeverSeesAHalfWrittenTable)
{
    TuningExchange exchange;
    TuningTable table = TuningTable::standard();
    table.frequency.fill (0.0); // every table the reader can meet is uniform
    exchange.publish (table);
    std::atomic<bool> started { false }, done { false };
    std::atomic<int> torn { 0 }, seen { 0 };
    std::thread reader ([&]
    {
        double last = 0.0;
        started = true;
        while (! done.load())
        {
            const auto& t = exchange.current();
            const double first = t.frequency[0];
            for (double f : t.frequency)
                if (f != first)
                    ++torn;
            if (first != last)
                ++seen;
            last = first;
        }
    });
    while (! started.load())
        std::this_thread::yield();
    // Until the reader has taken a good many (or long enough to say it never does).
    int i = 0;
    while (++i < 2000000 && (seen.load() < 200 || i < 20000))
    {
        table.frequency.fill ((double) i);
        exchange.publish (table);
    }
    table.frequency.fill (-1.0);
    exchange.publish (table);
    done = true;
    reader.join();
    EXPECT_EQ (torn.load(), 0);
    EXPECT_GT (seen.load(), 0);
    EXPECT_EQ (exchange.current().frequency[5], -1.0); // the last one wins
}

//==============================================================================
namespace
{
juce::MemoryBlock stateOf (VorlinV2AudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// What the release before tuning did with a state blob: the same readers,
// with no notion of the tuning element.
bool restoreAsPreviousRelease (VorlinV2AudioProcessor& p, const juce::MemoryBlock& blob)
{
    const auto* text = static_cast<const char*> (blob.getData()) + 8;
    const auto xml = parseXml (juce::String::fromUTF8 (text, (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4)));
    if (xml == nullptr)
        return false;
    auto tree = p.getPresetManager().stateTreeFromXml (*xml);
    if (! tree.isValid())
        return false;
    const auto name = tree.getProperty ("vorlinCurrentPreset", "Default").toString();
    tree.removeProperty ("vorlinCurrentPreset", nullptr);
    p.getPresetManager().replaceParameterState (tree);
    p.getPresetManager().setCurrentPresetName (name);
    return true;
}

float value (VorlinV2AudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }
void set (VorlinV2AudioProcessor& p, const char* id, float v)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (v));
}
} // namespace

TEST (MicroTuningState, TheHostStateCarriesTheTextsAndNames)
{
    ScratchHome home { "vorlin-tuning-state" };
    VorlinV2AudioProcessor source;
    ASSERT_EQ (source.getTuning().setScale ({ "Tab\tand CR LF\r\n2\r\n3/2\r\n2/1\r\n", "tabs & <angles>.scl" }), "");
    ASSERT_EQ (source.getTuning().setMapping ({ a432, "a432.kbm" }), "");
    set (source, "b1_fine", 12.5f);
    const auto blob = stateOf (source);

    VorlinV2AudioProcessor restored;
    ASSERT_TRUE (restored.restoreState (blob.getData(), (int) blob.getSize()));
    const auto& t = restored.getTuning();
    EXPECT_EQ (t.getScale().text, source.getTuning().getScale().text);
    EXPECT_EQ (t.getScale().name, "tabs & <angles>.scl");
    EXPECT_EQ (t.getMapping().text, a432);
    EXPECT_EQ (t.getMapping().name, "a432.kbm");
    EXPECT_EQ (t.description(), "Tab\tand CR LF");
    EXPECT_FLOAT_EQ (value (restored, "b1_fine"), 12.5f);
    // Not in the live parameter tree: presets and the preset comparison never see it.
    EXPECT_FALSE (restored.apvts.state.getChildWithName (MicroTuning::stateType).isValid());

    // Saved again, the same state.
    EXPECT_EQ (stateOf (restored), blob);

    // A state without a tuning is standard tuning.
    VorlinV2AudioProcessor plain;
    const auto plainBlob = stateOf (plain);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (plainBlob.getData()) + 8).contains ("TUNING"), false);
    ASSERT_TRUE (restored.restoreState (plainBlob.getData(), (int) plainBlob.getSize()));
    EXPECT_TRUE (restored.getTuning().isStandard());

    // A tuning element whose texts do not parse: the parameters load, the tuning is standard.
    ASSERT_EQ (restored.getTuning().setScale ({ justTwelve, "ji.scl" }), "");
    auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8);
    text = text.replace ("3/2", "3/0");
    juce::MemoryBlock broken;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), broken);
    ASSERT_TRUE (restored.restoreState (broken.getData(), (int) broken.getSize()));
    EXPECT_TRUE (restored.getTuning().isStandard());
    EXPECT_FLOAT_EQ (value (restored, "b1_fine"), 12.5f);
}

TEST (MicroTuningState, PresetsNeitherCarryNorChangeTheTuning)
{
    ScratchHome home { "vorlin-tuning-preset" };
    VorlinV2AudioProcessor p;
    ASSERT_EQ (p.getTuning().setScale ({ nineteenEqual, "19edo.scl" }), "");
    ASSERT_TRUE (p.getPresetManager().savePreset ("Mine"));
    const auto saved = PresetManager::getPresetDirectory().getChildFile ("Mine.xml").loadFileAsString();
    EXPECT_FALSE (saved.contains ("TUNING"));
    EXPECT_FALSE (saved.contains ("19 equal"));

    p.getPresetManager().loadPreset (PresetManager::getFactoryPresetNames()[0]);
    EXPECT_EQ (p.getTuning().getScale().name, "19edo.scl");

    // The state still names the preset while the sound is the preset.
    const auto blob = stateOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("vorlinCurrentPreset"), PresetManager::getFactoryPresetNames()[0]);
}

TEST (MicroTuningState, ThePreviousReleaseLoadsTheParametersAndKeepsTheTuningForLater)
{
    ScratchHome home { "vorlin-tuning-old" };
    VorlinV2AudioProcessor current;
    ASSERT_EQ (current.getTuning().setScale ({ justTwelve, "ji.scl" }), "");
    set (current, "delayMix", 0.25f);
    set (current, "b2_octave", -2.0f);
    const auto blob = stateOf (current);

    VorlinV2AudioProcessor old;
    ASSERT_TRUE (restoreAsPreviousRelease (old, blob));
    EXPECT_FLOAT_EQ (value (old, "delayMix"), 0.25f);
    EXPECT_FLOAT_EQ (value (old, "b2_octave"), -2.0f);
    for (auto* param : old.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            EXPECT_FLOAT_EQ (value (old, ranged->paramID.toRawUTF8()), value (current, ranged->paramID.toRawUTF8())) << ranged->paramID;

    // The old release saves its tree as it holds it, element and all; this
    // release reads the tuning back from that.
    juce::MemoryBlock oldBlob;
    if (const auto xml = old.apvts.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, oldBlob);
    VorlinV2AudioProcessor again;
    ASSERT_TRUE (again.restoreState (oldBlob.getData(), (int) oldBlob.getSize()));
    EXPECT_EQ (again.getTuning().getScale().text, justTwelve);
    EXPECT_FLOAT_EQ (value (again, "delayMix"), 0.25f);
}
