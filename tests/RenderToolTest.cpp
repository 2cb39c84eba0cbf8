#include "ScratchHome.h"
#include "engine/PluginProcessor.h"
#include "render/MidiBlockScheduler.h"
#include "render/ParameterSettings.h"
#include "render/ProgressDisplay.h"
#include "render/RenderCommand.h"
#include "render/RenderOptions.h"
#include "render/RenderPlayHead.h"
#include "render/Renderer.h"
#include "render/Song.h"
#include "render/TailDetector.h"

#include "FilePermissions.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "presets/UserFile.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
// A folder of its own per test, removed afterwards.
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (makeScratchFolder ("vorlin-render-test"))
    {
        folder.createDirectory();
    }

    ~ScratchFolder()
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    // Everything in the folder, hidden files included, sorted.
    juce::String names() const
    {
        juce::StringArray result;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            result.add (f.getFileName());
        result.sort (false);
        return result.joinIntoString (" ");
    }

    const juce::File folder;
};

void writeMidi (const juce::MidiFile& midi, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (midi.writeTo (out));
}

// Three tracks at 480 ticks a beat: 60 bpm, then 150 bpm from beat 2 (2 s).
// Track 1 ends a note exactly where track 2 starts the same key again.
juce::MidiFile twoTempoMidi()
{
    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0.0);
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (400000), 960.0);

    juce::MidiMessageSequence first;
    first.addEvent (juce::MidiMessage::textMetaEvent (1, "comment"), 0.0);
    first.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    first.addEvent (juce::MidiMessage::noteOff (1, 60), 480.0);
    first.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 480.0);
    first.addEvent (juce::MidiMessage::noteOff (1, 64), 960.0);

    juce::MidiMessageSequence second;
    second.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 80), 960.0);
    second.addEvent (juce::MidiMessage::pitchWheel (2, 0x3000), 1200.0);
    second.addEvent (juce::MidiMessage::noteOff (2, 64), 1440.0);
    second.addEvent (juce::MidiMessage::endOfTrack(), 1920.0);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (conductor);
    file.addTrack (second); // out of order on purpose: merging must sort by time
    file.addTrack (first);
    return file;
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (file), true));
}

struct CommandRun
{
    int exitCode = -1;
    std::string out, err;
};

CommandRun runCommand (const juce::StringArray& args, std::function<bool()> shouldStop = {}, bool outIsTerminal = false)
{
    std::ostringstream out, err;
    const Console console { out, err, false, std::move (shouldStop), outIsTerminal };
    CommandRun run;
    run.exitCode = runRenderCommand (args, console);
    run.out = out.str();
    run.err = err.str();
    return run;
}

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

std::string bytes (std::initializer_list<int> values)
{
    std::string s;
    for (const int v : values)
        s += (char) v;
    return s;
}

// A Standard MIDI File from its parts: format, division and the bytes of
// each track (delta-times and events).
std::string smf (int format, int division, std::initializer_list<std::string> tracks)
{
    auto file = bytes ({ 'M', 'T', 'h', 'd', 0, 0, 0, 6, format >> 8, format & 0xff, (int) tracks.size() >> 8,
                         (int) tracks.size() & 0xff, division >> 8, division & 0xff });
    for (const auto& track : tracks)
    {
        const auto n = (int) track.size();
        file += bytes ({ 'M', 'T', 'r', 'k', n >> 24, (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff }) + track;
    }
    return file;
}

const std::string endOfTrack = bytes ({ 0x00, 0xff, 0x2f, 0x00 });

// "on 60 @0.100": what the engine is handed, in order.
std::vector<std::string> describe (const Song& song)
{
    std::vector<std::string> list;
    for (const auto& m : song.events)
    {
        const auto at = " @" + juce::String (m.getTimeStamp(), 3).toStdString();
        if (m.isNoteOn())
            list.push_back ("on " + std::to_string (m.getNoteNumber()) + at);
        else if (m.isNoteOff())
            list.push_back ("off " + std::to_string (m.getNoteNumber()) + at);
        else if (m.isSysEx())
            list.push_back ("sysex " + std::to_string (m.getSysExDataSize()) + at);
        else
            list.push_back (m.getDescription().toStdString() + at);
    }
    return list;
}
} // namespace

//==============================================================================
TEST (RenderOptions, GoodCommandLines)
{
    using Action = RenderOptions::Action;
    struct Case
    {
        juce::StringArray args;
        std::function<void (const RenderOptions&)> check;
    };

    const std::vector<Case> cases {
        { {}, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.action, Action::render);
              EXPECT_TRUE (o.inputPath.isEmpty());
              EXPECT_TRUE (o.outputPath.isEmpty());
              EXPECT_EQ (o.sampleRate, 48000.0);
              EXPECT_EQ (o.blockSize, 256);
              EXPECT_EQ (o.format, SampleFormat::float32);
              EXPECT_EQ (o.maxTailSeconds, 30.0);
              EXPECT_FALSE (o.quiet);
          } },
        { { "song.mid", "-o", "out.wav", "--rate", "44100", "--block", "64", "--format", "24", "--max-tail", "2.5", "-q" },
          [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.inputPath, "song.mid");
              EXPECT_EQ (o.outputPath, "out.wav");
              EXPECT_EQ (o.sampleRate, 44100.0);
              EXPECT_EQ (o.blockSize, 64);
              EXPECT_EQ (o.format, SampleFormat::pcm24);
              EXPECT_EQ (o.maxTailSeconds, 2.5);
              EXPECT_TRUE (o.quiet);
          } },
        { { "--rate=22050", "--block=1", "--output=x.wav", "--format=float", "--max-tail=0" }, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.sampleRate, 22050.0);
              EXPECT_EQ (o.blockSize, 1);
              EXPECT_EQ (o.outputPath, "x.wav");
              EXPECT_EQ (o.maxTailSeconds, 0.0);
          } },
        { { "--rate", "192000", "--block", "8192", "--rate", "96000" }, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.sampleRate, 96000.0); // the last one counts
              EXPECT_EQ (o.blockSize, 8192);
          } },
        { { "--", "-odd name.mid" }, [] (const RenderOptions& o) { EXPECT_EQ (o.inputPath, "-odd name.mid"); } },
        { { "--set", "b1_f2_gain=-12", "--state", "s.bin", "--set=sharedFilter1_type = Band Pass" }, [] (const RenderOptions& o)
          {
              ASSERT_EQ (o.sound.assignments.size(), 2u);
              EXPECT_EQ (o.sound.assignments[0].id, "b1_f2_gain");
              EXPECT_EQ (o.sound.assignments[0].value, "-12");
              EXPECT_EQ (o.sound.assignments[1].id, "sharedFilter1_type");
              EXPECT_EQ (o.sound.assignments[1].value, "Band Pass");
              EXPECT_EQ (o.sound.statePath, "s.bin");
          } },
        { { "--tuning", "bp.scl", "--keymap=bp.kbm" }, [] (const RenderOptions& o)
          {
              EXPECT_EQ (o.sound.scalePath, "bp.scl");
              EXPECT_EQ (o.sound.keymapPath, "bp.kbm");
          } },
        { { "--list-parameters" }, [] (const RenderOptions& o) { EXPECT_EQ (o.action, Action::listParameters); } },
        { { "--help", "--list-parameters" }, [] (const RenderOptions& o) { EXPECT_EQ (o.action, Action::showHelp); } },
        { { "--list-parameters", "-h" }, [] (const RenderOptions& o) { EXPECT_EQ (o.action, Action::showHelp); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto parsed = parseCommandLine (c.args);
        ASSERT_TRUE (parsed.ok()) << parsed.error;
        c.check (parsed.options);
    }
}

TEST (RenderOptions, BadCommandLinesNameTheProblem)
{
    const std::vector<std::pair<juce::StringArray, std::string>> cases {
        { { "--loud" }, "unknown option '--loud'" },
        { { "-x" }, "unknown option '-x'" },
        { { "-o" }, "-o needs a value" },
        { { "in.mid", "--rate" }, "--rate needs a value" },
        { { "--rate", "22049" }, "--rate: '22049'" },
        { { "--rate", "192001" }, "--rate: '192001'" },
        { { "--rate", "44100.5" }, "--rate: '44100.5'" },
        { { "--rate", "48000x" }, "--rate: '48000x'" },
        { { "--rate", "0x1000" }, "--rate: '0x1000'" },
        { { "--block", "0" }, "--block: '0'" },
        { { "--block", "8193" }, "--block: '8193'" },
        { { "--block", "" }, "--block: ''" },
        { { "--format", "32" }, "--format: '32'" },
        { { "--max-tail", "-1" }, "--max-tail: '-1'" },
        { { "--max-tail", "nan" }, "--max-tail: 'nan'" },
        { { "--max-tail", "inf" }, "--max-tail: 'inf'" },
        { { "--max-tail", "1e9" }, "--max-tail: '1e9'" },
        { { "--set", "b1_f2_gain" }, "--set: 'b1_f2_gain' is not ID=VALUE" },
        { { "--set", "=3" }, "--set: '=3'" },
        { { "--set", "masterVol=" }, "--set: 'masterVol='" },
        { { "--quiet=yes" }, "--quiet takes no value" },
        { { "--tuning" }, "--tuning needs a value" },
        { { "--keymap=" }, "--keymap needs a file name" },
        { { "a.mid", "b.mid" }, "more than one input file" },
        { { "--help", "--bogus" }, "unknown option '--bogus'" },
    };

    for (const auto& [args, message] : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto parsed = parseCommandLine (args);
        ASSERT_FALSE (parsed.ok());
        EXPECT_TRUE (contains (parsed.error.toStdString(), message)) << parsed.error;
        EXPECT_FALSE (parsed.error.containsChar ('\n'));
    }
}

TEST (RenderOptions, DefaultOutputIsTheInputNameInTheCurrentFolder)
{
    EXPECT_EQ (defaultOutputName (""), "vorlin-demo.wav");
    EXPECT_EQ (defaultOutputName ("song.mid"), "song.wav");
    EXPECT_EQ (defaultOutputName ("some/folder/Take 2.MID"), "Take 2.wav");
    EXPECT_EQ (defaultOutputName ("/abs/path/riff"), "riff.wav");
}

