// vorlin-preset-check: loads preset files straight into the engine, plays a
// short phrase through VorlinV2AudioProcessor::processBlock at 48 kHz with the
// safety limiter switched off, and prints per preset what the sound does:
// peaks, loudness, the tuning of a held C4, decay times and brightness.
//
//   vorlin-preset-check [--wav DIR] [--detail] [--jobs N] FILE_OR_FOLDER...

#include "engine/PluginProcessor.h"
#include "presets/PlainXml.h"
#include "presets/PresetManager.h"
#include "presets/UserFile.h"
#include "render/WavFileOutput.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <iostream>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr double noteC4 = 261.6255653005986;
constexpr double holdSeconds = 1.5;
constexpr double maxTailSeconds = 4.0;
constexpr float limiterCeiling = 0.94f;
constexpr int velocityByte = 100;
const double notANumber = std::numeric_limits<double>::quiet_NaN();

//==============================================================================
// The phrase: three single notes across the keyboard and a four-note chord,
// each played from a silent engine.
struct Segment
{
    const char* name;
    std::vector<int> notes;
};

const std::vector<Segment>& phrase()
{
    static const std::vector<Segment> segments {
        { "C2", { 36 } },
        { "C4", { 60 } },
        { "C6", { 84 } },
        { "chord", { 48, 55, 64, 71 } },
    };
    return segments;
}

constexpr int segmentC4 = 1;
constexpr int segmentChord = 3;

//==============================================================================
// Preset files.

struct PresetFile
{
    juce::File file;
    juce::String category, name, generation, problems;
    juce::ValueTree state;
};

PresetFile readPresetFile (const juce::File& file, const juce::AudioProcessorValueTreeState& apvts)
{
    PresetFile preset;
    preset.file = file;
    const auto stem = file.getFileNameWithoutExtension();
    preset.category = stem.upToFirstOccurrenceOf ("__", false, false);
    preset.name = stem.fromFirstOccurrenceOf ("__", false, false);
    if (preset.name.isEmpty())
        std::swap (preset.category, preset.name);

    juce::String whyNot;
    const auto bytes = UserFile::read (file, UserFile::maxReadSize, &whyNot);
    if (! bytes)
    {
        preset.problems = "cannot read it: " + whyNot;
        return preset;
    }
    const auto xml = parseXml (bytes->getData(), bytes->getSize());
    if (xml == nullptr)
    {
        preset.problems = "unreadable XML";
        return preset;
    }

    preset.state = juce::ValueTree::fromXml (*xml);
    const bool routeVersion = preset.state.hasProperty ("vorlinFilterRouteVersion");
    const bool labVersion = preset.state.hasProperty ("vorlinPresetLabVersion");
    preset.generation = labVersion ? "newer" : (routeVersion ? "trans" : "older");

    // What the file holds, checked against the parameter set.
    int unknown = 0, withoutValue = 0, outOfRange = 0;
    juce::StringArray seen;
    for (const auto& child : preset.state)
    {
        const auto id = child.getProperty ("id").toString();
        seen.add (id);
        auto* parameter = apvts.getParameter (id);
        if (parameter == nullptr)
        {
            ++unknown;
            continue;
        }
        if (! child.hasProperty ("value"))
        {
            ++withoutValue;
            continue;
        }
        const auto value = (float) (double) child.getProperty ("value");
        const auto& range = parameter->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            if (! id.matchesWildcard ("b?_sharedFilter", false) || preset.generation != "older")
                ++outOfRange;
    }
    int missing = 0;
    for (auto* p : apvts.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (! seen.contains (withId->paramID))
                ++missing;

    juce::StringArray notes;
    notes.add ("params=" + juce::String (preset.state.getNumChildren()));
    if (withoutValue > 0)
        notes.add ("novalue=" + juce::String (withoutValue));
    if (unknown > 0)
        notes.add ("retired=" + juce::String (unknown));
    if (missing > 0)
        notes.add ("missing=" + juce::String (missing));
    if (outOfRange > 0)
        notes.add ("OUT-OF-RANGE=" + juce::String (outOfRange));
    preset.problems = notes.joinIntoString (",");

    PresetManager::migrateFilterRoutes (preset.state);
    return preset;
}

//==============================================================================
// Rendering.

struct Take
{
    juce::AudioBuffer<float> audio;
    int releaseSample = 0;
};

bool anyVoiceSounding (const VorlinV2AudioProcessor& processor)
{
    for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
        if (processor.getVoice (v).isSounding())
            return true;
    return false;
}

void silenceVoices (VorlinV2AudioProcessor& processor)
{
    // The engine's own preset-load fade ends every voice within ~20 ms.
    processor.notifyPresetLoaded();
    juce::AudioBuffer<float> scratch (2, blockSize);
    juce::MidiBuffer none;
    for (int i = 0; i < 8 && anyVoiceSounding (processor); ++i)
        processor.processBlock (scratch, none);
}

Take renderSegment (VorlinV2AudioProcessor& processor, const Segment& segment)
{
    silenceVoices (processor);
    processor.prepareToPlay (sampleRate, blockSize);

    const int release = (int) std::lround (holdSeconds * sampleRate);
    const int maxLength = release + (int) std::lround (maxTailSeconds * sampleRate);
    const auto delayMix = processor.apvts.getRawParameterValue ("delayMix")->load();
    const auto delayTime = processor.apvts.getRawParameterValue ("delayTime")->load();
    const int quietNeeded = (int) ((0.1 + (delayMix > 0.0f ? delayTime / 1000.0 : 0.0)) * sampleRate);

    Take take;
    take.releaseSample = release;
    take.audio.setSize (2, maxLength + blockSize);
    take.audio.clear();

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0, quietRun = 0;
    while (position < maxLength)
    {
        midi.clear();
        for (int note : segment.notes)
        {
            if (position == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocityByte), 0);
            if (release >= position && release < position + blockSize)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), release - position);
        }
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            take.audio.copyFrom (ch, position, block, ch, 0, blockSize);
        position += blockSize;

        if (position > release)
        {
            const float peak = std::max (block.getMagnitude (0, 0, blockSize), block.getMagnitude (1, 0, blockSize));
            quietRun = (peak < 3.2e-5f && ! anyVoiceSounding (processor)) ? quietRun + blockSize : 0;
            if (quietRun >= quietNeeded)
                break;
        }
    }
    take.audio.setSize (2, position, true);
    return take;
}

