#include "render/RenderCommand.h"

#include "engine/PluginProcessor.h"
#include "render/NumberText.h"
#include "render/ParameterSettings.h"
#include "render/ProgressDisplay.h"
#include "render/RenderOptions.h"
#include "render/Renderer.h"
#include "render/Song.h"
#include "render/WavFileOutput.h"

namespace
{
class Reporter
{
public:
    Reporter (const Console& c, bool isQuiet) : console (c), quiet (isQuiet) {}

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
            console.out << line << std::endl;
    }

private:
    const Console& console;
    bool quiet;
};

juce::File inWorkingDirectory (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

int render (const RenderOptions& options, const Console& console)
{
    const Reporter report (console, options.quiet);

    // Megabytes of voices: the heap, as in any host, not the stack.
    const auto engine = std::make_unique<VorlinV2AudioProcessor>();
    auto& processor = *engine;

    SetupError setupError;
    if (! applySoundSetup (processor, options.sound, [&] (const juce::String& w) { report.warn (w); }, setupError))
        return report.fail (setupError.isUsageError ? ExitCode::usage : ExitCode::failure, setupError.message);

    const auto outputName = options.outputPath.isNotEmpty() ? options.outputPath : defaultOutputName (options.inputPath);
    const auto outputFile = inWorkingDirectory (outputName);

    Song song;
    if (options.inputPath.isEmpty())
    {
        song = makeSong (createDemoMidiFile());
    }
    else
    {
        const auto inputFile = inWorkingDirectory (options.inputPath);
        if (inputFile == outputFile)
            return report.fail (ExitCode::usage, "the output '" + outputName + "' would replace the input file");

        juce::String reason;
        if (! loadSong (inputFile, song, reason))
            return report.fail (ExitCode::failure, "cannot read '" + options.inputPath + "': " + reason);
        if (song.numNotes == 0)
            report.warn ("'" + options.inputPath + "' has no notes");
    }

    const auto cannotWrite = "cannot write '" + outputName + "': ";
    WavFileOutput output;
    juce::String reason;
    if (! output.open (outputFile, options.sampleRate, processor.getTotalNumOutputChannels(), options.format, reason))
        return report.fail (ExitCode::failure, cannotWrite + reason);

    ProgressDisplay progress (console.err, console.showProgress && ! options.quiet);
    RenderCallbacks callbacks;
    callbacks.write = [&] (const juce::AudioBuffer<float>& b, int start, int n) { return output.write (b, start, n); };
    callbacks.progress = [&] (const RenderProgress& p) { progress.update (p); };
    callbacks.shouldStop = console.shouldStop;

    const RenderSettings settings { options.sampleRate, options.blockSize, options.maxTailSeconds };
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto result = renderSong (processor, song, settings, callbacks);
    const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    progress.finish();

    if (result.stopped)
        return report.fail (ExitCode::failure, "interrupted; '" + outputName + "' was not written");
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
