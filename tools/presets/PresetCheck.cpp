// vorlin-preset-check: loads preset files into the engine as the preset
// library does, plays them through VorlinV2AudioProcessor::processBlock at
// 48 kHz with the safety limiter off, and prints what each sound does; with
// --verify it holds the set to the rules in check/Rules.h. It also answers
// the preset generator's questions about the engine (parameter set, file
// names, how a file loads).

#include "check/EngineFacts.h"
#include "check/Gallery.h"
#include "check/Rules.h"
#include "check/Takes.h"
#include "render/WavFileOutput.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <iostream>
#include <thread>

using namespace check;

namespace
{
juce::String fixed (double v, int places)
{
    if (std::isnan (v))
        return "-";
    return places > 0 ? juce::String (v, places) : juce::String (juce::roundToInt (v));
}

juce::String presetsIn (const juce::String& category, const std::vector<Result>& results, std::function<bool (const Result&)> counts)
{
    int n = 0;
    for (const auto& r : results)
        if ((category.isEmpty() || r.preset.category == category) && counts (r))
            ++n;
    return juce::String (n);
}

void printResults (const std::vector<Result>& results, const SetFigures& set, bool detail)
{
    std::cout << "preset\tgen\tldC2\tldC4\tldC6\tpkNote\tpkChord\tctC2\tctC4\tctC6\tpinC6\tdc\tbal\twidth\tnoise\tmove"
                 "\tdec40\tsus\tcentroid\tclicks\tnearest\tdist\tfails\tfile\n";
    for (const auto& r : results)
    {
        const auto& f = r.figures;
        double peak = -200.0, dc = -200.0;
        int clicks = 0;
        for (const auto& n : f.notes)
        {
            peak = std::max (peak, n.peakDb);
            dc = std::max (dc, n.dcDb);
            clicks += n.clicks;
        }
        juce::StringArray fails;
        for (const auto& failure : r.failures)
            fails.addIfNotAlreadyThere (ruleName (failure.rule));
        juce::StringArray row { r.preset.title(), r.preset.generation };
        for (const auto& n : f.notes)
            row.add (fixed (n.loudness, 1));
        row.add (fixed (peak, 1));
        row.add (fixed (20.0 * std::log10 (std::max (f.chordPeak, 1.0e-10)), 1));
        for (size_t n = 0; n < 3; ++n)
            row.add (f.dry[n].lowPartial.db > -200.0 ? fixed (centsBetween (f.dry[n].lowPartial.frequency, noteFrequency (noteNumbers[n])), 0) : "-");
        row.addArray ({ fixed (f.dry[2].pinnedDb, 0), fixed (dc, 0), fixed (f.balanceDb(), 1), fixed (f.widthDb(), 0),
                        fixed (f.noiseShare, 2), fixed (f.movement, 1), std::isnan (f.decay40) ? ">8" : fixed (f.decay40, 2),
                        fixed (f.sustainDb, 1), fixed (f.centroid, 0), juce::String (clicks),
                        r.nearest >= 0 ? results[(size_t) r.nearest].preset.title() : "-", fixed (r.nearestDistance, 1),
                        fails.joinIntoString (","), r.preset.file.getFileName() });
        std::cout << row.joinIntoString ("\t") << "\n";

        if (detail)
        {
            std::cout << "  partials of C4 (ratio dB):";
            for (const auto& p : f.partials)
                std::cout << "  " << juce::String (p.frequency / noteFrequency (noteNumbers[(size_t) c4]), 3) << " " << juce::String (p.db, 1);
            std::cout << "\n  file: " << r.preset.problems << "\n";
            for (const auto& failure : r.failures)
                std::cout << "  " << ruleName (failure.rule) << ": " << failure.text << "\n";
        }
    }

    // Presets per category that break each kind of rule.
    std::cout << "\ncategory\tpresets\tpass\teven\tlevel\tpitch\tpinned\tchord\tdc\tstereo\ttwin\tname\n";
    juce::StringArray categories;
    for (const auto& r : results)
        categories.addIfNotAlreadyThere (r.preset.category);
    categories.add ({}); // the whole set
    for (const auto& category : categories)
    {
        juce::StringArray row { category.isEmpty() ? juce::String ("all") : category,
                                presetsIn (category, results, [] (const Result&) { return true; }),
                                presetsIn (category, results, [] (const Result& r) { return r.failures.empty(); }) };
        for (auto rule : { Rule::evenness, Rule::level, Rule::pitch, Rule::pinned, Rule::chord, Rule::dc, Rule::stereo, Rule::twin, Rule::character })
            row.add (presetsIn (category, results, [rule] (const Result& r) { return r.fails (rule); }));
        std::cout << row.joinIntoString ("\t") << "\n";
    }

    std::cout << "\nset median C4 loudness\t" << fixed (set.medianC4, 1) << "\nset balance (left over right)\t" << fixed (set.balanceDb, 2)
              << " dB\n\nclosest pairs (timbre and envelope distance, dB)\n";
    for (size_t i = 0; i < set.pairs.size() && i < 10; ++i)
    {
        const auto& p = set.pairs[i];
        std::cout << fixed (p.distance, 1) << "\t" << results[(size_t) p.a].preset.title() << "\t" << results[(size_t) p.b].preset.title() << "\n";
    }
}

// Each take goes through a temporary file beside its destination, so an
// earlier take of the same name survives a failed write. Returns what failed.
juce::String writeWav (const juce::File& folder, const PresetFile& preset, const Takes& takes)
{
    juce::String problems;
    std::vector<std::pair<juce::String, const Take*>> named;
    for (size_t n = 0; n < 3; ++n)
        named.push_back ({ noteNames[n], &takes.notes[n] });
    named.push_back ({ "chord", &takes.chord });
    for (const auto& [name, take] : named)
    {
        const auto file = folder.getChildFile (preset.file.getFileNameWithoutExtension() + "-" + name + ".wav");
        WavFileOutput output;
        juce::String error;
        const auto& audio = take->audio;
        if (output.open (file, sampleRate, audio.getNumChannels(), SampleFormat::float32, error))
        {
            if (output.write (audio, 0, audio.getNumSamples()))
                output.commit (error);
            else
                error = output.writeError();
        }
        if (error.isNotEmpty())
            problems << file.getFileName() << ": " << error << "\n";
    }
    return problems;
}

void printUsage()
{
    std::cout << "Usage: vorlin-preset-check [options] FILE_OR_FOLDER...\n\n"
                 "Plays each preset file (a folder: every .xml in it) through the engine at 48 kHz\n"
                 "with the safety limiter off, velocity 100, every take from a silent engine:\n"
                 "C2, C4 and C6 held 1.5 s as heard, a chord C3 G3 E4 B4, and the three notes\n"
                 "again without the echo (C4 held 8 s). Notes that sound different at each hearing\n"
                 "(noise, a running vibrato) are heard six times; their levels and spectra are the\n"
                 "mean. Prints one tab-separated line per preset,\n"
                 "a count per category of the presets that break each rule, and the closest pairs.\n\n"
                 "Columns: ldC2..ldC6 = K-weighted loudness of the loudest 400 ms (LUFS-like);\n"
                 "pkNote, pkChord = peaks in dBFS; ctC2..ctC6 = cents from the note to the strongest\n"
                 "partial below 1.45 times it; pinC6 = the partial at the resonators' limit (0.16 of\n"
                 "the sample rate) at C6, dB under the loudest; dc = largest channel mean while\n"
                 "held, dBFS; bal = left over right, dB; width = side under mid, dB; noise = share\n"
                 "of the held C4 that is not steady partials; move = spread of its third-octave\n"
                 "levels from 2 to 8 s, dB; dec40 = note-on to 40 dB under the peak; sus = level\n"
                 "at 1.2 to 1.5 s under the peak; nearest, dist = the closest other preset by\n"
                 "timbre (third-octave spectra of the three notes) and envelope, dB RMS;\n"
                 "fails = the rules broken (even, level, pitch, pinned, chord, dc, stereo, twin,\n"
                 "name, peak, finite, file).\n\n"
                 "Options:\n"
                 "  --character FILE  what each name promises (tools/presets/character.json)\n"
                 "  --verify          exit 1 unless every preset keeps every rule\n"
                 "  --detail          partials of C4, file contents and each failure per preset\n"
                 "  --gallery DIR     spectrogram pictures and DIR/index.html with the figures\n"
                 "  --wav DIR         the takes as DIR/<file name>-<take>.wav (32-bit float)\n"
                 "  --jobs N          presets rendered at once (default: number of cores)\n\n"
                 "Questions from the preset generator (answers on stdout):\n"
                 "  --parameters          the parameter set as JSON\n"
                 "  --file-names          the resource file name of each \"Category/Name\" on stdin (a\n"
                 "                        former name gives the file of the preset's present name)\n"
                 "  --loaded-values FILE...  the parameter values each file loads as, JSON\n"
                 "  -h, --help            this text\n";
}

struct Options
{
    juce::Array<juce::File> files;
    juce::File wavFolder, galleryFolder, characterFile;
    bool detail = false, verify = false;
    int jobs = (int) std::max (1u, std::thread::hardware_concurrency());
    enum class Question { none, parameters, fileNames, loadedValues } question = Question::none;
};

// 0 to go on, otherwise the exit code.
int parse (int argc, char* argv[], Options& o)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        const bool hasValue = i + 1 < argc;
        const auto value = [&] { return juce::String (juce::CharPointer_UTF8 (argv[++i])); };
        if (arg == "-h" || arg == "--help")
        {
            printUsage();
            return -1;
        }
        if (arg == "--wav" && hasValue)
            o.wavFolder = cwd.getChildFile (value());
        else if (arg == "--gallery" && hasValue)
            o.galleryFolder = cwd.getChildFile (value());
        else if (arg == "--character" && hasValue)
            o.characterFile = cwd.getChildFile (value());
        else if (arg == "--jobs" && hasValue)
            o.jobs = juce::jlimit (1, 16, value().getIntValue());
        else if (arg == "--detail")
            o.detail = true;
        else if (arg == "--verify")
            o.verify = true;
        else if (arg == "--parameters")
            o.question = Options::Question::parameters;
        else if (arg == "--file-names")
            o.question = Options::Question::fileNames;
        else if (arg == "--loaded-values")
            o.question = Options::Question::loadedValues;
        else if (arg.startsWith ("-"))
        {
            std::cerr << "vorlin-preset-check: unknown option " << arg << " (see --help)\n";
            return 2;
        }
        else
        {
            const auto path = cwd.getChildFile (arg);
            if (path.isDirectory())
            {
                auto found = path.findChildFiles (juce::File::findFiles, false, "*.xml");
                found.sort();
                o.files.addArray (found);
            }
            else if (path.existsAsFile())
                o.files.add (path);
            else
            {
                std::cerr << "vorlin-preset-check: no such file or folder: " << arg << "\n";
                return 1;
            }
        }
    }
    return 0;
}

