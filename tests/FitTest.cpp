// Fitting a sound to a recording: the resonator's inverse, the bank layout,
// note names, and whole fits of sounds whose partials are known exactly
// because the engine itself rendered them.

#include "engine/PluginProcessor.h"
#include "fit/BankLayout.h"
#include "fit/FitMeasures.h"
#include "fit/NoteName.h"
#include "fit/NoteRender.h"
#include "fit/PresetFit.h"
#include "fit/ResonatorInverse.h"
#include "voice/dsp/KellettResonantBandpass.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
double cents (double a, double b) { return 1200.0 * std::log2 (a / b); }

// Ringing of the engine's resonator measured by running it: struck once
// softly, then the zero crossings give the frequency and the peaks the decay.
Fit::Ringing simulatedRinging (double nominalHz, float resonance, double rate)
{
    DSP::KellettResonantBandpass r;
    r.frequency = nominalHz;
    r.resonance = (double) (resonance * (0.1f * resonance * resonance) + 0.9f);
    r.prepare (rate);
    const int n = (int) (rate * 0.5);
    std::vector<double> y ((size_t) n);
    for (int i = 0; i < n; ++i)
        y[(size_t) i] = r.process (i == 0 ? 1.0e-3f : 0.0f);
    // Only while the ringing stands well above single precision's floor.
    double loudest = 0.0;
    for (double v : y)
        loudest = std::max (loudest, std::abs (v));
    int end = n;
    while (end > 0 && std::abs (y[(size_t) end - 1]) < loudest * 1.0e-4)
        --end;
    // Upward zero crossings, interpolated, after the first few samples.
    std::vector<double> crossings;
    for (int i = 8; i < end; ++i)
        if (y[(size_t) i - 1] < 0.0 && y[(size_t) i] >= 0.0)
            crossings.push_back (i - 1 + y[(size_t) i - 1] / (y[(size_t) i - 1] - y[(size_t) i]));
    Fit::Ringing out;
    if (crossings.size() < 4)
        return out;
    crossings.pop_back(); // the last period may run past the end
    const double period = (crossings.back() - crossings.front()) / (double) (crossings.size() - 1);
    out.frequency = rate / period;
    // Peak magnitude over one period at the start and at the end.
    const auto peakNear = [&] (double at) {
        double p = 0.0;
        for (int i = (int) at; i < (int) (at + period) + 1 && i < n; ++i)
            p = std::max (p, std::abs (y[(size_t) i]));
        return p;
    };
    const double a = peakNear (crossings.front()), b = peakNear (crossings.back() - period);
    out.decayRate = std::log (a / b) / ((crossings.back() - period - crossings.front()) / rate);
    return out;
}
} // namespace

TEST (ResonatorInverse, PolesAreWhatTheResonatorDoes)
{
    struct { double hz; float res; double rate; } cases[] = {
        { 110.0, 0.3f, 48000.0 }, { 440.0, 0.6f, 48000.0 }, { 2000.0, 0.68f, 44100.0 },
        { 5000.0, 0.5f, 96000.0 }, { 7000.0, 0.2f, 48000.0 },
    };
    for (const auto& c : cases)
    {
        const auto predicted = Fit::resonatorRinging (c.hz, c.res, c.rate);
        const auto measured = simulatedRinging (c.hz, c.res, c.rate);
        EXPECT_NEAR (cents (predicted.frequency, measured.frequency), 0.0, 0.5) << c.hz;
        EXPECT_NEAR (predicted.decayRate / measured.decayRate, 1.0, 0.02) << c.hz;
    }
}

TEST (ResonatorInverse, DecayGrowsSteeplyAndStopsBelowTheTopOfTheControl)
{
    const double rate = 48000.0;
    const float top = Fit::highestDecayingResonance (440.0, rate);
    // The loop gain reaches one well before the control's end, and past it
    // the resonator no longer dies away.
    EXPECT_GT (top, 0.6f);
    EXPECT_LT (top, 0.8f);
    EXPECT_LE (Fit::resonatorRinging (440.0, top + 0.01f, rate).decayRate, 0.0);
    // The last few hundredths below the top span most of the decay times.
    const double t60Low = 6.9078 / Fit::resonatorRinging (440.0, top - 0.2f, rate).decayRate;
    const double t60High = 6.9078 / Fit::resonatorRinging (440.0, top - 0.002f, rate).decayRate;
    EXPECT_GT (t60High, 20.0 * t60Low);
}