//==============================================================================
TEST (RenderParameters, ListingHasEveryParameterWithRangeAndDefault)
{
    auto engine = std::make_unique<VorlinV2AudioProcessor>();
    auto& processor = *engine;
    const auto lines = juce::StringArray::fromLines (ParameterSettings::listing (processor).trimEnd());
    ASSERT_EQ (lines.size(), Params::numParameters);

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], "\t", "");
        ASSERT_EQ (fields.size(), 5) << lines[i];
        EXPECT_EQ (fields[0].getIntValue(), i);

        auto* p = processor.apvts.getParameter (fields[1]);
        ASSERT_NE (p, nullptr) << lines[i];
        EXPECT_EQ (p, processor.getParameters()[i]);

        const auto lo = fields[3].upToFirstOccurrenceOf ("..", false, false).getDoubleValue();
        const auto hi = fields[3].fromFirstOccurrenceOf ("..", false, false).getDoubleValue();
        EXPECT_FLOAT_EQ ((float) lo, p->getNormalisableRange().start) << lines[i];
        EXPECT_FLOAT_EQ ((float) hi, p->getNormalisableRange().end) << lines[i];
        EXPECT_FLOAT_EQ (fields[4].getFloatValue(), p->convertFrom0to1 (p->getDefaultValue())) << lines[i];
    }

    EXPECT_EQ (lines[Params::Index::outputFilter (0, 0)], "10\tsharedFilter1_cutoff\tOutput Filter 1 Cutoff\t20..18000\t4000");
    EXPECT_EQ (lines[Params::Index::envelope (0, 0, 0)], "19\tenv0_stage1Time\tVolume Envelope Stage 1 Time\t0.0005..10\t0.01");
}

TEST (RenderParameters, ValuesInUnitsTextAndChoiceNames)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
        bool clamped;
    };
    const std::vector<Case> cases {
        { "b1_f2_gain", "-12", -12.0f, false },
        { "b1_f2_gain", "-100", -72.0f, true },
        { "b1_f2_gain", "+5", 0.0f, true },
        { "b1_f2_gain", "-12 dB", -12.0f, false },   // the text a host shows
        { "delayTime", "300 ms", 300.0f, false },
        { "sharedFilter1_cutoff", "2.5kHz", 2500.0f, false },
        { "sharedFilter1_cutoff", "2.5 KHZ", 2500.0f, false },
        { "sharedFilter1_cutoff", "800 Hz", 800.0f, false },
        { "sharedFilter1_cutoff", "2500", 2500.0f, false },
        { "sharedFilter1_cutoff", "18kHz", 18000.0f, false },
        { "sharedFilter1_cutoff", "18000 Hz", 18000.0f, false },
        { "sharedFilter1_cutoff", "20 Hz", 20.0f, false },
        { "sharedFilter1_cutoff", "0.02kHz", 20.0f, false },
        { "sharedFilter1_cutoff", "40kHz", 18000.0f, true },
        { "sharedFilter1_cutoff", "5 Hz", 20.0f, true },
        { "sharedFilter1_type", "bandpass", 1.0f, false },
        { "sharedFilter1_type", "Band Pass", 1.0f, false },
        { "sharedFilter1_type", "3", 3.0f, false },
        { "sharedFilter1_type", "7", 4.0f, true },
        { "modRouteMode", "fm 1 + 2 > 3", 3.0f, false },
        { "lfo2_division", "1/8", 3.0f, false },
        { "limiterEnabled", "off", 0.0f, false },
        { "limiterEnabled", "On", 1.0f, false },
        { "b3_octave", "-2", -2.0f, false },
        { "b3_octave", "9", 4.0f, true },
        { "env0_stage1Time", "0", 0.0005f, true },
    };

    auto engine = std::make_unique<VorlinV2AudioProcessor>();
    auto& processor = *engine;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + "=" + c.text);
        ParameterSettings::ResolvedValue resolved;
        const auto error = ParameterSettings::resolve (processor, { c.id, c.text }, resolved);
        ASSERT_TRUE (error.isEmpty()) << error;
        EXPECT_NEAR (resolved.value, c.expected, 1.0e-3f);
        EXPECT_EQ (resolved.warning.isNotEmpty(), c.clamped) << resolved.warning;

        ParameterSettings::apply (resolved);
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.expected, 1.0e-2f);
    }
}

TEST (RenderParameters, RejectedValuesSayWhatTheParameterTakes)
{
    const std::vector<std::tuple<const char*, const char*, std::string>> cases {
        { "b1_octave", "1.5", "b1_octave takes a whole number from -4 to 4" },
        { "b1_f2_gain", "abc", "b1_f2_gain takes a number from -72 to 0 or a text such as '0.0 dB'" },
        { "b1_f2_gain", "-12 Hz", "b1_f2_gain takes a number from -72 to 0 or a text such as '0.0 dB'" },
        { "noiseCutoff", "2.5kHz", "noiseCutoff takes a number from 100 to 12000 or a text such as '5000 Hz'" }, // its text shows Hz only
        { "sharedFilter1_cutoff", "2.5dB", "or a text such as '4.00 kHz'" },
        { "sharedFilter1_type", "band", "one of Low Pass, Band Pass, High Pass, Notch, Peak (or 0 to 4)" },
        { "limiterEnabled", "maybe", "on, off, 1 or 0" },
        { "b1_f2_gian", "0", "did you mean b1_f2_gain," },
        { "MasterVol", "0", "did you mean masterVol" },
        { "qqqqqqqqqqqq", "0", "unknown parameter 'qqqqqqqqqqqq' (see --list-parameters)" },
    };

    auto engine = std::make_unique<VorlinV2AudioProcessor>();
    auto& processor = *engine;
    for (const auto& [id, text, message] : cases)
    {
        SCOPED_TRACE (juce::String (id) + "=" + text);
        ParameterSettings::ResolvedValue resolved;
        const auto error = ParameterSettings::resolve (processor, { id, text }, resolved);
        EXPECT_TRUE (contains (error.toStdString(), message)) << error;
    }
}

TEST (RenderParameters, SuggestionsAreTheNearestIdsFirst)
{
    auto engine = std::make_unique<VorlinV2AudioProcessor>();
    auto& processor = *engine;
    const auto near = ParameterSettings::nearestIds (processor, "b1_f2_gian");
    ASSERT_EQ (near.size(), 3);
    EXPECT_EQ (near[0], "b1_f2_gain");
    EXPECT_EQ (ParameterSettings::nearestIds (processor, "delaytime")[0], "delayTime");
    EXPECT_EQ (ParameterSettings::nearestIds (processor, "lfo1_rat")[0], "lfo1_rate");
}

// A saved state of a processor with these values, as a host stores it.
juce::MemoryBlock stateWith (std::initializer_list<std::pair<const char*, float>> values)
{
    auto processor = std::make_unique<VorlinV2AudioProcessor>();
    for (const auto& [id, v] : values)
        ParameterSettings::apply ({ processor->apvts.getParameter (id), v, {} });
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    return blob;
}

TEST (RenderSoundSetup, StateFirstThenSetsAndNothingChangesOnABadSet)
{
    ScratchFolder scratch;
    const auto blob = stateWith ({ { "masterVol", -20.0f }, { "vibratoSpeed", 11.0f } });
    ASSERT_TRUE (scratch.file ("sound.state").replaceWithData (blob.getData(), blob.getSize()));

    std::vector<juce::String> warnings;
    const auto warn = [&] (const juce::String& w) { warnings.push_back (w); };
    const auto value = [] (VorlinV2AudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); };

    {
        auto processor = std::make_unique<VorlinV2AudioProcessor>();
        SoundSetup setup { scratch.path ("sound.state"), { { "masterVol", "-6" }, { "b1_f2_gain", "-200" }, { "masterVol", "-3" } } };
        SetupError error;
        ASSERT_TRUE (applySoundSetup (*processor, setup, warn, error)) << error.message;
        EXPECT_EQ (value (*processor, "vibratoSpeed"), 11.0f); // from the state
        EXPECT_EQ (value (*processor, "masterVol"), -3.0f);    // --set comes after the state
        EXPECT_EQ (value (*processor, "b1_f2_gain"), -72.0f);
        ASSERT_EQ (warnings.size(), 1u);
        EXPECT_TRUE (warnings[0].contains ("b1_f2_gain"));
    }
    {
        auto processor = std::make_unique<VorlinV2AudioProcessor>();
        SoundSetup setup { scratch.path ("sound.state"), { { "masterVol", "-6" }, { "nonsense", "1" } } };
        SetupError error;
        EXPECT_FALSE (applySoundSetup (*processor, setup, warn, error));
        EXPECT_TRUE (error.isUsageError);
        EXPECT_EQ (value (*processor, "vibratoSpeed"), VorlinV2AudioProcessor().apvts.getRawParameterValue ("vibratoSpeed")->load());
        EXPECT_EQ (value (*processor, "masterVol"), 0.0f);
    }
}

