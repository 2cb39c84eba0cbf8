#include "fit/FitCommand.h"

#include "engine/PluginProcessor.h"
#include "fit/FitMeasures.h"
#include "fit/NoteName.h"
#include "fit/NoteRender.h"
#include "fit/PresetFit.h"
#include "presets/UserFile.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace
{
int exitFor (Fit::Recording::Problem problem)
{
    using P = Fit::Recording::Problem;
    switch (problem)
    {
        case P::none: return FitExit::ok;
        case P::unreadable: return FitExit::unreadable;
        case P::notAudio: return FitExit::notAudio;
        case P::silent: return FitExit::silent;
        case P::tooShort: return FitExit::tooShort;
        case P::tooLong: return FitExit::tooLong;
    }
    return FitExit::unreadable;
}

std::string fixed (double v, int decimals)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision (decimals) << v;
    return s.str();
}

std::string column (const std::string& text, int width)
{
    return text.size() >= (size_t) width ? text + " " : std::string ((size_t) width - text.size(), ' ') + text;
}

void printReport (std::ostream& out, const Fit::FitResult& fit, const Fit::Measures& m)
{
    out << "note " << Fit::noteName (fit.note) << " (" << fit.note << ")" << (fit.noteEstimated ? ", estimated" : "")
        << "; " << fit.modes.size() << " resonators from " << fit.modesFound << " partials\n";
    out << column ("bank", 5) << column ("res", 4) << column ("measured Hz", 13) << column ("fitted Hz", 12)
        << column ("cents", 8) << column ("T60 meas s", 12) << column ("T60 fit s", 11) << column ("level dB", 10) << "\n";
    for (const auto& mode : fit.modes)
    {
        const double cents = 1200.0 * std::log2 (mode.setting.achieved.frequency / mode.measured.frequency);
        const double fittedT60 = mode.setting.achieved.decayRate > 0.0 ? 6.907755278982137 / mode.setting.achieved.decayRate : 1.0e9;
        out << column (std::to_string (mode.bank + 1), 5) << column (std::to_string (mode.resonator + 1), 4)
            << column (fixed (mode.measured.frequency, 2), 13) << column (fixed (mode.setting.achieved.frequency, 2), 12)
            << column (fixed (cents, 2), 8) << column (fixed (std::min (mode.measured.t60(), 999.0), 3), 12)
            << column (fixed (std::min (fittedT60, 999.0), 3), 11) << column (fixed (mode.levelDb, 1), 10) << "\n";
    }
    out << "mode error: " << m.matched << " of " << m.peaks.size() << " peaks matched within "
        << (int) Fit::matchCents << " cents, median " << fixed (m.medianCents, 2) << " cents\n";
    for (const auto& p : m.peaks)
        out << "  peak " << fixed (p.recordingHz, 2) << " Hz: "
            << (p.renderHz > 0.0 ? "render " + fixed (p.renderHz, 2) + " Hz, " + fixed (p.cents, 2) + " cents" : std::string ("no match"))
            << "\n";
    if (m.strongAboveCeiling)
        out << "note: the recording has strong partials above the resonators' ceiling, which the fit leaves out\n";
    out << "decay error: T30 recording " << fixed (m.recordingT30, 3) << " s, render " << fixed (m.renderT30, 3)
        << " s, ratio " << fixed (m.decayRatio, 3) << "\n";
    out << "band distance: " << fixed (m.bandDistanceDb, 2) << " dB\n";
}
} // namespace

juce::String fitHelpText()
{
    return "Usage: vorlin-fit RECORDING -o NAME.xml [options]\n"
           "Fits the resonator banks to a recording of a struck, plucked or bowed sound\n"
           "and writes the result as a preset.\n\n"
           "  -o, --output NAME.xml  the preset file to write (replaced whole, or not at all)\n"
           "  --note C4|60           the note played in the recording (estimated otherwise)\n"
           "  --name TEXT            a name kept in the preset\n"
           "  --report               print the chosen partials and how close the fit comes\n"
           "  --max-length S         longest recording to take, in seconds (60)\n"
           "  --rate HZ              sample rate the sound is fitted for (48000)\n"
           "  -h, --help             this text\n\n"
           "Exit status: 0 written, 1 cannot write, 2 usage, 3 unreadable, 4 not audio,\n"
           "5 empty or silent, 6 shorter than 50 ms, 7 too long, 8 nothing to fit.\n";
}

