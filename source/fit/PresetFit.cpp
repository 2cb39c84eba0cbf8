#include "fit/PresetFit.h"

#include "engine/PluginProcessor.h"
#include "fit/BankLayout.h"
#include "fit/FitMeasures.h"
#include "fit/NoteRender.h"
#include "fit/Onset.h"
#include "fit/SpectralPeaks.h"

#include <algorithm>
#include <cmath>

namespace Fit
{
namespace
{
constexpr double analysisSkip = 0.005; // the estimator's own skip past the onset
constexpr int maxPartials = 32;
constexpr int maxCandidates = 20;
constexpr float silentDb = -72.0f;
constexpr double mergeCents = 50.0;
constexpr int openingPeaks = 8;

bool cancelled (const FitOptions& o) { return o.cancel != nullptr && o.cancel->load(); }

void report (const FitOptions& o, double fraction)
{
    if (o.progress)
        o.progress (fraction);
}

std::string bankId (int b, const char* name) { return "b" + std::to_string (b + 1) + "_" + name; }
std::string resonatorId (int b, int k, const char* name)
{
    return "b" + std::to_string (b + 1) + "_f" + std::to_string (k + 1) + "_" + name;
}
std::string stageId (int env, int stage, const char* name)
{
    return "env" + std::to_string (env) + "_stage" + std::to_string (stage) + name;
}

// How tall a partial stands in the spectrum of the opening half second
// (its amplitude through a Hann window there): what the ear takes as the
// sound's colour, and what a resonator is best spent on.
double importanceOf (const Mode& m)
{
    constexpr double span = 0.5;
    constexpr int steps = 64;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i)
    {
        const double t = (i + 0.5) / steps * span;
        sum += std::exp (-m.decayRate * t) * (0.5 - 0.5 * std::cos (2.0 * M_PI * t / span));
    }
    return m.amplitude * sum / steps;
}

// Seconds from the onset to the loudest 1 ms of the first 100 ms.
double riseSeconds (const std::vector<double>& x, double rate, int onset)
{
    const int hop = std::max (1, (int) (rate * 0.001));
    double loudest = 0.0, at = 0.0;
    for (int i = onset; i + hop <= (int) x.size() && i < onset + (int) (0.1 * rate); i += hop)
    {
        double sum = 0.0;
        for (int j = i; j < i + hop; ++j)
            sum += x[(size_t) j] * x[(size_t) j];
        if (sum > loudest)
        {
            loudest = sum;
            at = (i - onset) / rate;
        }
    }
    return at;
}

// The fitted resonators' levels in a render of the sound so far, by least
// squares with their known frequencies and decays.
std::vector<double> renderedLevels (VorlinV2AudioProcessor& scratch, const FitResult& fit, double rate)
{
    NoteRequest request;
    request.note = fit.note;
    request.holdSeconds = 1.0;
    request.lengthSeconds = 0.4;
    request.sampleRate = rate;
    const auto y = renderNote (scratch, fittedState (scratch, fit), request);
    const int start = findOnset (y, rate) + (int) std::lround (analysisSkip * rate);
    std::vector<Mode> modes;
    for (const auto& m : fit.modes)
        modes.push_back ({ m.setting.achieved.frequency, m.setting.achieved.decayRate, 0.0, 0.0 });
    fitAmplitudes (y, rate, start, (int) std::lround (0.3 * rate), modes);
    std::vector<double> levels;
    for (const auto& m : modes)
        levels.push_back (m.amplitude);
    return levels;
}

// Energy of a unit partial over the first second at this decay rate.
double firstSecondEnergy (double decayRate)
{
    return decayRate > 1.0e-6 ? (1.0 - std::exp (-2.0 * decayRate)) / (2.0 * decayRate) : 1.0;
}

// Two rounds of render, measure, correct: the soft feedback limit and the
// output stage bend the first guess a little.
void calibrateLevels (FitResult& fit, double rate, VorlinV2AudioProcessor& scratch)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto got = renderedLevels (scratch, fit, rate);
        std::vector<double> wanted;
        double loudest = -1.0e9;
        for (size_t i = 0; i < fit.modes.size(); ++i)
        {
            // Equal energy over the first second rather than equal start:
            // where the fitted decay differs from the measured one, the
            // partial still weighs in the opening as it did.
            const auto& m = fit.modes[i];
            const double energyRatio = firstSecondEnergy (m.measured.decayRate) / firstSecondEnergy (m.setting.achieved.decayRate);
            const double g = got[i] > 0.0 ? 20.0 * std::log10 (m.measured.amplitude / got[i]) + 10.0 * std::log10 (energyRatio) : 0.0;
            wanted.push_back (fit.modes[i].levelDb + g);
            loudest = std::max (loudest, wanted.back());
        }
        for (size_t i = 0; i < fit.modes.size(); ++i)
        {
            auto& m = fit.modes[i];
            m.levelDb = (float) std::max ((double) silentDb, wanted[i] - loudest);
            fit.values[resonatorId (m.bank, m.resonator, "gain")] = m.levelDb;
        }
    }
}