// A state the instrument cannot take fails the render, naming the file and
// the reason, like an unknown preset; the sound is left as it was.
TEST (RenderSoundSetup, UnreadableStateFilesSayWhy)
{
    ScratchFolder scratch;
    const auto good = stateWith ({ { "masterVol", -20.0f } });
    const auto blob = [] (const std::string& xml, juce::uint32 length)
    {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) length);
        out.write (xml.data(), xml.size());
        out.writeByte (0);
        return b;
    };
    const auto text = [&] (const char* xml) { return blob (xml, (juce::uint32) std::strlen (xml)); };
    juce::Random random (1234);
    juce::MemoryBlock noise (3000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const std::vector<std::pair<juce::MemoryBlock, std::string>> files {
        { {}, "it is empty" },
        { noise, "it is not a saved state of this instrument" },
        { juce::MemoryBlock ("VC2!", 4), "it is not a saved state of this instrument" },
        { blob ("<PARAMETERS/>", 0), "it holds no text" },
        { text ("<FOO vorlinCurrentPreset=\"\"/>"), "its root element is <FOO>, not <PARAMETERS>" },
        { text ("<PARAMETERS a=\"\xc0\xbc\"/>"), "its text is not UTF-8" },
        { text ("<PARAMETERS><?x?></PARAMETERS>"), "its text is not XML the instrument reads" },
        { text ("<PARAMETERS><PARAM id=\"masterVol\" value=\"1\" value=\"2\"/></PARAMETERS>"), "an element in it repeats an attribute" },
    };
    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto file = scratch.file ("bad" + juce::String (i));
        // (replaceWithData would delete the file for no data)
        ASSERT_TRUE (file.create() && file.appendData (files[i].first.getData(), files[i].first.getSize()));
    }
    ASSERT_EQ (::mkfifo (scratch.path ("fifo").toRawUTF8(), 0600), 0);
    ASSERT_TRUE (scratch.file ("big").replaceWithData (good.getData(), good.getSize()));
    ASSERT_TRUE (scratch.file ("big").appendData (std::string (UserFile::maxReadSize, ' ').data(), UserFile::maxReadSize));

    std::vector<std::pair<juce::String, std::string>> cases {
        { scratch.path ("missing"), "no such file" },
        { scratch.folder.getFullPathName(), "it is a folder" },
        { scratch.path ("fifo"), "it is not a regular file (a device, FIFO or socket)" },
        { scratch.path ("big"), "it is larger than 1 MiB" },
    };
    for (size_t i = 0; i < files.size(); ++i)
        cases.emplace_back (scratch.path ("bad" + juce::String (i)), files[i].second);

    for (const auto& [path, reason] : cases)
    {
        SCOPED_TRACE (path);
        auto processor = std::make_unique<VorlinV2AudioProcessor>();
        SetupError error;
        EXPECT_FALSE (applySoundSetup (*processor, { path, {} }, [] (const juce::String&) {}, error));
        EXPECT_FALSE (error.isUsageError);
        EXPECT_EQ (error.message, "cannot read state file '" + path + "': " + juce::String (reason));
        EXPECT_EQ (processor->apvts.getRawParameterValue ("masterVol")->load(), 0.0f);
    }
}

// A scale and a mapping after the state (which may carry a tuning of its
// own); a file that cannot be used names itself and its line, exit 1.
TEST (RenderSoundSetup, TuningFilesAfterTheStateAndBrokenOnesNameTheLine)
{
    ScratchFolder scratch;
    ASSERT_TRUE (scratch.file ("bp.scl").replaceWithText ("Bohlen-Pierce\n2\n27/25\n3/1\n"));
    ASSERT_TRUE (scratch.file ("a432.kbm").replaceWithText ("0\n0\n127\n60\n69\n432\n0\n"));
    ASSERT_TRUE (scratch.file ("bad.kbm").replaceWithText ("0\n0\n127\n60\n69\nfast\n0\n"));

    VorlinV2AudioProcessor tuned;
    ASSERT_EQ (tuned.getTuning().setScale ({ "Tuned\n1\n2/1\n", "state.scl" }), "");
    juce::MemoryBlock blob;
    tuned.getStateInformation (blob);
    ASSERT_TRUE (scratch.file ("tuned.state").replaceWithData (blob.getData(), blob.getSize()));

    {
        VorlinV2AudioProcessor processor;
        SoundSetup setup;
        setup.statePath = scratch.path ("tuned.state");
        setup.scalePath = scratch.path ("bp.scl");
        setup.keymapPath = scratch.path ("a432.kbm");
        SetupError error;
        ASSERT_TRUE (applySoundSetup (processor, setup, [] (const juce::String&) {}, error)) << error.message;
        EXPECT_EQ (processor.getTuning().getScale().name, "bp.scl");
        EXPECT_EQ (processor.getTuning().getMapping().name, "a432.kbm");
    }

    const std::vector<std::pair<SoundSetup, juce::String>> cases {
        { SoundSetup { {}, {}, {}, scratch.path ("missing.scl"), {} }, "cannot use scale missing.scl: no such file" },
        { SoundSetup { {}, {}, {}, {}, scratch.path ("bad.kbm") },
          "cannot use keyboard mapping bad.kbm, line 6: expected the reference frequency in Hz, got 'fast'" },
        { SoundSetup { {}, {}, {}, scratch.path ("bp.scl"), scratch.path ("bad.kbm") },
          "cannot use keyboard mapping bad.kbm, line 6: expected the reference frequency in Hz, got 'fast'" },
    };
    for (const auto& [setup, message] : cases)
    {
        SCOPED_TRACE (message);
        VorlinV2AudioProcessor processor;
        SetupError error;
        EXPECT_FALSE (applySoundSetup (processor, setup, [] (const juce::String&) {}, error));
        EXPECT_FALSE (error.isUsageError);
        EXPECT_EQ (error.message, message);
    }
}

//==============================================================================
TEST (RenderSong, TempoMapIntegratesQuarterNotes)
{
    TempoMap tempo;
    EXPECT_EQ (tempo.bpmAt (5.0), 120.0);
    EXPECT_DOUBLE_EQ (tempo.quarterNotesAt (1.5), 3.0);

    tempo.addChange (0.0, 60.0); // replaces the 120 bpm start
    tempo.addChange (2.0, 150.0);
    tempo.addChange (3.0, 30.0);
    EXPECT_EQ (tempo.bpmAt (0.0), 60.0);
    EXPECT_EQ (tempo.bpmAt (1.999), 60.0);
    EXPECT_EQ (tempo.bpmAt (2.0), 150.0);
    EXPECT_EQ (tempo.bpmAt (10.0), 30.0);
    EXPECT_DOUBLE_EQ (tempo.quarterNotesAt (1.0), 1.0);
    EXPECT_DOUBLE_EQ (tempo.quarterNotesAt (2.4), 3.0);
    EXPECT_DOUBLE_EQ (tempo.quarterNotesAt (5.0), 2.0 + 2.5 + 1.0);
}

TEST (RenderSong, FileTracksMergeInTimeWithSecondsAndTempo)
{
    ScratchFolder scratch;
    writeMidi (twoTempoMidi(), scratch.file ("song.mid"));

    Song song;
    SongError error;
    ASSERT_TRUE (loadSong (scratch.file ("song.mid"), song, error)) << error.message;

    // Beats 0 to 2 at 60 bpm take 2 s; the last two beats at 150 bpm 0.8 s.
    struct Expected { double seconds; bool on; int note; };
    const std::vector<Expected> notes {
        { 0.0, true, 60 }, { 1.0, false, 60 }, { 1.0, true, 64 },
        { 2.0, false, 64 }, { 2.0, true, 64 }, // the off of one track before the on of the other
        { 2.4, false, 64 },
    };
    std::vector<Expected> got;
    for (const auto& m : song.events)
    {
        EXPECT_FALSE (m.isMetaEvent());
        if (m.isNoteOnOrOff())
            got.push_back ({ m.getTimeStamp(), m.isNoteOn(), m.getNoteNumber() });
    }
    ASSERT_EQ (got.size(), notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_NEAR (got[i].seconds, notes[i].seconds, 1.0e-9) << i;
        EXPECT_EQ (got[i].on, notes[i].on) << i;
        EXPECT_EQ (got[i].note, notes[i].note) << i;
    }

    EXPECT_EQ (song.events.size(), notes.size() + 1); // and the pitch bend
    EXPECT_EQ (song.numNotes, 3);
    EXPECT_NEAR (song.lengthSeconds, 2.8, 1.0e-9); // the end-of-track marker counts
    EXPECT_EQ (song.tempo.bpmAt (1.0), 60.0);
    EXPECT_EQ (song.tempo.bpmAt (2.5), 150.0);
}

TEST (RenderSong, UnreadableFilesAreRefused)
{
    ScratchFolder scratch;
    juce::MemoryOutputStream good;
    twoTempoMidi().writeTo (good);

    ASSERT_TRUE (scratch.file ("text.mid").replaceWithText ("not a MIDI file at all"));
    ASSERT_TRUE (scratch.file ("cut.mid").replaceWithData (good.getData(), good.getDataSize() - 5));
    ASSERT_TRUE (scratch.file ("empty.mid").create());

    ASSERT_TRUE (scratch.file ("huge.mid").replaceWithData (std::string (maxMidiFileSize + 1, 'x').data(), maxMidiFileSize + 1));

    const std::vector<std::pair<juce::File, juce::String>> cases {
        { scratch.file ("text.mid"), "not a valid Standard MIDI File" },
        { scratch.file ("cut.mid"), "not a valid Standard MIDI File" },
        { scratch.file ("empty.mid"), "not a valid Standard MIDI File" },
        { scratch.file ("missing.mid"), "no such file" },
        { scratch.folder, "it is a folder" },
        { scratch.file ("huge.mid"), "it is larger than 16 MiB" },
    };
    for (const auto& [file, reason] : cases)
    {
        Song song;
        SongError error;
        EXPECT_FALSE (loadSong (file, song, error)) << file.getFileName();
        EXPECT_EQ (error.message, reason) << file.getFileName();
        EXPECT_FALSE (error.isTiming);
    }
}