//==============================================================================
// Analysis.

// In-place radix-2 FFT.
void fft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * juce::MathConstants<double>::pi / (double) len;
        const std::complex<double> step (std::cos (angle), std::sin (angle));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const auto u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Biquad in direct form I, double precision.
struct Biquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double process (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

double toDb (double power) { return 10.0 * std::log10 (std::max (power, 1.0e-20)); }

struct NoteFigures
{
    double peakDb = -200.0;
    double loudness = -200.0; // K-weighted, highest 400 ms window, LUFS-like
    double rmsDb = -200.0;    // over the sounding part
    double attack = notANumber, decay40 = notANumber, release40 = notANumber;
    bool release40Open = false;
    bool finite = true;
    int clicks = 0; // sudden bursts of high-frequency energy after the onset
};

constexpr int frameSize = 480; // 10 ms

std::vector<double> frameLevels (const juce::AudioBuffer<float>& audio)
{
    std::vector<double> levels;
    const int n = audio.getNumSamples();
    for (int start = 0; start + frameSize <= n; start += frameSize)
    {
        double sum = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* d = audio.getReadPointer (ch, start);
            for (int i = 0; i < frameSize; ++i)
                sum += (double) d[i] * d[i];
        }
        levels.push_back (toDb (sum / (2.0 * frameSize)));
    }
    return levels;
}