void setResonatorValues (FitResult& fit)
{
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 4; ++k)
        {
            // Silent: quietest level, least ringing (a resonance near the top
            // rings on by itself even at -72 dB).
            fit.values[resonatorId (b, k, "overtone")] = 0.0f;
            fit.values[resonatorId (b, k, "fine")] = 0.0f;
            fit.values[resonatorId (b, k, "res")] = 0.0f;
            fit.values[resonatorId (b, k, "gain")] = silentDb;
        }
}

// Tuning and resonance of a placed resonator for the partial's frequency and
// the decay asked for, written into the sound.
void tuneResonator (FitResult& fit, FittedMode& m, double decayRate, double engineRate)
{
    auto s = invertResonator (m.measured.frequency, decayRate, engineRate);
    const double fine = fineForRatio (s.nominalHz / (m.bankHz * m.harmonic));
    // What the voice will really tune to, and its ringing there.
    s.nominalHz = m.bankHz * resonatorRatio (m.harmonic, fine);
    s.achieved = resonatorRinging (s.nominalHz, s.resonance, engineRate);
    m.setting = s;
    fit.values[resonatorId (m.bank, m.resonator, "overtone")] = (float) (m.harmonic - 1);
    fit.values[resonatorId (m.bank, m.resonator, "fine")] = (float) fine;
    fit.values[resonatorId (m.bank, m.resonator, "res")] = s.resonance;
}

float peakOf (const std::vector<double>& y)
{
    double p = 0.0;
    for (double v : y)
        p = std::max (p, std::abs (v));
    return (float) p;
}
} // namespace

double comparisonSeconds (const Recording& recording, const FitResult& fit)
{
    return std::max (1.0, (double) ((int) recording.samples.size() - fit.onset) / recording.sampleRate);
}