// The engine gets what the file says: no note-off is invented before a
// repeated note-on, escape packets make no notes, a track keeps its order.
// 480 ticks a quarter at the default 120 bpm: a delta of 0x60 is 0.1 s.
TEST (RenderSong, FileEventsReachTheEngineAsWritten)
{
    const auto on = [] (int note) { return bytes ({ 0x90, note, 0x64 }); };
    struct Case
    {
        const char* what;
        std::string file;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases {
        { "a repeated note-on is a retrigger",
          smf (0, 480, { bytes ({ 0 }) + on (60) + bytes ({ 0x60, 0x90, 60, 0x50, 0x60, 0x80, 60, 0 }) + endOfTrack }),
          { "on 60 @0.000", "on 60 @0.100", "off 60 @0.200" } },
        { "an escape packet between running-status notes",
          smf (0, 480, { bytes ({ 0 }) + on (60) + bytes ({ 0, 0xf7, 2, 0x3c, 0x64, 0x60, 0x3c, 0 }) + endOfTrack }),
          { "on 60 @0.000", "off 60 @0.100" } },
        { "a zero-length note keeps its order",
          smf (0, 480, { bytes ({ 0 }) + on (62) + bytes ({ 0, 0x80, 62, 0 }) + endOfTrack }),
          { "on 62 @0.000", "off 62 @0.000" } },
        { "a complete sysex passes; running status survives a meta event",
          smf (0, 480, { bytes ({ 0, 0xf0, 3, 0x7e, 0x7f, 0xf7, 0 }) + on (60) + bytes ({ 0, 0xff, 1, 1, 'x', 0x60, 60, 0 }) + endOfTrack }),
          { "sysex 2 @0.000", "on 60 @0.000", "off 60 @0.100" } },
        { "nor one with a status byte inside",
          smf (0, 480, { bytes ({ 0, 0xf0, 4, 0x7e, 0xf7, 0x90, 0xf7, 0 }) + on (60) + endOfTrack }),
          { "on 60 @0.000" } },
        { "a divided sysex does not",
          smf (0, 480, { bytes ({ 0, 0xf0, 2, 0x7e, 0x7f, 0, 0xf7, 1, 0xf7, 0 }) + on (60) + endOfTrack }),
          { "on 60 @0.000" } },
        { "across tracks, the key let go of first",
          smf (1, 480, { bytes ({ 0x60 }) + on (64) + endOfTrack, bytes ({ 0 }) + on (64) + bytes ({ 0x60, 0x80, 64, 0 }) + endOfTrack }),
          { "on 64 @0.000", "off 64 @0.100", "on 64 @0.100" } },
        { "SMPTE: 25 frames of 40 ticks",
          smf (0, 0xe728, { bytes ({ 0 }) + on (60) + bytes ({ 0x64, 0x80, 60, 0 }) + endOfTrack }),
          { "on 60 @0.000", "off 60 @0.100" } },
        { "SMPTE: 29.97 frames of 100 ticks",
          smf (0, 0xe364, { bytes ({ 0 }) + on (60) + bytes ({ 0x81, 0x83, 0x1c, 0x80, 60, 0 }) + endOfTrack }), // 16796 ticks
          { "on 60 @0.000", "off 60 @5.604" } },
        { "a tempo change: 60 bpm from the start",
          smf (0, 480, { bytes ({ 0, 0xff, 0x51, 3, 0x0f, 0x42, 0x40, 0 }) + on (60) + bytes ({ 0x60, 0x80, 60, 0 }) + endOfTrack }),
          { "on 60 @0.000", "off 60 @0.200" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Song song;
        SongError error;
        ASSERT_TRUE (readSong (c.file.data(), c.file.size(), song, error)) << error.message;
        EXPECT_EQ (describe (song), c.expected);
    }
}

TEST (RenderSong, MalformedFilesAndTimingAreRefused)
{
    const auto note = bytes ({ 0, 0x90, 60, 0x64, 0x60, 0x80, 60, 0 });
    struct Case
    {
        const char* what;
        std::string file;
        std::string message;
        bool timing;
    };
    const std::vector<Case> cases {
        { "SMPTE with 0 ticks per frame", smf (0, 0xe700, { note + endOfTrack }), "malformed timing: an SMPTE division of 0 ticks per frame", true },
        { "SMPTE at 23 frames", smf (0, 0xe928, { note + endOfTrack }), "malformed timing: an SMPTE division of 23 frames a second", true },
        { "0 ticks per quarter note", smf (0, 0, { note + endOfTrack }), "malformed timing: a division of 0 ticks per quarter note", true },
        { "a tempo of 0", smf (0, 480, { bytes ({ 0, 0xff, 0x51, 3, 0, 0, 0 }) + note + endOfTrack }), "malformed timing: a tempo of 0 microseconds", true },
        { "format 2", smf (2, 480, { note + endOfTrack }), "it is a format 2 file (independent sequences", false },
        { "format 0 with two tracks", smf (0, 480, { note, note }), "not a valid Standard MIDI File", false },
        { "fewer tracks than the header says", smf (1, 480, { note }).replace (11, 1, 1, '\2'), "not a valid Standard MIDI File", false },
        { "data without a status byte", smf (0, 480, { bytes ({ 0, 60, 0x64 }) }), "(track 1 has data without a status byte at tick 0)", false },
        { "a status byte where data belongs", smf (0, 480, { bytes ({ 0, 0x90, 60, 0x80, 0 }) }), "(track 1 has a status byte where data belongs", false },
        { "a bare system message", smf (0, 480, { bytes ({ 0, 0xf8 }) }), "(track 1 holds a bare system message at tick 0)", false },
        { "a track cut inside an event", smf (0, 480, { bytes ({ 0, 0x90, 60 }) }), "(track 1 is cut short)", false },
        { "a delta of five bytes", smf (0, 480, { bytes ({ 0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1 }) }), "(track 1 is cut short)", false },
        { "a meta event longer than its track", smf (0, 480, { bytes ({ 0, 0xff, 1, 9, 'x' }) }), "(track 1 is cut short)", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Song song;
        SongError error;
        EXPECT_FALSE (readSong (c.file.data(), c.file.size(), song, error));
        EXPECT_TRUE (contains (error.message.toStdString(), c.message)) << error.message;
        EXPECT_EQ (error.isTiming, c.timing);
    }
}

// The longest legal delta: 0x0FFFFFFF ticks, 77 hours at 960 a quarter.
TEST (RenderSong, LongestDeltaGivesAFiniteLength)
{
    const auto file = smf (0, 960, { bytes ({ 0, 0x90, 60, 0x64, 0xff, 0xff, 0xff, 0x7f, 0x80, 60, 0 }) + endOfTrack });
    Song song;
    SongError error;
    ASSERT_TRUE (readSong (file.data(), file.size(), song, error)) << error.message;
    EXPECT_NEAR (song.lengthSeconds, 0x0fffffff / 960.0 * 0.5, 1.0e-6);
    EXPECT_EQ (MidiBlockScheduler::toSamples (song.lengthSeconds, 48000.0), std::llround (song.lengthSeconds * 48000.0));
}

// Files in a RIFF wrapper (".rmi") read as the MIDI file inside.
TEST (RenderSong, RiffWrappedFileReadsAsTheFileInside)
{
    const auto inner = smf (0, 480, { bytes ({ 0, 0x90, 60, 0x64, 0x60, 0x80, 60, 0 }) + endOfTrack });
    const auto le32 = [] (size_t n) { return bytes ({ (int) (n & 0xff), (int) ((n >> 8) & 0xff), (int) ((n >> 16) & 0xff), (int) (n >> 24) }); };
    const auto info = std::string ("LIST") + le32 (4) + "INFO";
    const auto riff = std::string ("RIFF") + le32 (4 + 8 + inner.size() + info.size()) + "RMID" + "data" + le32 (inner.size()) + inner + info;
    Song song;
    SongError error;
    ASSERT_TRUE (readSong (riff.data(), riff.size(), song, error)) << error.message;
    EXPECT_EQ (describe (song), (std::vector<std::string> { "on 60 @0.000", "off 60 @0.100" }));

    // Wrappers that end early: an odd chunk whose pad byte would lie past
    // the end, a chunk longer than the file, no data chunk at all. Each is
    // refused without reading past its end (the sanitizer build checks).
    const auto odd = std::string ("LIST") + le32 (3) + "abc";
    for (const auto& wrapper : { std::string ("RIFF") + le32 (4 + odd.size()) + "RMID" + odd,
                                 std::string ("RIFF") + le32 (100) + "RMID" + "LIST" + le32 (90) + "x",
                                 std::string ("RIFF") + le32 (4) + "RMID" })
    {
        std::vector<char> exact (wrapper.begin(), wrapper.end()); // no slack after the last byte
        EXPECT_FALSE (readSong (exact.data(), exact.size(), song, error));
        EXPECT_EQ (error.message, "not a valid Standard MIDI File");
    }
}

TEST (RenderScheduling, SampleConversionSaturates)
{
    EXPECT_EQ (MidiBlockScheduler::toSamples (1.0, 48000.0), 48000);
    EXPECT_EQ (MidiBlockScheduler::toSamples (-1.0, 48000.0), 0);
    EXPECT_EQ (MidiBlockScheduler::toSamples (std::nan (""), 48000.0), 0);
    EXPECT_EQ (MidiBlockScheduler::toSamples (1.0e300, 48000.0), (juce::int64) 4.0e18);
    EXPECT_EQ (MidiBlockScheduler::toSamples (std::numeric_limits<double>::infinity(), 48000.0), (juce::int64) 4.0e18);
}

TEST (RenderSong, DemoIsAFewSecondsOfMidRegisterNotesAt120Bpm)
{
    const auto song = makeSong (createDemoMidiFile());
    EXPECT_GE (song.numNotes, 5);
    EXPECT_GE (song.lengthSeconds, 2.0);
    EXPECT_LE (song.lengthSeconds, 8.0);
    EXPECT_EQ (song.tempo.bpmAt (1.0), 120.0);

    int maxChord = 0, held = 0;
    for (const auto& m : song.events)
    {
        if (m.isNoteOn())
        {
            EXPECT_GE (m.getNoteNumber(), 48);
            EXPECT_LE (m.getNoteNumber(), 76);
            maxChord = std::max (maxChord, ++held);
        }
        else if (m.isNoteOff())
        {
            --held;
        }
    }
    EXPECT_EQ (held, 0);
    EXPECT_GE (maxChord, 3);
}

//==============================================================================
TEST (RenderScheduling, EveryEventLandsOnceAtItsSamplePosition)
{
    const auto song = makeSong (twoTempoMidi());
    constexpr double rate = 44100.0;
    const MidiBlockScheduler scheduler (song.events, rate);

    for (const int blockSize : { 1, 7, 256, 4410, 8192 })
    {
        SCOPED_TRACE (blockSize);
        std::vector<std::pair<juce::int64, juce::MidiMessage>> delivered;
        for (juce::int64 start = 0; start < (juce::int64) (3.0 * rate); start += blockSize)
        {
            juce::MidiBuffer midi;
            scheduler.fillBlock (start, blockSize, midi);
            for (const auto event : midi)
            {
                EXPECT_GE (event.samplePosition, 0);
                EXPECT_LT (event.samplePosition, blockSize);
                delivered.emplace_back (start + event.samplePosition, event.getMessage());
            }
        }

        ASSERT_EQ (delivered.size(), song.events.size());
        for (size_t i = 0; i < delivered.size(); ++i)
        {
            EXPECT_EQ (delivered[i].first, std::llround (song.events[i].getTimeStamp() * rate)) << i;
            EXPECT_TRUE (delivered[i].second.getDescription() == song.events[i].getDescription()) << i;
        }
    }
}

TEST (RenderScheduling, PlayHeadFollowsTheTempoMap)
{
    const auto song = makeSong (twoTempoMidi());
    RenderPlayHead head (song.tempo, 1000.0);

    head.setPosition (2400); // 2.4 s: 150 bpm, beat 3
    const auto info = head.getPosition();
    ASSERT_TRUE (info.hasValue());
    EXPECT_TRUE (info->getIsPlaying());
    EXPECT_EQ (*info->getBpm(), 150.0);
    EXPECT_EQ (*info->getTimeInSamples(), 2400);
    EXPECT_DOUBLE_EQ (*info->getTimeInSeconds(), 2.4);
    EXPECT_NEAR (*info->getPpqPosition(), 3.0, 1.0e-9);

    head.setPosition (500);
    EXPECT_EQ (*head.getPosition()->getBpm(), 60.0);
}

//==============================================================================
namespace
{
// Feeds a mono signal through the detector in blocks; returns the end.
juce::int64 detectEnd (TailDetector& tail, const std::vector<float>& signal, int blockSize,
                       std::function<bool (juce::int64 blockEnd)> sounding = {})
{
    for (juce::int64 start = 0; start < (juce::int64) signal.size(); start += blockSize)
    {
        const int n = (int) std::min<juce::int64> (blockSize, (juce::int64) signal.size() - start);
        juce::AudioBuffer<float> block (2, n);
        for (int i = 0; i < n; ++i)
        {
            block.setSample (0, i, 0.0f);
            block.setSample (1, i, signal[(size_t) (start + i)]); // loudness on either channel counts
        }
        const auto end = tail.feed (block, start, n, sounding ? sounding (start + n) : false);
        if (end >= 0)
            return end;
    }
    return -1;
}
} // namespace

TEST (RenderTail, EndsAfterAQuietWindowFollowingTheLastSound)
{
    const float loud = juce::Decibels::decibelsToGain (-89.0f);
    const float quiet = juce::Decibels::decibelsToGain (-91.0f);
    constexpr juce::int64 tailStart = 1000, window = 300, maxTail = 5000;

    for (const int blockSize : { 1, 64, 1000, 4096 })
    {
        SCOPED_TRACE (blockSize);
        {
            // Silence: the window right after the song's end.
            TailDetector tail (tailStart, window, maxTail);
            EXPECT_EQ (detectEnd (tail, std::vector<float> (20000, 0.0f), blockSize), tailStart + window);
            EXPECT_FALSE (tail.wasCutOff());
        }
        {
            // Sound before the end does not matter. After it, each sound just
            // above -90 dBFS within the window starts the window again;
            // anything below the threshold counts as quiet.
            std::vector<float> signal (20000, quiet);
            for (int i = 0; i < 1000; ++i)
                signal[(size_t) i] = 1.0f;
            signal[1100] = loud;
            signal[1350] = -loud;
            TailDetector tail (tailStart, window, maxTail);
            EXPECT_EQ (detectEnd (tail, signal, blockSize), 1351 + window);
        }
        {
            // Never quiet: cut off at the longest tail.
            TailDetector tail (tailStart, window, maxTail);
            EXPECT_EQ (detectEnd (tail, std::vector<float> (20000, 0.5f), blockSize), tailStart + maxTail);
            EXPECT_TRUE (tail.wasCutOff());
        }
        {
            // No tail allowed: ends at the song's end.
            TailDetector tail (tailStart, window, 0);
            EXPECT_EQ (detectEnd (tail, std::vector<float> (20000, 0.5f), blockSize), tailStart);
        }
    }
}

TEST (RenderTail, WaitsWhileSomethingStillSounds)
{
    // Quiet all along, but a voice sounds until sample 2600: the render ends
    // with the first block after which nothing sounds.
    for (const int blockSize : { 100, 512 })
    {
        SCOPED_TRACE (blockSize);
        TailDetector tail (1000, 300, 50000);
        const auto end = detectEnd (tail, std::vector<float> (20000, 0.0f), blockSize, [] (juce::int64 blockEnd) { return blockEnd < 2600; });
        const juce::int64 firstBlockEndAfter = ((2600 + blockSize - 1) / blockSize) * blockSize;
        EXPECT_EQ (end, firstBlockEndAfter - blockSize);
        EXPECT_FALSE (tail.wasCutOff());
    }

    // Still sounding at the longest tail counts as cut off, even in silence.
    TailDetector tail (0, 10, 1000);
    EXPECT_EQ (detectEnd (tail, std::vector<float> (5000, 0.0f), 64, [] (juce::int64) { return true; }), 1000);
    EXPECT_TRUE (tail.wasCutOff());
}

//==============================================================================
namespace
{
struct Captured
{
    std::vector<float> left, right;
};

RenderResult renderToMemory (VorlinV2AudioProcessor& processor, const Song& song, const RenderSettings& settings,
                             Captured& captured, std::function<bool()> shouldStop = {})
{
    RenderCallbacks callbacks;
    callbacks.write = [&] (const juce::AudioBuffer<float>& block, int start, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            captured.left.push_back (block.getSample (0, start + i));
            captured.right.push_back (block.getSample (1, start + i));
        }
        return true;
    };
    callbacks.shouldStop = std::move (shouldStop);
    return renderSong (processor, song, settings, callbacks);
}

// A song without notes that lasts until its end-of-track marker.
Song emptySong (double seconds)
{
    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::endOfTrack(), seconds * 960.0 * 2.0); // 120 bpm
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    return makeSong (file);
}
} // namespace

TEST (RenderSongThroughProcessor, SilentSongEndsOneWindowAfterItsLastEvent)
{
    constexpr double rate = 22050.0;
    const auto song = emptySong (1.0);

    for (const int blockSize : { 37, 256, 8192 })
    {
        for (const int latency : { 0, 300 })
        {
            SCOPED_TRACE (juce::String (blockSize) + " / latency " + juce::String (latency));
            auto engine = std::make_unique<VorlinV2AudioProcessor>();
            auto& processor = *engine;
            processor.setLatencySamples (latency);
            const auto window = MidiBlockScheduler::toSamples (quietWindowSeconds (processor), rate);

            Captured out;
            const auto result = renderToMemory (processor, song, { rate, blockSize, 30.0 }, out);
            EXPECT_EQ (result.numSamples, (juce::int64) rate + window);
            EXPECT_EQ ((juce::int64) out.left.size(), result.numSamples);
            EXPECT_EQ (result.peak, 0.0f);
            EXPECT_FALSE (result.tailCutOff);
        }
    }

    auto engine = std::make_unique<VorlinV2AudioProcessor>();
    auto& processor = *engine;
    Captured out;
    EXPECT_EQ (renderToMemory (processor, song, { rate, 256, 0.0 }, out).numSamples, (juce::int64) rate);
}

TEST (RenderSongThroughProcessor, WindowGrowsWithTheDelayTimeWhileTheDelayIsMixedIn)
{
    auto engine = std::make_unique<VorlinV2AudioProcessor>();
    auto& processor = *engine;
    const auto set = [&] (const char* id, float v) { ParameterSettings::apply ({ processor.apvts.getParameter (id), v, {} }); };

    set ("delayMix", 0.0f);
    set ("delayTime", 900.0f);
    EXPECT_DOUBLE_EQ (quietWindowSeconds (processor), 0.1);
    set ("delayMix", 0.3f);
    EXPECT_NEAR (quietWindowSeconds (processor), 1.0, 1.0e-6);
}

TEST (RenderSongThroughProcessor, PlaysTheNotesAtTheFileTempoAndEndsInQuiet)
{
    constexpr double rate = 44100.0;
    const auto song = makeSong (twoTempoMidi());
    auto engine = std::make_unique<VorlinV2AudioProcessor>();
    auto& processor = *engine;

    Captured out;
    const auto result = renderToMemory (processor, song, { rate, 128, 30.0 }, out);

    EXPECT_GE (processor.getLastStartedVoice(), 0);
    EXPECT_EQ (processor.getBlockTempo(), 150.0f); // the file's tempo at the end
    EXPECT_GE (result.numSamples, MidiBlockScheduler::toSamples (song.lengthSeconds, rate));

    float peak = 0.0f;
    for (size_t i = 0; i < out.left.size(); ++i)
        peak = std::max ({ peak, std::abs (out.left[i]), std::abs (out.right[i]) });
    EXPECT_EQ (result.peak, peak);

    // Whatever the engine sounds like, a render that was not cut off ends
    // with a whole window below -90 dBFS.
    if (! result.tailCutOff)
    {
        const auto window = (size_t) MidiBlockScheduler::toSamples (quietWindowSeconds (processor), rate);
        ASSERT_GE (out.left.size(), window);
        const float threshold = juce::Decibels::decibelsToGain (TailDetector::silenceDecibels);
        for (size_t i = out.left.size() - window; i < out.left.size(); ++i)
            ASSERT_LT (std::max (std::abs (out.left[i]), std::abs (out.right[i])), threshold) << i;
    }
}

TEST (RenderSongThroughProcessor, StopsWhenAskedOrWhenWritingFails)
{
    const auto song = makeSong (createDemoMidiFile());
    {
        auto engine = std::make_unique<VorlinV2AudioProcessor>();
        auto& processor = *engine;
        int blocks = 0;
        Captured out;
        const auto result = renderToMemory (processor, song, { 48000.0, 256, 30.0 }, out, [&] { return ++blocks > 10; });
        EXPECT_TRUE (result.stopped);
        EXPECT_EQ (out.left.size(), 10u * 256u);
    }
    {
        auto engine = std::make_unique<VorlinV2AudioProcessor>();
        auto& processor = *engine;
        RenderCallbacks callbacks;
        int writes = 0;
        callbacks.write = [&] (const juce::AudioBuffer<float>&, int, int) { return ++writes < 3; };
        const auto result = renderSong (processor, song, { 48000.0, 256, 30.0 }, callbacks);
        EXPECT_TRUE (result.writeFailed);
        EXPECT_EQ (writes, 3);
    }
}

//==============================================================================
TEST (RenderCommand, WritesTheWavFileItReports)
{
    ScratchFolder scratch;
    writeMidi (twoTempoMidi(), scratch.file ("song.mid"));

    for (const auto& [format, bits] : { std::pair<const char*, unsigned int> { "float", 32u }, { "24", 24u } })
    {
        SCOPED_TRACE (format);
        const auto run = runCommand ({ scratch.path ("song.mid"), "-o", scratch.path ("song.wav"), "--rate", "22050",
                                       "--block", "100", "--format", format, "--set", "b1_f2_gain=-6" });
        ASSERT_EQ (run.exitCode, ExitCode::ok) << run.err;
        EXPECT_EQ (run.err, "");

        const auto reader = openWav (scratch.file ("song.wav"));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->sampleRate, 22050.0);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, bits);
        EXPECT_EQ (reader->usesFloatingPointData, bits == 32u);
        EXPECT_GE (reader->lengthInSamples, (juce::int64) (2.8 * 22050.0));

        // One line: name, length, speed, peak.
        const auto seconds = juce::String ((double) reader->lengthInSamples / 22050.0, 1);
        EXPECT_TRUE (contains (run.out, scratch.path ("song.wav").toStdString() + ": rendered " + seconds.toStdString() + " s in ")) << run.out;
        EXPECT_TRUE (contains (run.out, "x real time), peak ")) << run.out;
        EXPECT_TRUE (contains (run.out, " dBFS")) << run.out;
        EXPECT_EQ (std::count (run.out.begin(), run.out.end(), '\n'), 1);
    }
    EXPECT_EQ (scratch.names(), "song.mid song.wav");
}

