#include "render/RenderCommand.h"

#include "engine/PluginProcessor.h"
#include "render/NumberText.h"
#include "render/ParameterSettings.h"
#include "render/ProgressDisplay.h"
#include "render/RenderOptions.h"
#include "render/Renderer.h"
#include "render/Song.h"
#include "render/WavFileOutput.h"

#include <cmath>
#include <sys/stat.h>

namespace
{
class Reporter
{
public:
    // summaryToErr: standard output carries the WAV.
    Reporter (const Console& c, bool isQuiet, bool summaryToErr = false) : console (c), quiet (isQuiet), sayToErr (summaryToErr) {}

    int fail (int code, const juce::String& message) const
    {
        console.err << "vorlin-render: " << message << std::endl;
        return code;
    }

    void warn (const juce::String& message) const
    {
        if (! quiet)
            console.err << "vorlin-render: warning: " << message << std::endl;
    }

    void say (const juce::String& line) const
    {
        if (! quiet)
            (sayToErr ? console.err : console.out) << line << std::endl;
    }

private:
    const Console& console;
    bool quiet, sayToErr;
};

juce::File inWorkingDirectory (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// The same file by path, or through a link or another name.
bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    struct stat sa {}, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "1:02:03" or "2:03".
juce::String clockText (double seconds)
{
    const auto whole = (juce::int64) std::ceil (seconds);
    const auto h = whole / 3600, m = (whole / 60) % 60, sec = whole % 60;
    const auto two = [] (juce::int64 v) { return juce::String (v).paddedLeft ('0', 2); };
    return h > 0 ? juce::String (h) + ":" + two (m) + ":" + two (sec) : juce::String (m) + ":" + two (sec);
}

int render (const RenderOptions& options, const Console& console)
{
    const bool toStandardOutput = options.outputPath == "-";
    const Reporter report (console, options.quiet, toStandardOutput);
    if (toStandardOutput && console.outIsTerminal)
        return report.fail (ExitCode::usage, "-o -: standard output is a terminal; redirect it to a file or a pipe, or give a file name");

    // Megabytes of voices: the heap, as in any host, not the stack.
    const auto engine = std::make_unique<VorlinV2AudioProcessor>();
    auto& processor = *engine;

    SetupError setupError;
    if (! applySoundSetup (processor, options.sound, [&] (const juce::String& w) { report.warn (w); }, setupError))
        return report.fail (setupError.isUsageError ? ExitCode::usage : ExitCode::failure, setupError.message);

    const auto outputName = toStandardOutput ? juce::String ("standard output")
                                             : options.outputPath.isNotEmpty() ? options.outputPath : defaultOutputName (options.inputPath);
    const auto quotedOutput = toStandardOutput ? outputName : "'" + outputName + "'";
    const auto outputFile = inWorkingDirectory (outputName);

    Song song;
    if (options.inputPath.isEmpty())
    {
        song = makeSong (createDemoMidiFile());
    }
    else
    {
        const auto inputFile = inWorkingDirectory (options.inputPath);
        if (! toStandardOutput && sameFile (inputFile, outputFile))
            return report.fail (ExitCode::usage, "the output '" + outputName + "' would replace the input file");

        SongError error;
        if (! loadSong (inputFile, song, error))
            return report.fail (error.isTiming ? ExitCode::usage : ExitCode::failure,
                                (error.isTiming ? "cannot render '" : "cannot read '") + options.inputPath + "': " + error.message);
        // Refused before anything is written: a few bytes of MIDI can ask
        // for days of audio.
        if (song.lengthSeconds > options.maxLengthSeconds)
            return report.fail (ExitCode::usage, "'" + options.inputPath + "' lasts " + clockText (song.lengthSeconds) + " ("
                                                     + juce::String ((juce::int64) std::ceil (song.lengthSeconds)) + " s), longer than --max-length ("
                                                     + NumberText::format (options.maxLengthSeconds) + " s)"
                                                     + (song.lengthSeconds <= maxLengthLimit ? "; raise --max-length to render it" : ""));
        if (song.numNotes == 0)
            report.warn ("'" + options.inputPath + "' has no notes");
    }

    const auto cannotWrite = "cannot write " + quotedOutput + ": ";
    const auto interrupted = "interrupted; " + quotedOutput + " was not written";
    const auto stopRequested = [&] { return console.shouldStop && console.shouldStop(); };
    WavFileOutput output;
    juce::String reason;
    const int numChannels = processor.getTotalNumOutputChannels();
    const bool opened = toStandardOutput ? output.open (console.out, options.sampleRate, numChannels, options.format, reason)
                                         : output.open (outputFile, options.sampleRate, numChannels, options.format, reason);
    if (! opened)
        return report.fail (ExitCode::failure, stopRequested() ? interrupted : cannotWrite + reason);

    ProgressDisplay progress (console.err, console.showProgress && ! options.quiet);
    RenderCallbacks callbacks;
    callbacks.write = [&] (const juce::AudioBuffer<float>& b, int start, int n) { return output.write (b, start, n); };
    callbacks.progress = [&] (const RenderProgress& p) { progress.update (p); };
    callbacks.shouldStop = console.shouldStop;

    const RenderSettings settings { options.sampleRate, options.blockSize, options.maxTailSeconds, options.noiseSeed };
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto result = renderSong (processor, song, settings, callbacks);
    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    progress.finish();

    if (result.stopped)
        return report.fail (ExitCode::failure, interrupted);
    if (result.writeFailed)
        return report.fail (ExitCode::failure, cannotWrite + output.writeError());
    if (! output.commit (reason))
        return report.fail (ExitCode::failure, cannotWrite + reason);

    if (result.tailCutOff && options.maxTailSeconds > 0.0)
        report.warn ("the sound had not died away after " + NumberText::format (options.maxTailSeconds)
                     + " s of tail and was cut off (see --max-tail)");
    if (options.format == SampleFormat::pcm24 && result.peak > 1.0f)
        report.warn ("the peak is above 0 dBFS and clips in a 24-bit file; use --format float or a lower masterVol");

    report.say (formatSummary (outputName, (double) result.numSamples / options.sampleRate, elapsedSeconds, result.peak));
    return ExitCode::ok;
}
} // namespace

int runRenderCommand (const juce::StringArray& args, const Console& console)
{
    const auto parsed = parseCommandLine (args);
    if (! parsed.ok())
        return Reporter (console, false).fail (ExitCode::usage, parsed.error);

    const auto& options = parsed.options;
    switch (options.action)
    {
        case RenderOptions::Action::showHelp:
            console.out << helpText();
            return ExitCode::ok;

        case RenderOptions::Action::listParameters:
            console.out << ParameterSettings::listing (*std::make_unique<VorlinV2AudioProcessor>());
            return ExitCode::ok;

        case RenderOptions::Action::listPresets:
            console.out << std::make_unique<VorlinV2AudioProcessor>()->getPresetManager().getAvailablePresets().joinIntoString ("\n") << "\n";
            return ExitCode::ok;

        case RenderOptions::Action::render:
            break;
    }
    return render (options, console);
}