FitResult fitRecording (const Recording& recording, const FitOptions& options, VorlinV2AudioProcessor& scratch)
{
    FitResult fit;
    if (! recording.ok())
    {
        fit.error = describe (recording.problem);
        return fit;
    }
    const auto& x = recording.samples;
    const double rate = recording.sampleRate;
    const double engineRate = options.engineRate;
    report (options, 0.0);

    fit.onset = findOnset (x, rate);
    auto estimate = estimateModes (x, rate, fit.onset, maxPartials, 0.45 * rate, options.cancel);
    fit.modesFound = (int) estimate.modes.size();
    if (cancelled (options))
    {
        fit.cancelled = true;
        fit.error = "cancelled";
        return fit;
    }
    report (options, 0.45);

    // Partials the resonators can reach, most important first.
    const double ceiling = ceilingFraction * engineRate * 0.995;
    std::vector<Mode> candidates;
    for (const auto& m : estimate.modes)
        if (m.frequency >= 20.0 && m.frequency <= ceiling && m.amplitude > 0.0)
            candidates.push_back (m);
    if (candidates.empty())
    {
        fit.error = "no partials to fit below " + std::to_string ((int) ceiling) + " Hz";
        return fit;
    }
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const auto& a, const auto& b) { return importanceOf (a) > importanceOf (b); });

    // The tallest peaks of the opening half second come first, each where the
    // spectrum shows it: these are what the ear picks out, even where a
    // chorus or a beating pair spreads one partial into several peaks.
    std::vector<Mode> opening;
    {
        const int count = std::min ((int) x.size() - fit.onset, (int) std::lround (0.5 * rate));
        const auto spectrum = hannSpectrum (x.data() + fit.onset, count, rate, 8);
        for (const auto& peak : strongestPeaks (spectrum, openingPeaks, 20.0, ceiling, 6.0, 4.0 * spectrum.binHz))
        {
            // Its decay from the nearest partial the estimator followed.
            Mode m { peak.frequency, 0.0, 0.0, 0.0 };
            double nearest = 1.0e9;
            for (const auto& c : candidates)
                if (std::abs (std::log (c.frequency / peak.frequency)) < nearest)
                {
                    nearest = std::abs (std::log (c.frequency / peak.frequency));
                    m.decayRate = c.decayRate;
                }
            opening.push_back (m);
        }
    }

    // Partials within a quarter tone of a chosen one are heard as one (a
    // chorus, a beating doublet): they would spend resonators on a single
    // pitch that the spectrum and the ear count once.
    {
        std::vector<Mode> distinct = opening;
        for (const auto& m : candidates)
            if (std::none_of (distinct.begin(), distinct.end(), [&] (const Mode& d) {
                    return std::abs (1200.0 * std::log2 (m.frequency / d.frequency)) < mergeCents;
                }))
                distinct.push_back (m);
        candidates = std::move (distinct);
    }
    // After the opening's peaks, a partial in a third-octave band that has
    // none yet before one beside another: the spread of the sound over the
    // bands is its colour, and twelve resonators cannot also follow every
    // partial of a crowded band.
    {
        const auto bandOf = [] (double hz) { return (int) std::floor (3.0 * std::log2 (hz / 1000.0) + 0.5); };
        std::vector<int> covered;
        for (size_t i = 0; i < opening.size() && i < candidates.size(); ++i)
            covered.push_back (bandOf (candidates[i].frequency));
        std::vector<Mode> first (candidates.begin(), candidates.begin() + (std::ptrdiff_t) std::min (opening.size(), candidates.size()));
        std::vector<Mode> later;
        for (size_t i = opening.size(); i < candidates.size(); ++i)
        {
            const int band = bandOf (candidates[i].frequency);
            if (std::find (covered.begin(), covered.end(), band) == covered.end())
            {
                covered.push_back (band);
                first.push_back (candidates[i]);
            }
            else
                later.push_back (candidates[i]);
        }
        first.insert (first.end(), later.begin(), later.end());
        candidates = std::move (first);
    }
    if ((int) candidates.size() > maxCandidates)
        candidates.resize ((size_t) maxCandidates);
    // Amplitudes again, of the chosen partials alone: partials a few hertz
    // apart make the joint solve trade huge opposite amplitudes.
    fitAmplitudes (x, rate, estimate.analysisStart, (int) std::lround (0.3 * rate), candidates);
    const auto weightOf = [&] (size_t i) {
        // In the order chosen above, each outweighing all after it together.
        return std::pow (2.0, (double) (candidates.size() - i));
    };

    // The played note: given, or the lowest partial within 20 dB of the most
    // important one (the fundamental of a bar or a string; a bell's hum).
    if (options.note)
        fit.note = *options.note;
    else
    {
        const double top = importanceOf (candidates.front());
        double lowest = candidates.front().frequency;
        for (const auto& m : candidates)
            if (importanceOf (m) >= top * 0.1)
                lowest = std::min (lowest, m.frequency);
        fit.note = std::clamp ((int) std::lround (69.0 + 12.0 * std::log2 (lowest / 440.0)), 0, 127);
        fit.noteEstimated = true;
    }
    const double noteHz = 440.0 * std::pow (2.0, (fit.note - 69) / 12.0);

    // Each partial's resonator tuning and resonance at the engine's rate.
    std::vector<ResonatorSetting> settings;
    std::vector<double> ratios, weights;
    std::vector<Mode> kept;
    for (const auto& m : candidates)
    {
        const auto s = invertResonator (m.frequency, m.decayRate, engineRate);
        if (s.nominalHz > ceilingFraction * engineRate || s.nominalHz < 20.0)
            continue;
        settings.push_back (s);
        ratios.push_back (s.nominalHz / noteHz);
        weights.push_back (weightOf ((size_t) (&m - candidates.data())));
        kept.push_back (m);
    }
    const auto layout = layoutBanks (ratios, weights);
    report (options, 0.55);

    // Fixed parts of the sound.
    auto& v = fit.values;
    v["modRouteAmountA"] = 0.0f;
    v["modRouteAmountB"] = 0.0f;
    const double rise = riseSeconds (x, rate, fit.onset);
    // A strike is an impulse; a slower rise (a soft mallet, a bow) ramps the
    // pulse in over half of it.
    v["peakAttack"] = rise > 0.003 ? (float) std::min (0.05, 0.5 * rise) : 0.0f;
    v["peakDecay"] = 0.001f;
    v["peakShape"] = 0.5f;
    v["noiseRes"] = 0.0f;
    for (int i = 1; i <= 2; ++i)
    {
        const auto prefix = "sharedFilter" + std::to_string (i) + "_";
        v[prefix + "cutoff"] = 18000.0f;
        v[prefix + "resonance"] = 1.0f;
        v[prefix + "pan"] = 0.0f;
        v[prefix + "type"] = 0.0f;
    }
    v["sharedFilterTopology"] = 0.0f;
    v["delayMix"] = 0.0f;

    // Volume: straight up, held while the key is, then the recording's own
    // broadband decay after the key is let go, so a short press still rings.
    fit.recordingT30 = t30 (x, rate, fit.onset);
    v[stageId (0, 1, "Time")] = 0.0005f;
    v[stageId (0, 1, "Level")] = 1.0f;
    for (int s = 2; s <= 7; ++s)
    {
        v[stageId (0, s, "Time")] = 0.2f;
        v[stageId (0, s, "Level")] = 1.0f;
        v[stageId (0, s, "Curve")] = 0.0f;
    }
    v[stageId (0, 8, "Time")] = (float) std::clamp (fit.recordingT30 > 0.0 ? fit.recordingT30 : 1.0, 0.05, 10.0);
    // Bent so that the release falls fast first, like a decay.
    v[stageId (0, 8, "Curve")] = 0.5f;

    setResonatorValues (fit);
    for (int b = 0; b < 3; ++b)
    {
        const auto& bank = layout.banks[b];
        v[bankId (b, "octave")] = (float) bank.octave;
        v[bankId (b, "semi")] = (float) bank.semitone;
        v[bankId (b, "fine")] = (float) bank.fineCents;
        v[bankId (b, "peakNoise")] = 0.0f; // the noise would sound all through the note
        v[bankId (b, "dist")] = 0.0f;
        v[bankId (b, "pan")] = 0.0f;
        v[bankId (b, "vol")] = bank.used ? 1.0f : 0.0f;
        v[bankId (b, "velVol")] = 0.5f;
        v[bankId (b, "vibrato")] = 0.0f;
        v[bankId (b, "sharedFilter")] = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            const auto& slot = bank.slots[k];
            if (slot.target < 0)
                continue;
            FittedMode fm;
            fm.measured = kept[(size_t) slot.target];
            fm.bank = b;
            fm.resonator = k;
            fm.harmonic = slot.harmonic;
            fm.bankHz = noteHz * bank.ratio;
            tuneResonator (fit, fm, fm.measured.decayRate, engineRate);
            fit.modes.push_back (fm);
            v[resonatorId (b, k, "gain")] = 0.0f;
        }
    }
    if (fit.modes.empty())
    {
        fit.error = "no partial could be placed on the resonators";
        return fit;
    }

    // Levels: render, measure each resonator, correct. Then the overall
    // decay: the recording's broadband T30 against the render's, all decays
    // scaled together (a partial's own decay is hard to see under reverb or
    // a second, beating partial; the sum's is not), and the levels again.
    calibrateLevels (fit, engineRate, scratch);
    report (options, 0.65);
    const double holdSeconds = comparisonSeconds (recording, fit);
    double scale = 1.0;
    for (int pass = 0; pass < 4 && fit.recordingT30 > 0.0; ++pass)
    {
        if (cancelled (options))
        {
            fit.cancelled = true;
            fit.error = "cancelled";
            return fit;
        }
        NoteRequest request;
        request.note = fit.note;
        request.holdSeconds = holdSeconds;
        request.lengthSeconds = holdSeconds + 0.05;
        request.sampleRate = engineRate;
        const auto y = renderNote (scratch, fittedState (scratch, fit), request);
        const double rendered = t30 (y, engineRate, findOnset (y, engineRate));
        if (! (rendered > 0.0))
            break;
        const double ratio = rendered / fit.recordingT30;
        if (std::abs (ratio - 1.0) < 0.04)
            break;
        scale *= std::clamp (ratio, 0.25, 4.0);
        for (auto& m : fit.modes)
            tuneResonator (fit, m, m.measured.decayRate * scale, engineRate);
        report (options, 0.65 + 0.05 * (pass + 1));
    }
    calibrateLevels (fit, engineRate, scratch);
    report (options, 0.9);

    // Loudness: the strike peaks near -6 dBFS at full velocity.
    NoteRequest request;
    request.note = fit.note;
    request.holdSeconds = 1.0;
    request.lengthSeconds = 0.5;
    request.sampleRate = engineRate;
    v["masterVol"] = 0.0f;
    const float peak = peakOf (renderNote (scratch, fittedState (scratch, fit), request));
    v["masterVol"] = peak > 0.0f ? (float) std::clamp (20.0 * std::log10 (0.5 / peak), -60.0, 12.0) : 0.0f;

    report (options, 1.0);
    fit.ok = true;
    return fit;
}

juce::ValueTree fittedState (VorlinV2AudioProcessor& processor, const FitResult& fit)
{
    juce::ValueTree state (processor.apvts.state.getType());
    state.setProperty ("vorlinFilterRouteVersion", 1, nullptr);
    for (auto* p : processor.getParameters())
    {
        const auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;
        const auto id = param->paramID.toStdString();
        const auto found = fit.values.find (id);
        const float value = found != fit.values.end() ? param->getNormalisableRange().snapToLegalValue (found->second)
                                                      : param->convertFrom0to1 (param->getDefaultValue());
        state.appendChild (juce::ValueTree ("PARAM", { { "id", param->paramID }, { "value", value } }), nullptr);
    }
    return state;
}

juce::String presetText (const juce::ValueTree& state)
{
    const auto xml = state.createXml();
    if (xml == nullptr)
        return {};
    juce::MemoryOutputStream text;
    xml->writeTo (text);
    return text.toString();
}

} // namespace Fit