TEST (RenderCommand, FailuresLeaveTheDestinationAlone)
{
    ScratchFolder scratch;
    writeMidi (twoTempoMidi(), scratch.file ("song.mid"));
    ASSERT_TRUE (scratch.file ("junk.mid").replaceWithText ("MThd, or so it claims"));
    const auto writeBytes = [&] (const char* name, const std::string& data) { ASSERT_TRUE (scratch.file (name).replaceWithData (data.data(), data.size())); };
    // 35 bytes that once rendered without end: SMPTE, 0 ticks per frame.
    writeBytes ("smpte.mid", smf (0, 0xe700, { bytes ({ 0, 0x90, 60, 0x64, 0x60, 0x80, 60, 0, 0, 0xff, 0x2f, 0 }) }));
    writeBytes ("format2.mid", smf (2, 480, { bytes ({ 0, 0x90, 60, 0x64, 0x60, 0x80, 60, 0 }) }));
    ASSERT_TRUE (scratch.file ("empty.state").create());
    ASSERT_TRUE (juce::File::createSymbolicLink (scratch.file ("link.wav"), "song.mid", true));
    const juce::String precious ("an earlier render the user wants to keep");
    const auto out = scratch.path ("out.wav");

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        std::string message;
        std::function<bool()> shouldStop = {};
    };
    const std::vector<Case> cases {
        { { scratch.path ("junk.mid"), "-o", out }, ExitCode::failure, "cannot read '" + scratch.path ("junk.mid").toStdString() + "': not a valid Standard MIDI File" },
        { { scratch.path ("missing.mid"), "-o", out }, ExitCode::failure, "no such file" },
        { { scratch.path ("song.mid"), "-o", out, "--set", "b1_f2_gian=1" }, ExitCode::usage, "did you mean b1_f2_gain" },
        { { scratch.path ("song.mid"), "-o", out, "--state", scratch.path ("missing.state") }, ExitCode::failure, "cannot read state file" },
        { { scratch.path ("song.mid"), "-o", out, "--rate", "1000" }, ExitCode::usage, "--rate: '1000'" },
        { { scratch.path ("song.mid"), "-o", out }, ExitCode::failure, "interrupted; '" + out.toStdString() + "' was not written", [] { return true; } },
        { { scratch.path ("song.mid"), "-o", scratch.path ("song.mid") }, ExitCode::usage, "would replace the input file" },
        { { scratch.path ("song.mid"), "-o", scratch.path ("link.wav") }, ExitCode::usage, "would replace the input file" },
        { { scratch.path ("smpte.mid"), "-o", out }, ExitCode::usage, "cannot render '" + scratch.path ("smpte.mid").toStdString() + "': malformed timing: an SMPTE division of 0 ticks per frame" },
        { { scratch.path ("format2.mid"), "-o", out }, ExitCode::failure, "it is a format 2 file" },
        { { scratch.path ("song.mid"), "-o", out, "--state", scratch.path ("empty.state") }, ExitCode::failure, "cannot read state file '" + scratch.path ("empty.state").toStdString() + "': it is empty" },
        { { scratch.path ("song.mid"), "-o", out, "--max-length", "2.5" }, ExitCode::usage, "' lasts 0:03 (3 s), longer than --max-length (2.5 s); raise --max-length to render it" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        ASSERT_TRUE (scratch.file ("out.wav").replaceWithText (precious));

        const auto run = runCommand (c.args, c.shouldStop);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (run.err.rfind ("vorlin-render: ", 0) == 0) << run.err;
        EXPECT_TRUE (contains (run.err, c.message)) << run.err;
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ (run.out, "");

        EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), precious);
        EXPECT_EQ (scratch.names(), "empty.state format2.mid junk.mid link.wav out.wav smpte.mid song.mid"); // no temporary left over
    }
}