TEST (ResonatorInverse, FindsTuningAndResonanceForAskedRinging)
{
    struct { double hz; double t60; double rate; } cases[] = {
        { 98.0, 3.0, 48000.0 }, { 440.0, 0.5, 48000.0 }, { 440.0, 12.0, 44100.0 },
        { 1234.5, 1.5, 96000.0 }, { 3100.0, 0.2, 48000.0 }, { 7000.0, 0.8, 48000.0 },
    };
    for (const auto& c : cases)
    {
        const auto s = Fit::invertResonator (c.hz, 6.907755 / c.t60, c.rate);
        EXPECT_NEAR (cents (s.achieved.frequency, c.hz), 0.0, 0.01) << c.hz;
        EXPECT_NEAR (6.907755 / s.achieved.decayRate / c.t60, 1.0, 0.01) << c.hz;
        EXPECT_GE (s.resonance, 0.0f);
        EXPECT_LE (s.resonance, 1.0f);
    }
    // Faster than the least ringing allows: the least ringing.
    EXPECT_EQ (Fit::invertResonator (440.0, 6.907755 / 0.001, 48000.0).resonance, 0.0f);
}

TEST (BankLayout, EveryPlacedPartialLandsOnItsRatio)
{
    const std::vector<std::vector<double>> sets = {
        { 1.0, 3.93, 9.61, 2.0, 5.4, 13.1 },                                // bar-like and a few strays
        { 0.5, 1.0, 1.19, 1.5, 2.0, 2.5, 2.66, 3.0, 4.0, 5.33, 6.1, 8.0 }, // bell-like, twelve
        { 1.0, 1.01, 1.02, 1.03, 1.04, 1.05 },                              // a cluster
        { 0.04, 30.0 },                                                     // the range's ends
    };
    for (const auto& ratios : sets)
    {
        std::vector<double> weight (ratios.size());
        for (size_t i = 0; i < ratios.size(); ++i)
            weight[i] = 1.0 / (1.0 + i);
        const auto layout = Fit::layoutBanks (ratios, weight);
        size_t placed = 0;
        for (const auto& bank : layout.banks)
        {
            EXPECT_NEAR (bank.ratio, Fit::bankRatio (bank.octave, bank.semitone, bank.fineCents), 1.0e-12);
            for (const auto& slot : bank.slots)
            {
                if (slot.target < 0)
                    continue;
                ++placed;
                EXPECT_GE (slot.harmonic, 1);
                EXPECT_LE (slot.harmonic, 11);
                EXPECT_LE (std::abs (slot.fineCents), 100.0);
                const double got = bank.ratio * Fit::resonatorRatio (slot.harmonic, slot.fineCents);
                EXPECT_NEAR (cents (got, ratios[(size_t) slot.target]), 0.0, 0.01) << ratios[(size_t) slot.target];
            }
        }
        EXPECT_EQ (placed + layout.unplaced.size(), ratios.size());
        // Twelve resonators: with twelve or fewer targets, the most important
        // one always finds a place.
        EXPECT_TRUE (std::find (layout.unplaced.begin(), layout.unplaced.end(), 0) == layout.unplaced.end());
    }
}

TEST (NoteName, ReadsNumbersAndNames)
{
    struct { const char* text; int note; } good[] = {
        { "60", 60 }, { "0", 0 }, { "127", 127 }, { "C4", 60 }, { "c4", 60 }, { "A4", 69 },
        { "C#4", 61 }, { "Db4", 61 }, { "Eb3", 51 }, { "B3", 59 }, { "C-1", 0 }, { "G9", 127 },
    };
    for (const auto& c : good)
        EXPECT_EQ (Fit::parseNote (c.text), std::optional<int> (c.note)) << c.text;
    for (const char* bad : { "", "128", "-1", "H4", "C", "C44x", "G#9", "60.5", "x60" })
        EXPECT_FALSE (Fit::parseNote (bad).has_value()) << bad;
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (Fit::parseNote (Fit::noteName (n)), std::optional<int> (n));
}

