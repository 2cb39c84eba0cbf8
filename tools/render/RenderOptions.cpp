#include "render/RenderOptions.h"

#include "render/NumberText.h"

#include <cmath>

namespace
{
constexpr int minRate = 22050, maxRate = 192000;
constexpr int minBlock = 1, maxBlock = 8192;
constexpr double maxTailLimit = 3600.0;

juce::String quoted (const juce::String& s) { return "'" + s + "'"; }

bool parseFormat (const juce::String& text, SampleFormat& format)
{
    if (text == "float")
        format = SampleFormat::float32;
    else if (text == "24")
        format = SampleFormat::pcm24;
    else
        return false;
    return true;
}

bool parseAssignment (const juce::String& text, ParameterAssignment& assignment)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = text.fromFirstOccurrenceOf ("=", false, false).trim();
    if (! text.contains ("=") || id.isEmpty() || value.isEmpty())
        return false;
    assignment = { id, value };
    return true;
}

// Reads one option and its value (if it takes one) from args at index i,
// which it advances past a separate value. Returns an error message.
juce::String parseOption (const juce::StringArray& args, int& i, RenderOptions& o)
{
    const auto arg = args[i];
    auto name = arg;
    juce::String value;
    bool hasInlineValue = false;
    if (arg.startsWith ("--") && arg.containsChar ('='))
    {
        name = arg.upToFirstOccurrenceOf ("=", false, false);
        value = arg.fromFirstOccurrenceOf ("=", false, false);
        hasInlineValue = true;
    }

    const bool isHelp = name == "-h" || name == "--help";
    const bool isList = name == "--list-parameters";
    const bool isListPresets = name == "--list-presets";
    const bool isQuiet = name == "-q" || name == "--quiet";
    if (isHelp || isList || isListPresets || isQuiet)
    {
        if (hasInlineValue)
            return name + " takes no value";
        if (isHelp)
            o.action = RenderOptions::Action::showHelp;
        else if (isList && o.action != RenderOptions::Action::showHelp)
            o.action = RenderOptions::Action::listParameters;
        else if (isListPresets && o.action != RenderOptions::Action::showHelp)
            o.action = RenderOptions::Action::listPresets;
        else if (isQuiet)
            o.quiet = true;
        return {};
    }

    static const juce::StringArray optionsWithValue { "-o", "--output", "--rate", "--block", "--format",
                                                      "--max-tail", "--max-length", "--set", "--state", "--preset",
                                                      "--tuning", "--keymap", "--seed" };
    if (! optionsWithValue.contains (name))
        return "unknown option " + quoted (name) + " (see --help)";

    if (! hasInlineValue)
    {
        if (i + 1 >= args.size())
            return name + " needs a value";
        value = args[++i];
    }

    if (name == "-o" || name == "--output")
    {
        if (value.isEmpty())
            return name + " needs a file name";
        o.outputPath = value;
    }
    else if (name == "--rate")
    {
        int rate = 0;
        if (! NumberText::parseInt (value, rate) || rate < minRate || rate > maxRate)
            return "--rate: " + quoted (value) + " is not a sample rate from " + juce::String (minRate) + " to " + juce::String (maxRate);
        o.sampleRate = rate;
    }
    else if (name == "--block")
    {
        if (! NumberText::parseInt (value, o.blockSize) || o.blockSize < minBlock || o.blockSize > maxBlock)
            return "--block: " + quoted (value) + " is not a block size from " + juce::String (minBlock) + " to " + juce::String (maxBlock);
    }
    else if (name == "--format")
    {
        if (! parseFormat (value, o.format))
            return "--format: " + quoted (value) + " is not a format (float or 24)";
    }
    else if (name == "--max-tail")
    {
        if (! NumberText::parse (value, o.maxTailSeconds) || o.maxTailSeconds < 0.0 || o.maxTailSeconds > maxTailLimit)
            return "--max-tail: " + quoted (value) + " is not a number of seconds from 0 to " + NumberText::format (maxTailLimit);
    }
    else if (name == "--max-length")
    {
        if (! NumberText::parse (value, o.maxLengthSeconds) || o.maxLengthSeconds <= 0.0 || o.maxLengthSeconds > maxLengthLimit)
            return "--max-length: " + quoted (value) + " is not a number of seconds above 0, up to " + NumberText::format (maxLengthLimit);
    }
    else if (name == "--seed")
    {
        double seed = 0.0;
        if (! NumberText::parse (value, seed) || seed < 0.0 || seed > 4294967295.0 || seed != std::floor (seed)
            || ! value.containsOnly ("0123456789"))
            return "--seed: " + quoted (value) + " is not a whole number from 0 to 4294967295";
        o.noiseSeed = (std::uint32_t) seed;
    }
    else if (name == "--set")
    {
        ParameterAssignment assignment;
        if (! parseAssignment (value, assignment))
            return "--set: " + quoted (value) + " is not ID=VALUE";
        o.sound.assignments.push_back (assignment);
    }
    else if (name == "--state")
    {
        if (value.isEmpty())
            return "--state needs a file name";
        o.sound.statePath = value;
    }
    else if (name == "--tuning" || name == "--keymap")
    {
        if (value.isEmpty())
            return name + " needs a file name";
        (name == "--tuning" ? o.sound.scalePath : o.sound.keymapPath) = value;
    }
    else if (name == "--preset")
    {
        if (value.isEmpty())
            return "--preset needs a preset name";
        o.sound.presetName = value;
    }
    return {};
}
} // namespace