juce::String parseFitCommandLine (const juce::StringArray& args, FitCommandOptions& o)
{
    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String value;
        const bool hasInline = arg.startsWith ("--") && arg.contains ("=");
        if (hasInline)
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);
        }
        const auto next = [&] (juce::String& into) -> bool {
            if (hasInline)
            {
                into = value;
                return into.isNotEmpty();
            }
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };

        if (arg == "-h" || arg == "--help")
            o.showHelp = true;
        else if (arg == "--report")
            o.report = true;
        else if (arg == "-o" || arg == "--output")
        {
            if (! next (o.outputPath) || o.outputPath.isEmpty())
                return arg + " needs a file name";
        }
        else if (arg == "--note")
        {
            juce::String text;
            if (! next (text))
                return "--note needs a note, such as C4 or 60";
            const auto note = Fit::parseNote (text.toStdString());
            if (! note)
                return "--note: '" + text + "' is not a note from 0 to 127 (C4 or 60)";
            o.note = *note;
        }
        else if (arg == "--name")
        {
            if (! next (o.name))
                return "--name needs a text";
        }
        else if (arg == "--max-length" || arg == "--rate")
        {
            juce::String text;
            if (! next (text))
                return arg + " needs a number";
            const double v = text.getDoubleValue();
            if (! text.containsOnly ("0123456789.") || ! (v > 0.0))
                return arg + ": '" + text + "' is not a positive number";
            if (arg == "--rate")
            {
                if (v < 22050.0 || v > 192000.0)
                    return "--rate: use a sample rate from 22050 to 192000";
                o.engineRate = v;
            }
            else
                o.maxLengthSeconds = v;
        }
        else if (arg.startsWith ("-") && arg != "-")
            return "unknown option '" + arg + "'";
        else if (o.recordingPath.isEmpty())
            o.recordingPath = arg;
        else
            return "one recording at a time ('" + arg + "' is a second)";
    }
    if (o.showHelp)
        return {};
    if (o.recordingPath.isEmpty())
        return "no recording given";
    if (o.outputPath.isEmpty())
        return "no output given (-o NAME.xml)";
    return {};
}

int runFitCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool progressToTerminal)
{
    const auto fail = [&] (int code, const juce::String& message) {
        err << "vorlin-fit: " << message << std::endl;
        return code;
    };

    FitCommandOptions options;
    const auto problem = parseFitCommandLine (args, options);
    if (problem.isNotEmpty())
        return fail (FitExit::usage, problem + " (see --help)");
    if (options.showHelp)
    {
        out << fitHelpText();
        return FitExit::ok;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto input = cwd.getChildFile (options.recordingPath);
    const auto output = cwd.getChildFile (options.outputPath);
    if (output.isDirectory())
        return fail (FitExit::usage, "-o " + options.outputPath + ": is a folder");

    const auto recording = Fit::readRecording (input.getFullPathName().toStdString(), options.maxLengthSeconds);
    if (! recording.ok())
    {
        auto message = options.recordingPath + ": " + Fit::describe (recording.problem);
        if (recording.problem == Fit::Recording::Problem::tooLong)
            message << " (over " << juce::String (options.maxLengthSeconds, 1) << " s; --max-length raises the limit)";
        if (! recording.detail.empty())
            message << " (" << juce::String (recording.detail) << ")";
        return fail (exitFor (recording.problem), message);
    }
    if (recording.clipped)
        err << "vorlin-fit: warning: " << options.recordingPath
            << " is clipped; the loudest partials' levels may come out low" << std::endl;

    const auto engine = std::make_unique<VorlinV2AudioProcessor>();
    Fit::FitOptions fitOptions;
    fitOptions.note = options.note;
    fitOptions.engineRate = options.engineRate;
    // A progress line for long files, where the wait is noticeable.
    const double seconds = (double) recording.samples.size() / recording.sampleRate;
    int lastShown = -1;
    if (seconds > 10.0)
        fitOptions.progress = [&] (double fraction) {
            const int percent = (int) std::lround (fraction * 100.0);
            if (percent == lastShown)
                return;
            lastShown = percent;
            err << (progressToTerminal ? "\r" : "") << "vorlin-fit: fitting " << percent << "%" << (progressToTerminal ? "" : "\n")
                << std::flush;
        };
    const auto fit = Fit::fitRecording (recording, fitOptions, *engine);
    if (lastShown >= 0 && progressToTerminal)
        err << std::endl;
    if (! fit.ok)
        return fail (FitExit::noFit, options.recordingPath + ": " + juce::String (fit.error));

    auto state = Fit::fittedState (*engine, fit);
    state.setProperty ("vorlinFitSource", input.getFileName(), nullptr);
    if (options.name.isNotEmpty())
        state.setProperty ("vorlinFitName", options.name, nullptr);
    const auto text = Fit::presetText (state);
    const auto bytes = text.toStdString();
    if (bytes.empty() || ! UserFile::replace (output, bytes.data(), bytes.size()))
        return fail (FitExit::writeFailed, "cannot write " + options.outputPath);

    if (options.report)
    {
        Fit::NoteRequest request;
        request.note = fit.note;
        request.holdSeconds = Fit::comparisonSeconds (recording, fit);
        request.lengthSeconds = request.holdSeconds + 0.05;
        request.sampleRate = options.engineRate;
        const auto render = Fit::renderNote (*engine, state, request);
        printReport (out, fit, Fit::measure (recording.samples, recording.sampleRate, render, options.engineRate, options.engineRate));
    }
    out << options.outputPath << ": written" << std::endl;
    return FitExit::ok;
}