// A song longer than --max-length is refused before the output is opened.
TEST (RenderCommand, LongSongsAreRefusedBeforeAnythingIsWritten)
{
    ScratchFolder scratch;
    const auto write = [&] (const char* name, const std::string& data) { ASSERT_TRUE (scratch.file (name).replaceWithData (data.data(), data.size())); };
    write ("77h.mid", smf (0, 480, { bytes ({ 0, 0x90, 60, 0x64, 0xff, 0xff, 0xff, 0x7f, 0x80, 60, 0 }) + endOfTrack }));
    write ("year.mid", smf (0, 1, { bytes ({ 0, 0xff, 0x51, 3, 0xff, 0xff, 0xff, 0, 0x90, 60, 0x64, 0xff, 0xff, 0x7f, 0x80, 60, 0 }) + endOfTrack }));
    write ("two.mid", smf (0, 480, { bytes ({ 0, 0x90, 60, 0x64, 0x8f, 0x00, 0x80, 60, 0 }) + endOfTrack })); // 2 s

    const struct
    {
        const char* file;
        const char* maxLength;
        int exitCode;
        std::string message;
    } cases[] {
        { "77h.mid", nullptr, ExitCode::usage, "77h.mid' lasts 77:40:21 (279621 s), longer than --max-length (3600 s)\n" },
        { "year.mid", "86400", ExitCode::usage, "year.mid' lasts 9773:25:54 (35184354 s), longer than --max-length (86400 s)\n" },
        { "two.mid", "1.5", ExitCode::usage, "two.mid' lasts 0:02 (2 s), longer than --max-length (1.5 s); raise --max-length to render it\n" },
        { "two.mid", "2", ExitCode::ok, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        scratch.file ("out.wav").deleteFile();
        juce::StringArray args { scratch.path (c.file), "-o", scratch.path ("out.wav"), "--rate", "22050", "--max-tail", "0", "-q" };
        if (c.maxLength != nullptr)
            args.addArray ({ "--max-length", c.maxLength });
        const auto run = runCommand (args);
        EXPECT_EQ (run.exitCode, c.exitCode);
        EXPECT_TRUE (contains (run.err, c.message)) << run.err;
        EXPECT_EQ (scratch.file ("out.wav").existsAsFile(), c.exitCode == ExitCode::ok);
    }
}

namespace
{
// Reads everything a FIFO or a socket connection delivers, on a thread of
// its own, as a player at the other end would.
class Listener
{
public:
    explicit Listener (std::function<int()> connect)
        : thread ([this, connect]
          {
              const int fd = connect();
              char buffer[65536];
              for (ssize_t n; fd >= 0 && (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
                  received.append (buffer, (size_t) n);
              if (fd >= 0)
                  ::close (fd);
          })
    {
    }

    std::string take()
    {
        thread.join();
        return received;
    }

private:
    std::string received;
    std::thread thread;
};

std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return std::string (static_cast<const char*> (data.getData()), data.getSize());
}

juce::int64 wavLength (const std::string& data)
{
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (data.data(), data.size(), false), true));
    return reader != nullptr ? reader->lengthInSamples : -1;
}
} // namespace