ParseResult parseCommandLine (const juce::StringArray& args)
{
    ParseResult result;
    auto& o = result.options;
    bool optionsEnded = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (! optionsEnded && arg == "--")
        {
            optionsEnded = true;
            continue;
        }

        if (! optionsEnded && arg.startsWith ("-") && arg != "-")
        {
            result.error = parseOption (args, i, o);
            if (! result.ok())
                return result;
            continue;
        }

        if (o.inputPath.isNotEmpty())
        {
            result.error = "more than one input file (" + quoted (o.inputPath) + ", " + quoted (arg) + ")";
            return result;
        }
        if (arg.isEmpty())
        {
            result.error = "the input file name is empty";
            return result;
        }
        o.inputPath = arg;
    }
    return result;
}

juce::String defaultOutputName (const juce::String& inputPath)
{
    if (inputPath.isEmpty())
        return "vorlin-demo.wav";
    return juce::File::getCurrentWorkingDirectory().getChildFile (inputPath).getFileNameWithoutExtension() + ".wav";
}

juce::String helpText()
{
    return R"(Usage: vorlin-render [options] [input.mid]

Renders a Standard MIDI File with the Vorlin V2 engine to a WAV file. Without
an input file it plays a short built-in demo phrase at 120 bpm. The render
runs on after the file's last event until the sound has died away: no voice
sounds any more and the output has stayed below -90 dBFS for 100 ms (plus the
delay time while the delay is mixed in), or --max-tail seconds have passed.

Output:
  -o, --output FILE        WAV file to write. Default: the input's name with
                           .wav in the current folder, or vorlin-demo.wav.
                           An existing file is replaced only once the render
                           has succeeded, through a link to its target (the
                           link and the file's permissions stay). A device,
                           FIFO or socket (/dev/null, a named pipe) gets the
                           finished WAV written into it. "-" writes it to
                           standard output (not to a terminal); the summary
                           line then goes to stderr.
      --format float|24    32-bit float (default) or 24-bit PCM samples
      --rate HZ            sample rate, 22050 to 192000 (default 48000)
      --block SAMPLES      block size, 1 to 8192 (default 256)
      --max-tail SECONDS   longest tail after the last event, 0 to 3600
                           (default 30)
      --max-length SECONDS refuse MIDI files longer than this, up to 86400
                           (default 3600), before anything is written
      --seed N             seed of the noise, 0 to 4294967295. The same
                           input and seed give the same samples, bit for
                           bit, at any --block; without --seed every render
                           starts from one fixed seed (the one the plug-ins
                           use when a host bounces offline)

Sound:
      --state FILE         start from a saved plug-in state
      --preset NAME        load a preset, after --state: a full name
                           ("Factory/Keys/Marimba") or just its name
                           ("Marimba", "Glass Harmonica"), or a preset
                           file's path ("fitted.xml", as vorlin-fit writes)
      --set ID=VALUE       set one parameter, after --preset; repeatable.
                           VALUE is in the parameter's own units
                           (--set b1_f2_gain=-12), or its text where it has
                           one (--set sharedFilter1_cutoff=2.5kHz), a choice
                           name (--set sharedFilter1_type=BandPass) or on/off.
                           Values out of range are clamped, with a warning.
      --tuning FILE.scl    play in a Scala scale (after --state, which may
                           carry a tuning of its own)
      --keymap FILE.kbm    with a Scala keyboard mapping: which keys play
                           which degrees (an "x" key plays nothing) and the
                           reference pitch. Without --tuning it retunes
                           twelve-tone equal temperament (A = 432 Hz, say).
                           A file that breaks the format stops the run with
                           its name and line (exit status 1).
      --list-presets       print every preset name and stop
      --list-parameters    print every parameter and stop: index, ID, name,
                           range and default, separated by tabs

Other:
  -q, --quiet              print errors only
  -h, --help               print this help and stop

Options also take the form --name=value; "--" ends the options.
Progress goes to stderr while it is a terminal; the summary line to stdout.
Exit status: 0 done, 1 a file could not be read or written (or the render
was interrupted), 2 the command line is wrong, or the MIDI file's timing is
malformed or longer than --max-length.
)";
}