// Counts clicks: 2.5 ms frames whose energy above about 5 kHz jumps 15 dB
// over the median of the surrounding 100 ms and comes within 45 dB of the
// take's loudest full-band frame, later than 10 ms after the note-on.
int countClicks (const juce::AudioBuffer<float>& audio)
{
    const int n = audio.getNumSamples();
    const int frame = 120;
    const int numFrames = n / frame;
    if (numFrames < 8)
        return 0;

    // Second-order high-pass (RBJ, 5 kHz, Q 0.707) on the mono sum.
    const double w = 2.0 * juce::MathConstants<double>::pi * 5000.0 / sampleRate;
    const double alpha = std::sin (w) / (2.0 * 0.7071), cw = std::cos (w), a0 = 1.0 + alpha;
    Biquad hp { (1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0 };
    std::vector<double> high ((size_t) numFrames);
    double loudest = -200.0;
    const float* l = audio.getReadPointer (0);
    const float* r = audio.getReadPointer (1);
    for (int f = 0; f < numFrames; ++f)
    {
        double sumHigh = 0.0, sumAll = 0.0;
        for (int i = f * frame; i < (f + 1) * frame; ++i)
        {
            const double s = std::isfinite (l[i] + r[i]) ? 0.5 * ((double) l[i] + r[i]) : 0.0;
            const double y = hp.process (s);
            sumHigh += y * y;
            sumAll += s * s;
        }
        high[(size_t) f] = toDb (sumHigh / frame);
        loudest = std::max (loudest, toDb (sumAll / frame));
    }

    int clicks = 0;
    bool inClick = false;
    const int firstFrame = (int) (0.01 * sampleRate) / frame, half = 20;
    std::vector<double> around;
    for (int f = firstFrame; f < numFrames; ++f)
    {
        around.clear();
        for (int g = std::max (0, f - half); g < std::min (numFrames, f + half + 1); ++g)
            if (g != f)
                around.push_back (high[(size_t) g]);
        std::nth_element (around.begin(), around.begin() + (long) around.size() / 2, around.end());
        const double local = around[around.size() / 2];
        const bool jump = high[(size_t) f] > local + 15.0 && high[(size_t) f] > loudest - 45.0;
        if (jump && ! inClick)
            ++clicks;
        inClick = jump;
    }
    return clicks;
}

NoteFigures analyseNote (const Take& take)
{
    NoteFigures fig;
    const auto& audio = take.audio;
    const int n = audio.getNumSamples();

    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* d = audio.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            if (! std::isfinite (d[i]))
                fig.finite = false;
            else
                peak = std::max (peak, std::abs (d[i]));
        }
    }
    fig.peakDb = 20.0 * std::log10 (std::max (peak, 1.0e-10f));

    // K-weighting (the two filters of ITU-R BS.1770 at 48 kHz), then the
    // loudest 400 ms window in steps of 100 ms.
    std::vector<double> weighted ((size_t) n, 0.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
        const float* d = audio.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            const double y = highPass.process (shelf.process (std::isfinite (d[i]) ? d[i] : 0.0f));
            weighted[(size_t) i] += y * y;
        }
    }
    const int window = (int) (0.4 * sampleRate), hop = (int) (0.1 * sampleRate);
    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
        prefix[(size_t) i + 1] = prefix[(size_t) i] + weighted[(size_t) i];
    for (int start = 0; start + window <= n; start += hop)
        fig.loudness = std::max (fig.loudness, -0.691 + toDb ((prefix[(size_t) (start + window)] - prefix[(size_t) start]) / window));

    // Level course in 10 ms frames.
    const auto levels = frameLevels (audio);
    if (levels.empty())
        return fig;
    const auto maxIt = std::max_element (levels.begin(), levels.end());
    const double maxLevel = *maxIt;
    const int releaseFrame = take.releaseSample / frameSize;
    const double frameSeconds = frameSize / sampleRate;

    for (size_t f = 0; f < levels.size(); ++f)
        if (levels[f] >= maxLevel - 3.0)
        {
            fig.attack = (double) f * frameSeconds;
            break;
        }

    for (int f = (int) (maxIt - levels.begin()); f < releaseFrame && f < (int) levels.size(); ++f)
        if (levels[(size_t) f] < maxLevel - 40.0)
        {
            fig.decay40 = f * frameSeconds;
            break;
        }

    double atRelease = -200.0;
    for (int f = std::max (0, releaseFrame - 5); f < releaseFrame && f < (int) levels.size(); ++f)
        atRelease = std::max (atRelease, levels[(size_t) f]);
    if (atRelease > maxLevel - 40.0)
    {
        int last = -1;
        for (int f = releaseFrame; f < (int) levels.size(); ++f)
            if (levels[(size_t) f] >= atRelease - 40.0)
                last = f;
        fig.release40 = std::max (0, last + 1 - releaseFrame) * frameSeconds;
        fig.release40Open = last == (int) levels.size() - 1;
    }

    // RMS over the sounding part: frames within 40 dB of the loudest.
    double sum = 0.0;
    int count = 0;
    for (double level : levels)
        if (level > maxLevel - 40.0)
        {
            sum += std::pow (10.0, level / 10.0);
            ++count;
        }
    fig.rmsDb = count > 0 ? toDb (sum / count) : -200.0;
    fig.clicks = countClicks (audio);
    return fig;
}