// Sounds made for the test: each resonator's ringing is known from its
// coefficients, so the fit must find exactly those partials again.
namespace
{
struct KnownResonator
{
    int bank, resonator, overtone;
    float fine, t60, gainDb;
};

struct KnownSound
{
    const char* name;
    int note;
    int octave[3], semi[3];
    std::vector<KnownResonator> resonators;
};

double nominalOf (const KnownSound& s, const KnownResonator& r)
{
    const double noteHz = 440.0 * std::pow (2.0, (s.note - 69) / 12.0);
    return noteHz * Fit::bankRatio (s.octave[r.bank], s.semi[r.bank], 0.0) * Fit::resonatorRatio (r.overtone + 1, r.fine);
}

// The resonance that rings about as long as asked (what it really does is
// worked out from the coefficients later).
float resonanceFor (const KnownSound& s, const KnownResonator& r)
{
    return Fit::invertResonator (nominalOf (s, r), 6.907755 / r.t60, 48000.0).resonance;
}

juce::ValueTree knownState (VorlinV2AudioProcessor& p, const KnownSound& s)
{
    Fit::FitResult base;
    auto& v = base.values;
    for (int b = 0; b < 3; ++b)
    {
        const auto bank = "b" + std::to_string (b + 1) + "_";
        v[bank + "octave"] = (float) s.octave[b];
        v[bank + "semi"] = (float) s.semi[b];
        v[bank + "peakNoise"] = 0.0f;
        v[bank + "vol"] = 1.0f;
        for (int k = 0; k < 4; ++k)
        {
            const auto r = bank + "f" + std::to_string (k + 1) + "_";
            v[r + "res"] = 0.0f;
            v[r + "gain"] = -72.0f;
        }
    }
    for (const auto& r : s.resonators)
    {
        const auto id = "b" + std::to_string (r.bank + 1) + "_f" + std::to_string (r.resonator + 1) + "_";
        v[id + "overtone"] = (float) r.overtone;
        v[id + "fine"] = r.fine;
        v[id + "res"] = resonanceFor (s, r);
        v[id + "gain"] = r.gainDb;
    }
    v["peakDecay"] = 0.001f;
    v["peakShape"] = 0.5f;
    v["delayMix"] = 0.0f;
    v["sharedFilter1_cutoff"] = 18000.0f;
    v["sharedFilter2_cutoff"] = 18000.0f;
    v["env0_stage1Time"] = 0.0005f;
    for (int st = 1; st <= 7; ++st)
        v["env0_stage" + std::to_string (st) + "Level"] = 1.0f;
    return Fit::fittedState (p, base);
}

const KnownSound knownSounds[] = {
    { "bar", 60, { 0, 0, 1 }, { 0, 0, 0 },
      { { 0, 0, 0, 0.0f, 2.0f, 0.0f }, { 0, 1, 3, -35.0f, 1.2f, -6.0f }, { 0, 2, 9, 20.0f, 0.5f, -12.0f },
        { 1, 0, 1, 10.0f, 0.8f, -10.0f } } },
    { "bell", 57, { -1, 0, 1 }, { 0, 3, 7 },
      { { 0, 0, 0, 0.0f, 4.0f, -3.0f }, { 0, 1, 1, 0.0f, 3.0f, 0.0f }, { 1, 0, 0, 15.0f, 2.5f, -4.0f },
        { 1, 1, 2, -20.0f, 1.5f, -8.0f }, { 2, 0, 0, 0.0f, 1.8f, -6.0f }, { 2, 1, 1, 40.0f, 0.7f, -14.0f } } },
};
} // namespace

TEST (FitSynthetic, RecoversTheFrequenciesAndDecaysOfKnownSounds)
{
    const auto processor = std::make_unique<VorlinV2AudioProcessor>();
    const double rate = 48000.0;
    for (const auto& sound : knownSounds)
    {
        SCOPED_TRACE (sound.name);
        const auto state = knownState (*processor, sound);
        Fit::NoteRequest request;
        request.note = sound.note;
        request.holdSeconds = 3.0;
        request.lengthSeconds = 3.0;
        std::vector<double> audio (2400, 0.0); // some silence before the strike
        const auto played = Fit::renderNote (*processor, state, request);
        audio.insert (audio.end(), played.begin(), played.end());

        const auto recording = Fit::checkedRecording (audio, rate);
        ASSERT_TRUE (recording.ok());
        Fit::FitOptions options;
        options.note = sound.note;
        const auto fit = Fit::fitRecording (recording, options, *processor);
        ASSERT_TRUE (fit.ok) << fit.error;

        for (const auto& r : sound.resonators)
        {
            const auto truth = Fit::resonatorRinging (nominalOf (sound, r), resonanceFor (sound, r), rate);
            const Fit::FittedMode* found = nullptr;
            for (const auto& m : fit.modes)
                if (std::abs (cents (m.measured.frequency, truth.frequency)) < 20.0)
                    found = &m;
            if (found == nullptr)
            {
                std::string placed;
                for (const auto& m : fit.modes)
                    placed += " " + std::to_string (m.measured.frequency);
                FAIL() << truth.frequency << " Hz not among the fitted partials:" << placed;
            }
            EXPECT_NEAR (cents (found->measured.frequency, truth.frequency), 0.0, 1.0) << truth.frequency;
            EXPECT_NEAR (found->measured.decayRate / truth.decayRate, 1.0, 0.1) << truth.frequency;
            // And the fitted resonator rings where the partial was found.
            EXPECT_NEAR (cents (found->setting.achieved.frequency, found->measured.frequency), 0.0, 0.1);
        }
    }
}