// Where -o may point besides a plain file. The demo without a tail has the
// same length every time: every target must get that whole WAV.
TEST (RenderCommand, OutputThatIsNotAPlainFile)
{
    ScratchFolder scratch;
    const juce::StringArray render { "--rate", "22050", "--max-tail", "0", "-q" };
    const auto withOutput = [&] (const juce::String& output)
    {
        auto args = render;
        args.addArray ({ "-o", output });
        return args;
    };
    ASSERT_EQ (runCommand (withOutput (scratch.path ("plain.wav"))).exitCode, ExitCode::ok);
    const auto plainBytes = fileBytes (scratch.file ("plain.wav"));
    const auto expectedLength = wavLength (plainBytes);
    ASSERT_GT (expectedLength, 22050);
    ASSERT_TRUE (scratch.file ("plain.wav").deleteFile());

    // A FIFO: written into when the reader is there, never renamed over.
    {
        const auto fifo = scratch.path ("player.wav");
        ASSERT_EQ (::mkfifo (fifo.toRawUTF8(), 0600), 0);
        Listener player ([&] { return ::open (fifo.toRawUTF8(), O_RDONLY); });
        const auto run = runCommand (withOutput (fifo));
        // Should the render not have opened the FIFO, a writer of our own
        // releases the reader: a failure instead of a hang.
        if (const int release = ::open (fifo.toRawUTF8(), O_WRONLY | O_NONBLOCK); release >= 0)
            ::close (release);
        const auto received = player.take();
        EXPECT_EQ (run.exitCode, ExitCode::ok) << run.err;
        EXPECT_EQ (received.substr (0, 4), "RIFF");
        EXPECT_EQ (received.size(), plainBytes.size());
        EXPECT_EQ (wavLength (received), expectedLength);
        struct stat st {};
        ASSERT_EQ (::lstat (fifo.toRawUTF8(), &st), 0);
        EXPECT_TRUE (S_ISFIFO (st.st_mode)) << "the FIFO is still a FIFO";
    }

    // A listening socket: connected to and written into.
    {
        const auto socketPath = scratch.path ("socket.wav");
        const int server = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, socketPath.toRawUTF8(), sizeof (address.sun_path) - 1);
        ASSERT_EQ (::bind (server, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        ASSERT_EQ (::listen (server, 1), 0);
        Listener player ([&] { return ::accept (server, nullptr, nullptr); });
        const auto run = runCommand (withOutput (socketPath));
        if (run.exitCode != ExitCode::ok)
        {
            const int release = ::socket (AF_UNIX, SOCK_STREAM, 0);
            ::connect (release, reinterpret_cast<const sockaddr*> (&address), sizeof (address));
            ::close (release);
        }
        const auto received = player.take();
        ::close (server);
        EXPECT_EQ (run.exitCode, ExitCode::ok) << run.err;
        EXPECT_EQ (wavLength (received), expectedLength);
    }

    // A link to a file in another folder: the target is replaced there, the
    // link stays a link, the file keeps its permissions.
    {
        ASSERT_TRUE (scratch.file ("takes").createDirectory());
        const auto target = scratch.file ("takes/final.wav");
        ASSERT_TRUE (target.replaceWithText ("an older take"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
        ASSERT_TRUE (juce::File::createSymbolicLink (scratch.file ("final.wav"), "takes/final.wav", true));
        ASSERT_TRUE (juce::File::createSymbolicLink (scratch.file ("new.wav"), "takes/new.wav", true)); // target not there yet

        for (const auto* name : { "final.wav", "new.wav" })
        {
            SCOPED_TRACE (name);
            const auto run = runCommand (withOutput (scratch.path (name)));
            EXPECT_EQ (run.exitCode, ExitCode::ok) << run.err;
            EXPECT_TRUE (scratch.file (name).isSymbolicLink());
            EXPECT_EQ (wavLength (fileBytes (scratch.file (juce::String ("takes/") + name))), expectedLength);
        }
        struct stat st {};
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &st), 0);
        EXPECT_EQ (st.st_mode & 07777, 0640u);
        EXPECT_EQ (scratch.file ("takes").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "no temporary file is left";
    }

    // "-": standard output gets the WAV, the summary goes to stderr, and no
    // file named "-" appears.
    {
        auto args = withOutput ("-");
        args.removeString ("-q");
        const auto run = runCommand (args);
        EXPECT_EQ (run.exitCode, ExitCode::ok) << run.err;
        EXPECT_EQ (wavLength (run.out), expectedLength);
        EXPECT_TRUE (run.err.rfind ("standard output: rendered ", 0) == 0) << run.err;
        EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("-").exists());

        const auto onTerminal = runCommand (args, {}, true);
        EXPECT_EQ (onTerminal.exitCode, ExitCode::usage);
        EXPECT_EQ (onTerminal.out, "");
        EXPECT_EQ (onTerminal.err, "vorlin-render: -o -: standard output is a terminal; redirect it to a file or a pipe, or give a file name\n");
    }

    EXPECT_EQ (scratch.names(), "final.wav new.wav player.wav socket.wav takes");
}

TEST (RenderCommand, OutputFolderThatCannotTakeTheFile)
{
    ScratchFolder scratch;
    ASSERT_TRUE (scratch.file ("plain-file").replaceWithText ("x"));

    for (const auto& [output, reason] : { std::pair<juce::String, std::string> { scratch.path ("no/such/folder/out.wav"), "the folder does not exist" },
                                          { scratch.path ("plain-file/out.wav"), "the folder does not exist" },
                                          { scratch.folder.getFullPathName(), "it is a folder" } })
    {
        const auto run = runCommand ({ "-o", output });
        EXPECT_EQ (run.exitCode, ExitCode::failure);
        EXPECT_EQ (run.err, "vorlin-render: cannot write '" + output.toStdString() + "': " + reason + "\n");
    }
}

TEST (RenderCommand, ReadOnlyFolderIsRefusedAndItsFileKept)
{
    ScratchFolder scratch;
    const auto locked = scratch.file ("locked");
    ASSERT_TRUE (locked.createDirectory());
    ASSERT_TRUE (locked.getChildFile ("out.wav").replaceWithText ("keep"));
    locked.setReadOnly (true);

    {
        FilePermissionsBindRoot asAUser;
        // A file system that ignores the mode (some network mounts) has no
        // such case.
        if (juce::FileOutputStream (locked.getChildFile ("probe")).openedOk())
            GTEST_SKIP() << "the folder's permissions are not enforced here";

        const auto run = runCommand ({ "-o", locked.getChildFile ("out.wav").getFullPathName() });
        EXPECT_EQ (run.exitCode, ExitCode::failure);
        EXPECT_TRUE (contains (run.err, "cannot create a file in its folder")) << run.err;
    }
    EXPECT_EQ (locked.getChildFile ("out.wav").loadFileAsString(), "keep");
    EXPECT_EQ (locked.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1); // no leftovers
}

// A full disk, imitated by a file size limit (which binds root too, unlike
// folder permissions): wherever the write stops, the render fails, an earlier
// file at the destination stays as it was and no temporary file is left.
TEST (RenderCommand, WriteCutShortLeavesTheDestinationAlone)
{
    ScratchFolder scratch;
    // No tail: the noise is seeded afresh on every run, so only a render
    // that ends with the song has the same length every time.
    const juce::StringArray args { "-o", scratch.path ("out.wav"), "--rate", "22050", "--max-tail", "0", "--quiet" };
    ASSERT_EQ (runCommand (args).exitCode, ExitCode::ok);
    const auto fullSize = scratch.file ("out.wav").getSize();
    ASSERT_GT (fullSize, 200000);

    const juce::String precious ("an earlier render the user wants to keep");
    // Cut inside the header, in the middle, just before the last buffered
    // samples, and at the very last byte (which only the final flush writes).
    for (const auto limit : { (juce::int64) 40, (juce::int64) 65536, fullSize - 20000, fullSize - 1 })
    {
        SCOPED_TRACE ("limit " + juce::String (limit) + " of " + juce::String (fullSize) + " bytes");
        ASSERT_TRUE (scratch.file ("out.wav").replaceWithText (precious));

        rlimit old {};
        ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
        auto limited = old;
        limited.rlim_cur = (rlim_t) limit;
        const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
        const auto run = runCommand (args);
        setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, previousHandler);

        EXPECT_EQ (run.exitCode, ExitCode::failure);
        EXPECT_TRUE (run.err.rfind ("vorlin-render: cannot write '" + scratch.path ("out.wav").toStdString() + "': ", 0) == 0) << run.err;
        EXPECT_EQ (scratch.file ("out.wav").loadFileAsString(), precious);
        EXPECT_EQ (scratch.names(), "out.wav");
    }
}

TEST (RenderCommand, QuietPrintsOnlyErrorsAndWarningsOtherwise)
{
    ScratchFolder scratch;
    const juce::StringArray args { "-o", scratch.path ("demo.wav"), "--rate", "22050", "--set", "masterVol=99" };

    const auto loud = runCommand (args);
    ASSERT_EQ (loud.exitCode, ExitCode::ok) << loud.err;
    EXPECT_TRUE (loud.err.rfind ("vorlin-render: warning: masterVol: 99 is out of range (-60 to 12); using 12\n", 0) == 0) << loud.err;
    EXPECT_TRUE (contains (loud.out, "demo.wav: rendered "));

    auto quietArgs = args;
    quietArgs.add ("--quiet");
    const auto quiet = runCommand (quietArgs);
    EXPECT_EQ (quiet.exitCode, ExitCode::ok);
    EXPECT_EQ (quiet.out, "");
    EXPECT_EQ (quiet.err, "");

    quietArgs.add ("--block=0");
    const auto failed = runCommand (quietArgs);
    EXPECT_EQ (failed.exitCode, ExitCode::usage);
    EXPECT_EQ (failed.err, "vorlin-render: --block: '0' is not a block size from 1 to 8192\n");
}

TEST (RenderCommand, HelpAndParameterListGoToStandardOutput)
{
    const auto help = runCommand ({ "--help" });
    EXPECT_EQ (help.exitCode, ExitCode::ok);
    EXPECT_EQ (help.out, helpText().toStdString());
    for (const char* option : { "--output", "--format", "--rate", "--block", "--max-tail", "--state", "--set", "--list-parameters", "--quiet" })
        EXPECT_TRUE (contains (help.out, option)) << option;

    const auto list = runCommand ({ "--list-parameters" });
    EXPECT_EQ (list.exitCode, ExitCode::ok);
    EXPECT_EQ (std::count (list.out.begin(), list.out.end(), '\n'), Params::numParameters);
    EXPECT_EQ (list.err, "");
}