struct Peak
{
    double frequency, db;
};

struct PitchFigures
{
    double cents = notANumber;
    int octave = 0;
    double centroid = notANumber;
    std::vector<Peak> partials; // strongest first
};

// Spectrum of the held C4 from 30 ms after the start until the key is
// released or the sound has fallen 30 dB (at least 0.2 s).
PitchFigures analysePitch (const Take& take)
{
    PitchFigures fig;
    const auto levels = frameLevels (take.audio);
    if (levels.empty())
        return fig;
    const double maxLevel = *std::max_element (levels.begin(), levels.end());
    const int start = (int) (0.03 * sampleRate);
    int end = take.releaseSample;
    const int peakFrame = (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    for (int f = peakFrame; f < (int) levels.size() && f * frameSize < end; ++f)
        if (levels[(size_t) f] < maxLevel - 30.0)
        {
            end = std::max (start + (int) (0.2 * sampleRate), f * frameSize);
            break;
        }
    end = std::min (end, take.audio.getNumSamples());
    const int length = end - start;
    if (length < 1024)
        return fig;

    size_t size = 1;
    while (size < (size_t) length * 4 && size < (size_t) 1 << 18)
        size <<= 1;
    std::vector<std::complex<double>> x (size);
    const float* l = take.audio.getReadPointer (0);
    const float* r = take.audio.getReadPointer (1);
    for (int i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (length - 1));
        const double s = 0.5 * ((double) l[start + i] + r[start + i]);
        x[(size_t) i] = std::isfinite (s) ? w * s : 0.0;
    }
    fft (x);

    const double binHz = sampleRate / (double) size;
    const size_t half = size / 2;
    std::vector<double> mag (half);
    for (size_t k = 0; k < half; ++k)
        mag[k] = std::abs (x[k]);

    double weightedSum = 0.0, magSum = 0.0;
    for (size_t k = (size_t) (20.0 / binHz); k < half; ++k)
    {
        weightedSum += (double) k * binHz * mag[k];
        magSum += mag[k];
    }
    fig.centroid = magSum > 0.0 ? weightedSum / magSum : notANumber;

    auto interpolatedPeak = [&] (size_t k) -> Peak
    {
        const double a = 20.0 * std::log10 (mag[k - 1] + 1e-30), b = 20.0 * std::log10 (mag[k] + 1e-30),
                     c = 20.0 * std::log10 (mag[k + 1] + 1e-30);
        const double denom = a - 2.0 * b + c;
        const double offset = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
        return { ((double) k + offset) * binHz, b - 0.25 * (a - c) * offset };
    };

    // The fundamental: the strongest true peak within 60 cents of C4 or of
    // one of the octaves around it.
    double best = -1.0e9;
    for (int octave = -2; octave <= 2; ++octave)
    {
        const double centre = noteC4 * std::pow (2.0, octave);
        const auto lo = (size_t) (centre * std::pow (2.0, -60.0 / 1200.0) / binHz);
        const auto hi = (size_t) (centre * std::pow (2.0, 60.0 / 1200.0) / binHz);
        if (lo < 2 || hi + 2 >= half)
            continue;
        size_t k = lo;
        for (size_t i = lo; i <= hi; ++i)
            if (mag[i] > mag[k])
                k = i;
        if (k == lo || k == hi || mag[k] < mag[k - 1] || mag[k] < mag[k + 1])
            continue;
        const auto p = interpolatedPeak (k);
        // Prefer the note's own octave unless another is 12 dB stronger.
        const double score = p.db + (octave == 0 ? 12.0 : 0.0);
        if (score > best)
        {
            best = score;
            fig.octave = octave;
            fig.cents = 1200.0 * std::log2 (p.frequency / centre);
        }
    }

    // Strongest spectral peaks, for --detail.
    std::vector<Peak> peaks;
    for (size_t k = 2; k + 2 < half && (double) k * binHz < 16000.0; ++k)
        if (mag[k] > mag[k - 1] && mag[k] >= mag[k + 1] && (double) k * binHz > 30.0)
            peaks.push_back (interpolatedPeak (k));
    std::sort (peaks.begin(), peaks.end(), [] (const Peak& a, const Peak& b) { return a.db > b.db; });
    // Keep distinct partials: drop side peaks within 3 % of a stronger one.
    for (const auto& p : peaks)
    {
        bool near = false;
        for (const auto& q : fig.partials)
            near = near || std::abs (p.frequency / q.frequency - 1.0) < 0.03;
        if (! near)
            fig.partials.push_back (p);
        if (fig.partials.size() >= 10)
            break;
    }
    if (! fig.partials.empty())
    {
        const double top = fig.partials.front().db;
        for (auto& p : fig.partials)
            p.db -= top;
    }
    return fig;
}