int answer (const Options& o)
{
    if (o.question == Options::Question::fileNames)
    {
        juce::StringArray names;
        for (std::string line; std::getline (std::cin, line);)
            if (! line.empty())
                names.add (juce::String (juce::CharPointer_UTF8 (line.c_str())));
        std::cout << factoryFileNames (names);
        return 0;
    }
    VorlinV2AudioProcessor engine;
    if (o.question == Options::Question::parameters)
        std::cout << parameterSetJson (engine);
    else
        std::cout << loadedValuesJson (engine, o.files);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // The parameter state runs a timer, which needs the message system.
    juce::ScopedJuceInitialiser_GUI juceSystem;

    Options options;
    if (const int code = parse (argc, argv, options); code != 0)
        return code < 0 ? 0 : code;
    if (options.question != Options::Question::none)
        return answer (options);
    if (options.files.isEmpty())
    {
        printUsage();
        return 2;
    }

    Characters characters;
    if (options.characterFile != juce::File())
    {
        juce::String error;
        characters = readCharacters (options.characterFile, error);
        if (error.isNotEmpty())
        {
            std::cerr << "vorlin-preset-check: " << error << "\n";
            return 2;
        }
    }
    for (const auto& folder : { options.wavFolder, options.galleryFolder })
        if (folder != juce::File() && ! folder.createDirectory())
        {
            std::cerr << "vorlin-preset-check: cannot create " << folder.getFullPathName() << "\n";
            return 1;
        }

    // A fresh engine per preset: a voice keeps its vibrato phase from note
    // to note, and which voice a note takes depends on what played before.
    const int jobs = std::min (options.jobs, options.files.size());
    std::vector<Result> results ((size_t) options.files.size());
    std::vector<juce::String> writeProblems ((size_t) options.files.size());
    std::atomic<int> next { 0 };
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j)
        workers.emplace_back ([&]
        {
            for (int i = next++; i < options.files.size(); i = next++)
            {
                VorlinV2AudioProcessor engine;
                engine.setRateAndBufferSizeDetails (sampleRate, 256);
                engine.setNonRealtime (true);
                engine.prepareToPlay (sampleRate, 256);

                auto& r = results[(size_t) i];
                r.preset = loadPresetFile (engine, options.files[i]);
                if (auto found = characters.find (r.preset.title()); found != characters.end())
                    r.character = found->second;
                if (! r.preset.loaded)
                    continue;
                const auto takes = renderTakes (engine);
                r.figures = measure (takes);
                std::vector<std::array<Take, 3>> moreHearings { renderHeardNotes (engine) };
                if (sameAudio (moreHearings[0][(size_t) c4].audio, takes.notes[(size_t) c4].audio))
                    moreHearings.clear();
                else
                    while ((int) moreHearings.size() + 1 < hearingsOfUnsteadySounds)
                        moreHearings.push_back (renderHeardNotes (engine));
                averageHearings (r.figures, moreHearings);
                if (options.wavFolder != juce::File())
                    writeProblems[(size_t) i] << writeWav (options.wavFolder, r.preset, takes);
                if (options.galleryFolder != juce::File()
                    && ! writePng (spectrogramSheet (r.preset, takes.notes, r.figures), options.galleryFolder.getChildFile (galleryImageName (r.preset))))
                    writeProblems[(size_t) i] << galleryImageName (r.preset) << ": not written\n";
            }
        });
    for (auto& w : workers)
        w.join();

    const auto set = judge (results);
    printResults (results, set, options.detail);

    bool written = true;
    for (const auto& problem : writeProblems)
        if (problem.isNotEmpty())
        {
            std::cerr << "vorlin-preset-check: cannot write " << problem;
            written = false;
        }
    if (options.galleryFolder != juce::File() && ! writeGalleryIndex (options.galleryFolder, results, set))
    {
        std::cerr << "vorlin-preset-check: cannot write the gallery's index.html\n";
        written = false;
    }
    if (! written)
        return 1;

    bool allFinite = true;
    for (const auto& r : results)
        allFinite = allFinite && r.preset.loaded && r.figures.finite();
    if (! options.verify)
        return allFinite ? 0 : 1;

    int failed = 0;
    for (const auto& r : results)
    {
        if (r.failures.empty())
            continue;
        ++failed;
        for (const auto& failure : r.failures)
            std::cout << "FAIL " << r.preset.title() << ": " << failure.text << "\n";
    }
    for (const auto& failure : set.failures)
        std::cout << "FAIL the set: " << failure << "\n";
    std::cout << (results.size() - (size_t) failed) << " passed, " << failed << " failed" << (set.failures.isEmpty() ? "" : ", the set fails") << "\n";
    return failed == 0 && set.failures.isEmpty() ? 0 : 1;
}