TEST (RenderProgress, LineAndSummaryText)
{
    EXPECT_EQ (ProgressDisplay::formatLine ({ 1.0, 4.0 }), "[#######-----------------------]  25%  1.0 / 4.0 s");
    EXPECT_EQ (ProgressDisplay::formatLine ({ 5.5, 4.0 }), "[##############################] tail 1.5 s");
    EXPECT_EQ (ProgressDisplay::formatLine ({ 0.0, 0.0 }), "[##############################] tail 0.0 s");

    EXPECT_EQ (formatSummary ("out.wav", 12.4, 0.31, 0.5f), "out.wav: rendered 12.4 s in 0.31 s (40x real time), peak -6.0 dBFS");
    EXPECT_EQ (formatSummary ("out.wav", 3.0, 0.5, 2.0f), "out.wav: rendered 3.0 s in 0.50 s (6.0x real time), peak +6.0 dBFS");
    EXPECT_EQ (formatSummary ("a.wav", 1.0, 0.0, 0.0f), "a.wav: rendered 1.0 s in 0.00 s (1000000x real time), peak -inf dBFS (silent)");

    // Drawn only when enabled; finishing clears the line it drew.
    std::ostringstream off, on;
    ProgressDisplay hidden (off, false), shown (on, true);
    hidden.update ({ 1.0, 2.0 });
    hidden.finish();
    shown.update ({ 1.0, 2.0 });
    shown.finish();
    EXPECT_EQ (off.str(), "");
    EXPECT_EQ (on.str(), "\r\033[K" + ProgressDisplay::formatLine ({ 1.0, 2.0 }).toStdString() + "\r\033[K");
}

//==============================================================================
// Timing, pedals and seeds through the command, from MIDI files written here.
namespace
{
// A type-0 file at 960 ticks a beat and 120 bpm (a tick is 25 samples at
// 48 kHz): the events at their ticks, in the order given.
juce::MidiFile fileOf (const std::vector<std::pair<int, juce::MidiMessage>>& events)
{
    juce::MidiMessageSequence track;
    for (const auto& [tick, message] : events)
        track.addEvent (message, (double) tick);
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (960);
    file.addTrack (track);
    return file;
}

struct Wav
{
    std::vector<float> left, right;
    bool operator== (const Wav& o) const
    {
        return left.size() == o.left.size() && std::memcmp (left.data(), o.left.data(), left.size() * sizeof (float)) == 0
            && std::memcmp (right.data(), o.right.data(), right.size() * sizeof (float)) == 0;
    }
};

// Renders the file at 48 kHz in float and reads the samples back.
Wav renderFile (const ScratchFolder& scratch, const juce::MidiFile& midi, juce::StringArray extra = {})
{
    static int serial = 0;
    const auto name = juce::String (++serial);
    writeMidi (midi, scratch.file (name + ".mid"));
    juce::StringArray args { scratch.path (name + ".mid"), "-o", scratch.path (name + ".wav"), "-q", "--set", "delayMix=0" };
    args.addArray (extra);
    const auto run = runCommand (args);
    EXPECT_EQ (run.exitCode, ExitCode::ok) << run.err;

    Wav wav;
    const auto reader = openWav (scratch.file (name + ".wav"));
    if (reader == nullptr)
    {
        ADD_FAILURE() << "no WAV from " << args.joinIntoString (" ");
        return wav;
    }
    juce::AudioBuffer<float> samples (2, (int) reader->lengthInSamples);
    reader->read (&samples, 0, (int) reader->lengthInSamples, 0, true, true);
    wav.left.assign (samples.getReadPointer (0), samples.getReadPointer (0) + samples.getNumSamples());
    wav.right.assign (samples.getReadPointer (1), samples.getReadPointer (1) + samples.getNumSamples());
    scratch.file (name + ".wav").deleteFile();
    return wav;
}

float peakFrom (const Wav& wav, std::size_t from)
{
    float peak = 0.0f;
    for (auto i = from; i < wav.left.size(); ++i)
        peak = std::max ({ peak, std::abs (wav.left[i]), std::abs (wav.right[i]) });
    return peak;
}

juce::MidiMessage on (int note, int velocity = 100) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }
juce::MidiMessage cc (int controller, int value) { return juce::MidiMessage::controllerEvent (1, controller, value); }
} // namespace

// The same file at --block 1, 32, 256 and 1024: the same samples, bit for
// bit, and the same length. Notes on odd ticks, chords, bends, the mod wheel,
// the sustain pedal and a release tail that ends mid-block.
TEST (RenderCommand, BlockSizeDoesNotChangeTheRender)
{
    ScratchFolder scratch;
    const auto midi = fileOf ({ { 0, on (48, 90) }, { 7, on (55) }, { 13, on (60, 110) }, { 13, on (64, 70) },
                                { 101, juce::MidiMessage::pitchWheel (1, 11111) }, { 163, on (67, 80) },
                                { 171, off (48) }, { 333, cc (1, 90) }, { 401, cc (64, 127) }, { 417, off (55) },
                                { 555, on (72, 127) }, { 555, off (72) }, { 777, juce::MidiMessage::pitchWheel (1, 8192) },
                                { 901, cc (64, 0) }, { 1001, off (60) }, { 1003, off (64) }, { 1111, off (67) } });
    const juce::StringArray shortRelease { "--set", "env0_stage8Time=0.05", "--seed", "99" };

    auto args = shortRelease;
    args.addArray ({ "--block", "1024" });
    const auto reference = renderFile (scratch, midi, args);
    ASSERT_GT (reference.left.size(), 1111u * 25u);
    EXPECT_GT (peakFrom (reference, 0), 0.01f);
    for (const char* block : { "1", "32", "256" })
    {
        SCOPED_TRACE (block);
        args = shortRelease;
        args.addArray ({ "--block", block });
        const auto other = renderFile (scratch, midi, args);
        EXPECT_EQ (other.left.size(), reference.left.size());
        EXPECT_TRUE (other == reference);
    }
}

// The noise follows --seed: the same seed gives the same bits, another seed
// other noise; without --seed every render starts from the same seed.
TEST (RenderCommand, SeedMakesRendersRepeat)
{
    ScratchFolder scratch;
    const auto midi = fileOf ({ { 0, on (36) }, { 0, on (48) }, { 480, off (36) }, { 960, off (48) } });
    const juce::StringArray noisy { "--set", "b1_peakNoise=1", "--max-tail", "1" };

    const auto seeded = [&] (const char* seed)
    {
        auto args = noisy;
        if (seed != nullptr)
            args.addArray ({ "--seed", seed });
        return renderFile (scratch, midi, args);
    };
    const auto first = seeded ("7");
    EXPECT_GT (peakFrom (first, 0), 0.001f);
    EXPECT_TRUE (seeded ("7") == first);
    EXPECT_FALSE (seeded ("8") == first);
    EXPECT_TRUE (seeded (nullptr) == seeded (nullptr));
    EXPECT_FALSE (seeded (nullptr) == first);

    EXPECT_TRUE (parseCommandLine ({ "--seed", "4294967295" }).ok());
    EXPECT_EQ (*parseCommandLine ({ "--seed=0" }).options.noiseSeed, 0u);
    for (const char* bad : { "-1", "4294967296", "1.5", "x", "", "1e3" })
        EXPECT_FALSE (parseCommandLine ({ "--seed", bad }).ok()) << bad;
}

// Pedals and channel messages in real files. A note the sustain pedal held
// sounds exactly as a key held until the pedal came up; sostenuto holds only
// the keys down when it went down; all notes off is a note-off for every
// held note, pedal or not; all sound off silences within 5 ms.
TEST (RenderCommand, PedalsAndChannelMessagesFromMidiFiles)
{
    ScratchFolder scratch;
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, juce::MidiMessage>> played, same;
    };
    const std::vector<Case> cases {
        { "sustain",
          { { 0, on (60) }, { 100, cc (64, 127) }, { 300, off (60) }, { 1500, cc (64, 0) } },
          { { 0, on (60) }, { 1500, off (60) } } },
        { "sostenuto",
          { { 0, on (60) }, { 10, on (64) }, { 50, cc (66, 127) }, { 100, off (60) }, { 200, on (67) }, { 400, off (67) },
            { 600, off (64) }, { 1200, cc (66, 0) } },
          { { 0, on (60) }, { 10, on (64) }, { 200, on (67) }, { 400, off (67) }, { 1200, off (60) }, { 1200, off (64) } } },
        { "all notes off",
          { { 0, on (60) }, { 0, on (64) }, { 100, cc (64, 127) }, { 200, off (60) }, { 800, cc (123, 0) }, { 1600, cc (64, 0) } },
          { { 0, on (60) }, { 0, on (64) }, { 800, off (60) }, { 800, off (64) }, { 1600, cc (7, 100) } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto played = renderFile (scratch, fileOf (c.played), { "--seed", "5" });
        EXPECT_GT (peakFrom (played, 0), 0.01f);
        EXPECT_TRUE (played == renderFile (scratch, fileOf (c.same), { "--seed", "5" }));
    }

    // All sound off under a held pedal, as a host sends it on stop: silent
    // once the 5 ms fade (241 samples at 48 kHz) has run, and the render
    // ends one quiet window (4800 samples) later.
    const auto stopped = renderFile (scratch, fileOf ({ { 0, on (60) }, { 0, on (67) }, { 50, cc (64, 127) }, { 60, off (60) },
                                                        { 800, cc (120, 0) } }));
    const std::size_t stop = 800 * 25;
    EXPECT_GT (peakFrom (stopped, stop - 1000), 0.001f);
    EXPECT_GT (peakFrom (stopped, stop + 230), 0.0f);
    EXPECT_EQ (peakFrom (stopped, stop + 241), 0.0f);
    EXPECT_EQ (stopped.left.size(), stop + 240 + 4800);
}