//==============================================================================

struct Result
{
    PresetFile preset;
    std::array<NoteFigures, 4> notes;
    PitchFigures pitch;
    double singlePeakDb = -200.0, loudness = -200.0;
    bool finite = true;
    juce::String wavProblems;
};

// Each take goes through a temporary file beside its destination, so an
// earlier take of the same name survives a failed write. Returns what failed.
juce::String writeWav (const juce::File& folder, const PresetFile& preset, const std::vector<Take>& takes)
{
    juce::String problems;
    for (size_t s = 0; s < takes.size(); ++s)
    {
        const auto file = folder.getChildFile (preset.file.getFileNameWithoutExtension() + "-" + phrase()[s].name + ".wav");
        WavFileOutput output;
        juce::String error;
        const auto& audio = takes[s].audio;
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

Result checkPreset (VorlinV2AudioProcessor& processor, const juce::File& file, const juce::File& wavFolder)
{
    Result result;
    result.preset = readPresetFile (file, processor.apvts);
    if (! result.preset.state.isValid())
    {
        result.finite = false;
        return result;
    }

    processor.apvts.replaceState (result.preset.state.createCopy());
    processor.notifyPresetLoaded();
    // Measure what the limiter would have to do, not what it did.
    if (auto* limiter = processor.apvts.getParameter ("limiterEnabled"))
        limiter->setValueNotifyingHost (0.0f);

    std::vector<Take> takes;
    for (const auto& segment : phrase())
        takes.push_back (renderSegment (processor, segment));

    double loudPower = 0.0;
    for (size_t s = 0; s < takes.size(); ++s)
    {
        result.notes[s] = analyseNote (takes[s]);
        result.finite = result.finite && result.notes[s].finite;
        if ((int) s != segmentChord)
        {
            result.singlePeakDb = std::max (result.singlePeakDb, result.notes[s].peakDb);
            loudPower += std::pow (10.0, result.notes[s].loudness / 10.0) / 3.0;
        }
    }
    result.loudness = toDb (loudPower);

    // Tuning and brightness come from a dry C4: an echo combs the spectrum
    // and pulls a decaying partial's peak by a few cents.
    if (auto* mix = processor.apvts.getParameter ("delayMix"))
        mix->setValueNotifyingHost (0.0f);
    result.pitch = analysePitch (renderSegment (processor, phrase()[(size_t) segmentC4]));

    if (wavFolder != juce::File())
        result.wavProblems = writeWav (wavFolder, result.preset, takes);
    return result;
}

//==============================================================================
// Output.

juce::String fixed (double v, int places)
{
    if (std::isnan (v))
        return "-";
    return juce::String (v, places);
}

double median (std::vector<double> v)
{
    if (v.empty())
        return notANumber;
    std::sort (v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

void printResults (const std::vector<Result>& results, bool detail)
{
    const double ceilingDb = 20.0 * std::log10 (limiterCeiling);
    std::cout << "preset\tgen\tpeak\tpkC2\tpkC4\tpkC6\tpkChord\tloud\tldC2\tldC4\tldC6\trmsC4\tcents\toct"
                 "\tattack\tdec40\trel40\tcentroid\tclicks\tstatus\tfile\n";
    for (const auto& r : results)
    {
        const auto& c4 = r.notes[(size_t) segmentC4];
        juce::StringArray status;
        if (! r.finite)
            status.add ("NAN/INF");
        if (r.singlePeakDb > ceilingDb)
            status.add ("OVER");
        status.add (r.preset.problems);

        const juce::String release40 = std::isnan (c4.release40) ? juce::String ("-")
                                                                   : (c4.release40Open ? ">" : "") + fixed (c4.release40, 2);
        juce::StringArray row {
            r.preset.category + "/" + r.preset.name,
            r.preset.generation,
            fixed (r.singlePeakDb, 1),
            fixed (r.notes[0].peakDb, 1),
            fixed (r.notes[1].peakDb, 1),
            fixed (r.notes[2].peakDb, 1),
            fixed (r.notes[3].peakDb, 1),
            fixed (r.loudness, 1),
            fixed (r.notes[0].loudness, 1),
            fixed (r.notes[1].loudness, 1),
            fixed (r.notes[2].loudness, 1),
            fixed (c4.rmsDb, 1),
            fixed (r.pitch.cents, 1),
            juce::String (r.pitch.octave),
            fixed (c4.attack, 2),
            fixed (c4.decay40, 2),
            release40,
            fixed (r.pitch.centroid, 0),
            juce::String (r.notes[0].clicks + r.notes[1].clicks + r.notes[2].clicks),
            status.joinIntoString (" "),
            r.preset.file.getFileName(),
        };
        std::cout << row.joinIntoString ("\t") << "\n";

        if (detail)
        {
            std::cout << "  partials of C4 (Hz ratio dB):";
            for (const auto& p : r.pitch.partials)
                std::cout << "  " << juce::String (p.frequency, 1) << " " << juce::String (p.frequency / noteC4, 3)
                          << " " << juce::String (p.db, 1);
            std::cout << "\n";
        }
    }

    std::cout << "\ncategory\tpresets\tmedianLoud\tminLoud\tmaxLoud\tmedianPeak\tmaxPeak\n";
    juce::StringArray categories;
    for (const auto& r : results)
        categories.addIfNotAlreadyThere (r.preset.category);
    std::vector<double> all;
    for (const auto& category : categories)
    {
        std::vector<double> loud, peak;
        for (const auto& r : results)
            if (r.preset.category == category)
            {
                loud.push_back (r.loudness);
                peak.push_back (r.singlePeakDb);
                all.push_back (r.loudness);
            }
        std::cout << category << "\t" << loud.size() << "\t" << fixed (median (loud), 1) << "\t"
                  << fixed (*std::min_element (loud.begin(), loud.end()), 1) << "\t"
                  << fixed (*std::max_element (loud.begin(), loud.end()), 1) << "\t" << fixed (median (peak), 1) << "\t"
                  << fixed (*std::max_element (peak.begin(), peak.end()), 1) << "\n";
    }
    const double setMedian = median (all);
    int outside = 0;
    for (double l : all)
        if (std::abs (l - setMedian) > 3.0)
            ++outside;
    std::cout << "\nset median loudness\t" << fixed (setMedian, 1) << "\tpresets more than 3 dB from it\t" << outside << "\n";
}

void printUsage()
{
    std::cout << "Usage: vorlin-preset-check [options] FILE_OR_FOLDER...\n\n"
                 "Plays each preset file (a folder: every .xml in it) through the engine at 48 kHz\n"
                 "with the safety limiter off: C2, C4 and C6 held 1.5 s each, then a four-note\n"
                 "chord, every take from a silent engine. Prints one tab-separated line per\n"
                 "preset, then a summary per category and the set's median loudness.\n\n"
                 "Columns: peak = highest single-note peak (dBFS; the limiter starts at -0.5),\n"
                 "pkC2..pkChord per take, loud = mean K-weighted loudness of the single notes\n"
                 "(loudest 400 ms, LUFS-like), ldC2..ldC6 per note, rmsC4 over the sounding part,\n"
                 "cents = held C4 against 261.63 Hz at octave offset oct (measured dry, with the\n"
                 "delay's mix at 0, like the centroid), attack = time to 3 dB\n"
                 "below the peak, dec40 = time from the start to 40 dB below the peak while held,\n"
                 "rel40 = time after note-off to 40 dB below the level at note-off, centroid =\n"
                 "spectral centroid of the held C4 in Hz, clicks = sudden bursts of energy above\n"
                 "5 kHz (within 45 dB of the loudest moment) after the onset, summed over the\n"
                 "three single notes.\n\n"
                 "Options:\n"
                 "  --wav DIR    also write the takes to DIR/<file name>-<take>.wav (32-bit float)\n"
                 "  --detail     list the strongest spectral peaks of the held C4\n"
                 "  --verify     exit 1 unless every preset is finite, keeps single notes\n"
                 "               below the limiter ceiling and sits within 3 dB of the\n"
                 "               set's median loudness\n"
                 "  --jobs N     presets rendered at once (default: number of cores)\n"
                 "  -h, --help   print this help\n";
}
} // namespace

// Set by ear and measurement: noise-based presets wander by about 1 dB
// between runs, since voices seed their noise at random.
constexpr double verifyLoudnessToleranceDb = 3.0;

int main (int argc, char* argv[])
{
    // The parameter state runs a timer, which needs the message system.
    juce::ScopedJuceInitialiser_GUI juceSystem;

    juce::Array<juce::File> files;
    juce::File wavFolder;
    bool detail = false;
    bool verify = false;
    int jobs = (int) std::max (1u, std::thread::hardware_concurrency());

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        if (arg == "-h" || arg == "--help")
        {
            printUsage();
            return 0;
        }
        if (arg == "--wav" && i + 1 < argc)
        {
            wavFolder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[++i])));
            wavFolder.createDirectory();
            continue;
        }
        if (arg == "--jobs" && i + 1 < argc)
        {
            jobs = juce::jlimit (1, 16, juce::String (argv[++i]).getIntValue());
            continue;
        }
        if (arg == "--detail")
        {
            detail = true;
            continue;
        }
        if (arg == "--verify")
        {
            verify = true;
            continue;
        }
        if (arg.startsWith ("-"))
        {
            std::cerr << "vorlin-preset-check: unknown option " << arg << " (see --help)\n";
            return 2;
        }
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        if (path.isDirectory())
        {
            auto found = path.findChildFiles (juce::File::findFiles, false, "*.xml");
            found.sort();
            files.addArray (found);
        }
        else if (path.existsAsFile())
            files.add (path);
        else
        {
            std::cerr << "vorlin-preset-check: no such file or folder: " << arg << "\n";
            return 1;
        }
    }
    if (files.isEmpty())
    {
        printUsage();
        return 2;
    }

    // One engine per worker, made here on the main thread.
    jobs = std::min (jobs, files.size());
    std::vector<std::unique_ptr<VorlinV2AudioProcessor>> engines;
    for (int j = 0; j < jobs; ++j)
    {
        engines.push_back (std::make_unique<VorlinV2AudioProcessor>());
        engines.back()->setRateAndBufferSizeDetails (sampleRate, blockSize);
        engines.back()->setNonRealtime (true);
        engines.back()->prepareToPlay (sampleRate, blockSize);
    }

    std::vector<Result> results ((size_t) files.size());
    std::atomic<int> next { 0 };
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j)
        workers.emplace_back ([&, j]
        {
            for (int i = next++; i < files.size(); i = next++)
                results[(size_t) i] = checkPreset (*engines[(size_t) j], files[i], wavFolder);
        });
    for (auto& w : workers)
        w.join();

    printResults (results, detail);

    bool allFinite = true, allWritten = true;
    for (const auto& r : results)
    {
        allFinite = allFinite && r.finite;
        if (r.wavProblems.isNotEmpty())
        {
            std::cerr << "vorlin-preset-check: cannot write " << r.wavProblems;
            allWritten = false;
        }
    }
    if (! allWritten)
        return 1;
    if (! verify)
        return allFinite ? 0 : 1;

    // The set's contract: finite, single notes below the limiter's ceiling,
    // and every preset within a few dB of the set's median loudness.
    std::vector<double> loudness;
    for (const auto& r : results)
        loudness.push_back (r.loudness);
    std::sort (loudness.begin(), loudness.end());
    const double median = loudness[loudness.size() / 2];
    const double ceilingDb = 20.0 * std::log10 ((double) limiterCeiling);
    int failures = 0;
    for (const auto& r : results)
    {
        juce::String problem;
        if (! r.finite)
            problem = "non-finite output";
        else if (r.singlePeakDb >= ceilingDb)
            problem = "single-note peak " + juce::String (r.singlePeakDb, 1) + " dBFS reaches the limiter";
        else if (std::abs (r.loudness - median) > verifyLoudnessToleranceDb)
            problem = "loudness " + juce::String (r.loudness, 1) + " dB, median " + juce::String (median, 1);
        if (problem.isNotEmpty())
        {
            std::cerr << "FAIL " << r.preset.file.getFileName() << ": " << problem << "\n";
            ++failures;
        }
    }
    std::cout << (results.size() - (size_t) failures) << " passed, " << failures << " failed\n";
    return failures == 0 ? 0 : 1;
}
