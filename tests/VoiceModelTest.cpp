// The voice record: construction values, prepare, the parameter rules that
// turn parameter values into voice fields, and what a note start resets and
// what it leaves alone.

#include "VoiceTestSupport.h"

#include "voice/dsp/FastMath.h"
#include "voice/dsp/LfoWave.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VoiceTesting;
using DSP::FastMath::centsToRatio;

TEST (VoiceConstruction, StartsFromTheListedDefaults)
{
    VorlinVoice v;
    auto& s = internals (v);
    // Every bank's parameter copy starts at these values, compared through
    // ParameterCompare::differs. The tuning starts as overtones 0–3, that is harmonics 1–4, at 440
    // Hz and 44100 Hz before any prepare.
    const BankValues expected { 0, 0, 0.0f, 0.5f, 0.0f, 0.0f, 0.8f, 0.5f, 0.0f, 0.0f };
    for (const auto& p : s.bankParams)
        EXPECT_FALSE (ParameterCompare::differs (static_cast<const BankValues&> (p), expected));

    for (const auto& bank : s.banks)
    {
        EXPECT_EQ (bank.sampleRate, 44100.0);
        EXPECT_EQ (bank.frequency, 440.0);
        EXPECT_EQ (bank.overtone, (std::array<int, 4> { 0, 1, 2, 3 }));
        EXPECT_EQ (bank.harmonic, (std::array<double, 4> { 1.0, 2.0, 3.0, 4.0 }));
        EXPECT_EQ (bank.fineRatio, (std::array<double, 4> { 1.0, 1.0, 1.0, 1.0 }));
        EXPECT_EQ (bank.ringing, (std::array<double, 4> { 0.5, 0.5, 0.5, 0.5 }));
        EXPECT_EQ (bank.meterDecay, 0.999);
        EXPECT_EQ (bank.meterPeriod, 1470);
        EXPECT_EQ (bank.meterCounter, 0);
        for (const auto& r : bank.resonators)
        {
            EXPECT_EQ (r.frequency, 440.0);
            EXPECT_EQ (r.gain, 1.0f);
        }
    }

    for (const auto& f : s.filters)
    {
        EXPECT_EQ (f.values.cutoff, 1000.0f);
        EXPECT_EQ (f.values.resonance, 1.0f);
        EXPECT_EQ (f.svf.sampleRate, 44100.0);
        EXPECT_FALSE (f.svf.oversample || f.svf.clampStates || f.svf.saturate);
        EXPECT_FALSE (f.modulated || f.dirty);
    }
    EXPECT_FALSE (s.series);
    // A fixed seed until prepare draws a new one, as SeedsTheNoiseGeneratorAfresh checks.
    EXPECT_EQ (s.noise.generator, 0x12345678u);
    for (const auto& line : s.delayLines)
        EXPECT_TRUE (line.empty());
    EXPECT_EQ (v.envelope (0).loopStart, 2);
    EXPECT_EQ (v.envelope (0).loopEnd, 6);
    EXPECT_FALSE (v.isSounding());
}

TEST (VoicePrepare, DerivesLengthsPeriodsAndRatesFromTheSampleRate)
{
    struct Case { double sampleRate; int delayLength, meterPeriod; double controlRate, lfoRate; };
    // The cases fit delay length = sampleRate × 0.01, rounded up, plus 2: 22050 gives 220.5, taken
    // to 221, plus 2 = 223. The meter period is sampleRate / 30 (1470 at 44100), the control rate
    // is sampleRate / 16 (2756.25), and the LFOs run at the full rate. At 0.5 Hz every floor
    // applies: length 4, period 1, both rates 1.
    const Case cases[] = {
        { 44100.0, 443, 1470, 2756.25, 44100.0 },
        { 48000.0, 482, 1600, 3000.0, 48000.0 }, // 10 ms plus two samples
        { 96000.0, 962, 3200, 6000.0, 96000.0 },
        { 22050.0, 223, 735, 1378.125, 22050.0 },
        { 0.5, 4, 1, 1.0, 1.0 }, // every floor at once
    };
    for (const auto& c : cases)
    {
        VorlinVoice v;
        auto& s = internals (v);
        // Stale bank, noise and filter state is planted before prepare to show that prepare clears
        // it at every rate.
        s.banks[1].buf0.fill (3.0f);
        s.banks[2].buf1.fill (-3.0f);
        s.noise.s1 = 0.5f;
        s.noise.s2 = -0.5f;
        s.filters[0].svf.low = 2.0f;
        s.filters[1].svf.band = 2.0f;
        v.prepare (c.sampleRate, 64);

        EXPECT_EQ (s.delayLength, c.delayLength) << c.sampleRate;
        for (int b = 0; b < 3; ++b)
        {
            EXPECT_EQ (s.delayLines[(size_t) b], std::vector<float> ((size_t) c.delayLength, 0.0f));
            EXPECT_EQ (s.delayWrite[(size_t) b], 0);
            EXPECT_EQ (s.banks[(size_t) b].meterPeriod, c.meterPeriod);
            // The decay value is the same at every rate, while the period it is counted over
            // scales with the rate.
            EXPECT_NEAR (s.banks[(size_t) b].meterDecay, 0.513417119032592, 1e-12);
            EXPECT_EQ (s.banks[(size_t) b].sampleRate, c.sampleRate);
            EXPECT_EQ (s.banks[(size_t) b].buf0, (std::array<float, 4> {}));
            EXPECT_EQ (s.banks[(size_t) b].buf1, (std::array<float, 4> {}));
        }
        for (const auto& env : s.envelopes)
            EXPECT_DOUBLE_EQ (env.controlRate, c.controlRate);
        for (const auto& lfo : s.lfos)
            EXPECT_EQ (lfo.sampleRate, c.lfoRate);
        for (const auto& f : s.filters)
        {
            EXPECT_EQ (f.svf.sampleRate, c.sampleRate);
            // prepare turns on oversampling and state clamping, which construction leaves off, and
            // keeps saturation off.
            EXPECT_TRUE (f.svf.oversample);
            EXPECT_TRUE (f.svf.clampStates);
            EXPECT_FALSE (f.svf.saturate);
            EXPECT_EQ (f.svf.low, 0.0f);
            EXPECT_EQ (f.svf.band, 0.0f);
        }
        EXPECT_EQ (s.noise.sampleRate, (float) c.sampleRate);
        EXPECT_EQ (s.noise.s1, 0.0f);
        EXPECT_EQ (s.noise.s2, 0.0f);
        // One-pole smoothing with a 1 ms time constant: at 44100 Hz, 1 − exp(−1/44.1) ≈ 0.0224.
        EXPECT_NEAR (s.smoothingCoefficient, 1.0 - std::exp (-1.0 / (0.001 * c.sampleRate)), 1e-6);
    }
}

TEST (VoicePrepare, RecomputesTheResonatorsFromTheirStoredTuning)
{
    // 440 Hz resonators (overtone 0 of the 440 Hz bank), ringing 0.9 and 1.0.
    VorlinVoice v;
    auto& s = internals (v);
    v.applyResonatorValues (0, 0, { 0, 0.0f, 0.0f, 0.0f });
    v.applyResonatorValues (0, 1, { 0, 0.0f, 1.0f, 0.0f });
    EXPECT_EQ (s.banks[0].f[0], 0.0f); // no coefficients before a sample rate
    // Planted resonator history, to show prepare clears it while setting the new rate.
    s.banks[0].resonators[0].buf0 = 1.0f;

    v.prepare (48000.0, 128);
    const auto& bank = s.banks[0];
    EXPECT_EQ (bank.resonators[0].sampleRate, 48000.0);
    EXPECT_EQ (bank.resonators[0].buf0, 0.0f);
    // 2·sin(π·440/48000) = 2·sin(0.028798) ≈ 0.0575879, the same for both resonators because both
    // sit at 440 Hz. Only the feedback differs, following the ringing.
    EXPECT_NEAR (bank.f[0], 0.0575879f, 1e-6f);
    EXPECT_NEAR (bank.feedback[0], 1.9752f, 1e-4f);
    EXPECT_NEAR (bank.f[1], 0.0575879f, 1e-6f);
    EXPECT_NEAR (bank.feedback[1], 2.14355f, 1e-4f); // capped at fbMax
    // The bank's per-resonator arrays mirror each resonator's own coefficients, including
    // resonators not set above.
    EXPECT_EQ (bank.f[2], bank.resonators[2].f);
    EXPECT_EQ (bank.feedback[3], bank.resonators[3].feedback);
}

TEST (VoicePrepare, AShorterLineKeepsItsWritePositionInside)
{
    // At 96000 Hz the lines hold 962 samples, so position 900 is valid there but past the end of
    // the 443-sample lines that 44100 Hz gives.
    Group g (96000.0);
    for (auto& w : internals (g.voices[0]).delayWrite)
        w = 900;
    g.voices[0].prepare (44100.0, 256);
    for (int w : internals (g.voices[0]).delayWrite)
    {
        EXPECT_GE (w, 0);
        EXPECT_LT (w, 443);
    }
}

TEST (VoicePrepare, RateDependentValuesFollowAtTheNextNoteStart)
{
    Group g (44100.0);
    g.start (0);
    auto& v = g.voices[0];
    auto& s = internals (v);
    // The vibrato step per sample is speed / sampleRate, here 5 / 44100.
    EXPECT_FLOAT_EQ (s.vibrato.increment, 5.0f / 44100.0f);
    v.prepare (48000.0, 256);
    // The second start applies the rules again, so each value below reflects 48000 Hz. For
    // example, the peak decay uses exp(−1/480), and 480 samples is 10 ms at this rate.
    g.start (0);
    EXPECT_FLOAT_EQ (s.vibrato.increment, 5.0f / 48000.0f);
    EXPECT_NEAR (s.peak.decayMultiplier, std::exp (-1.0 / 480.0), 1e-6);
    EXPECT_NEAR (s.noise.g, std::tan (3.14159265 * 5000.0 / 48000.0), 1e-6);
    EXPECT_NEAR (s.banks[0].f[0], 2.0 * std::sin (3.14159265 * 440.0 / 48000.0), 1e-6);
}

TEST (VoicePrepare, SeedsTheNoiseGeneratorAfresh)
{
    // Two voices prepared the same way still get different seeds, and preparing one again reseeds
    // it.
    VorlinVoice a, b;
    a.prepare (44100.0, 64);
    b.prepare (44100.0, 64);
    const auto first = internals (a).noise.generator;
    a.prepare (44100.0, 64);
    // Three draws from a random device; a collision has a chance of about 2^-31.
    EXPECT_NE (internals (a).noise.generator, internals (b).noise.generator);
    EXPECT_NE (internals (a).noise.generator, first);
}

//==============================================================================
// Parameter rules

TEST (VoiceParameterRules, GlobalValuesGiveVibratoAndEnvelopeFields)
{
    struct Case { double sampleRate; float speed, attack; int fadeLength; };
    // Fade length = attack × sampleRate, rounded to nearest, with at least 1: 0.5 s at 44100 Hz
    // gives 22050, and 0.0103 s at 48000 Hz gives 494.4, which becomes 494. fadeInverse is its
    // reciprocal.
    const Case cases[] = {
        { 44100.0, 5.0f, 0.0f, 1 },
        { 44100.0, 0.1f, 0.5f, 22050 },
        { 44100.0, 20.0f, 0.00001f, 1 },   // 0.441 samples rounds to 0, then 1
        { 44100.0, 7.0f, 0.0000125f, 1 },  // 0.55 rounds to 1
        { 48000.0, 3.0f, 0.0103f, 494 },   // 494.4
        { 48000.0, 3.0f, 0.01031f, 495 },  // 494.88
    };
    for (const auto& c : cases)
    {
        VorlinVoice v;
        v.prepare (c.sampleRate, 64);
        GlobalVoiceValues values;
        values.vibratoSpeed = c.speed;
        values.vibratoAttack = c.attack;
        values.envelopes[2].time[0] = 0.1f;
        values.envelopes[3].level[4] = 0.25f;
        v.applyGlobalValues (values);

        EXPECT_FLOAT_EQ (internals (v).vibrato.increment, c.speed / (float) c.sampleRate);
        EXPECT_EQ (internals (v).vibrato.fadeLength, c.fadeLength) << c.attack << " s at " << c.sampleRate;
        EXPECT_FLOAT_EQ (internals (v).vibrato.fadeInverse, 1.0f / (float) c.fadeLength);
        EXPECT_EQ (internals (v).globals.vibratoAttack, c.attack);
        // Envelope steps are time × sampleRate / 16, the control rate: 0.1 s at 44100 Hz gives
        // 275.6, truncated to 275.
        EXPECT_EQ (v.envelope (2).steps[0], (int) (0.1f * c.sampleRate / 16.0)); // tables rebuilt
        EXPECT_EQ (v.envelope (3).level[4], 0.25f);
    }
}

TEST (VoiceParameterRules, BankValuesGiveRatiosWeightsLevelsAndDrive)
{
    // The ratio is 2^octave × 2^(semitone/12) × 2^(cents/1200): 1 octave and 7 semitones give 2 ×
    // 1.498307 = 2.996614. In these cases levelGain = level × (1 + amount × (velocity − 1)), with
    // the eighth value as the amount. So 0.8 at amount 1 and velocity 0.5 gives 0.4, and at amount
    // −1 gives 1.2.
    struct Case { BankValues values; float velocity; double ratio; float levelGain; };
    // The last three rows show the limits: octave 7 acts as 4 (×16), semitone −20 as −11
    // (×0.5297), and −1500 cents as −1200 (×0.5), while +1200 cents gives exactly 2.
    const Case cases[] = {
        { { 1, 7, 0.0f, 0.5f, 0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f }, 1.0f, 2.996614153753363, 0.8f },
        { { -2, -3, 50.0f, 0.5f, 0.0f, 0.0f, 0.8f, 1.0f, 0.0f, 0.0f }, 0.5f, 0.25 * 0.8408964152537145 * 1.0293022366434920, 0.4f },
        { { 0, 0, 0.0f, 0.5f, 0.0f, 0.0f, 0.8f, -1.0f, 0.0f, 0.0f }, 0.5f, 1.0, 1.2f },
        { { 0, 0, 0.0f, 0.5f, 0.0f, 0.0f, 0.6f, 0.0f, 0.0f, 0.0f }, 0.2f, 1.0, 0.6f },
        { { 7, -20, 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f }, 1.0f, 16.0 * 0.5297315471796477, 1.0f }, // table ends
        { { 0, 0, 1200.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f }, 1.0f, 2.0, 1.0f },
        { { 0, 0, -1500.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f }, 1.0f, 0.5, 1.0f },
    };
    for (const auto& c : cases)
    {
        VorlinVoice v;
        auto& s = internals (v);
        v.prepare (44100.0, 64);
        s.velocity = c.velocity;
        v.applyBankValues (2, c.values);
        EXPECT_NEAR (s.pitchRatio[2], c.ratio, c.ratio * 2e-7) << c.values.octave << "/" << c.values.semitone << "/" << c.values.fineCents;
        EXPECT_EQ (s.pitchRatioStatic[2], s.pitchRatio[2]);
        EXPECT_FLOAT_EQ (s.levelGain[2], c.levelGain);
        // velocityFactor holds the velocity part alone, so multiplying it by the level gives
        // levelGain back.
        EXPECT_FLOAT_EQ (s.velocityFactor[2], c.levelGain / c.values.level);
    }

    VorlinVoice v;
    auto& s = internals (v);
    v.applyBankValues (1, { 0, 0, 0.0f, 0.3f, 1.0f, -0.4f, 0.8f, 0.0f, -0.5f, 0.7f });
    EXPECT_EQ (s.noiseWeight[1], 0.3f);
    EXPECT_EQ (s.peakWeight[1], 0.7f);
    EXPECT_EQ (s.drive[1], 15.0f);
    EXPECT_FLOAT_EQ (s.vibratoDepthBase[1], -0.04f);
    // The depth in use starts equal to the base depth the rule computed.
    EXPECT_FLOAT_EQ (s.vibratoDepthNow[1], -0.04f);
    EXPECT_EQ (s.bankParams[1].pan, -0.4f);
    EXPECT_EQ (s.bankParams[1].filterRoute, 0.7f);
}

TEST (VoiceParameterRules, TheBankRuleLeavesTheTuningInPlace)
{
    Group g;
    g.start (0);
    const auto& v = g.voices[0];
    const auto& s = internals (v);
    // Copied by value, so it still holds the note-start coefficients after the rule runs.
    const auto f = s.banks[0].f;
    g.voices[0].applyBankValues (0, { 2, 5, 30.0f, 0.5f, 0.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f });
    EXPECT_EQ (s.banks[0].frequency, 440.0);
    EXPECT_EQ (s.banks[0].f, f);
    // 4 × 2^(5/12) × 2^(30/1200) ≈ 4 × 1.3348 × 1.0175 ≈ 5.43. The ratio moved while the bank
    // frequency and coefficients above stayed put.
    EXPECT_GT (s.pitchRatio[0], 5.0);
}

TEST (VoiceParameterRules, ResonatorValuesGiveFrequencyRingingAndGain)
{
    // Frequency = bankFrequency × (overtone + 1) × 2^(cents/1200), held between 20 Hz and 0.16 ×
    // sampleRate (7056 at 44100). For example, 300 Hz with overtone 2 and 100 cents gives 900 ×
    // 1.0594631. Ringing outside 0–1 behaves like the nearer end: −0.5 gives 0.9 like 0, and 1.7
    // gives 1.0 like 1. Gain is 10^(dB/20), so −6 dB gives 0.501187.
    struct Case { double bankFrequency; ResonatorValues values; double frequency, ringing; float gain; };
    const Case cases[] = {
        { 2000.0, { 10, 0.0f, 0.9283178f, 0.0f }, 7056.0, 0.98, 1.0f },            // 22000 Hz limited to 0.16 fs
        { 5.0, { 0, 0.0f, 0.0f, -72.0f }, 20.0, 0.9, 0.000251188643f },            // raised to 20 Hz; -72 dB is not 0
        { 300.0, { 2, 100.0f, 1.0f, -6.0f }, 900.0 * 1.0594630943592953, 1.0, 0.501187234f },
        { 300.0, { 1, -50.0f, -0.5f, 0.0f }, 600.0 * 0.9715319411536059, 0.9, 1.0f },
        { 300.0, { 3, 0.0f, 1.7f, 0.0f }, 1200.0, 1.0, 1.0f },
        { 300.0, { 0, 0.0f, 0.5f, 0.0f }, 300.0, 0.9125, 1.0f },
    };
    for (const auto& c : cases)
    {
        VorlinVoice v;
        auto& s = internals (v);
        v.prepare (44100.0, 64);
        // Sets the bank frequency directly, with no note start, so the rule works from this value.
        s.banks[1].frequency = c.bankFrequency;
        v.applyResonatorValues (1, 2, c.values);
        const auto& bank = s.banks[1];
        const auto& r = bank.resonators[2];
        EXPECT_NEAR (r.frequency, c.frequency, c.frequency * 2e-7) << c.bankFrequency << " Hz, overtone " << c.values.overtone;
        EXPECT_EQ (bank.harmonic[2], c.values.overtone + 1.0);
        EXPECT_EQ (bank.overtone[2], c.values.overtone);
        EXPECT_NEAR (bank.ringing[2], c.ringing, 1e-6);
        EXPECT_NEAR (r.resonance, c.ringing, 1e-6);
        EXPECT_NEAR (r.gain, c.gain, c.gain * 1e-6f);
        // Computed in float from the limited frequency, which is why the bank arrays must match
        // the resonator exactly.
        EXPECT_NEAR (r.f, 2.0f * std::sin (3.14159265f * (float) (c.frequency / 44100.0)), 1e-6f);
        EXPECT_EQ (bank.f[2], r.f);
        EXPECT_EQ (bank.feedback[2], r.feedback);
        EXPECT_EQ (bank.gain[2], r.gain);
    }
}

TEST (VoiceParameterRules, ModulationSlotsMarkModulatedCutoffs)
{
    VorlinVoice v;
    auto& s = internals (v);
    std::array<ModSlotValues, 8> slots {};
    slots[3] = slot (Mod::modWheel, Mod::filterCutoff (1), 0.5f);
    // Routing any source to filter 1's cutoff marks that filter modulated, and becoming modulated
    // sets no dirty flag; filter 0 has no route.
    v.applyModSlots (slots);
    EXPECT_FALSE (s.filters[0].modulated);
    EXPECT_TRUE (s.filters[1].modulated);
    EXPECT_FALSE (s.filters[1].dirty);

    slots[4] = slot (Mod::velocity, Mod::filterCutoff (1), 0.1f);
    v.applyModSlots (slots); // still modulated: nothing to restore
    EXPECT_FALSE (s.filters[1].dirty);

    // Clearing every slot unmarks filter 1 and flags it dirty so its cutoff is restored. Filter 0
    // was never modulated and stays clean.
    v.applyModSlots ({});
    EXPECT_FALSE (s.filters[1].modulated);
    EXPECT_TRUE (s.filters[1].dirty);
    EXPECT_FALSE (s.filters[0].dirty);
}

TEST (VoiceParameterRules, OutputFilterPansFollowTheSineCosineLaw)
{
    // Pan is clamped to [−1, 1] and mapped to the angle (pan + 1) × π/4, with left = cos and right
    // = sin. At 0.5 the angle is 3π/8, giving 0.38268 and 0.92388. At 1, the float cosine of π/2
    // is −4.37e−8, not 0.
    struct Case { float pan, left, right; };
    const Case cases[] = {
        { -2.0f, 1.0f, 0.0f },
        { -1.0f, 1.0f, 0.0f },
        { 0.0f, 0.70710677f, 0.70710677f },
        { 0.5f, 0.38268343f, 0.9238795f },
        { 1.0f, -4.371139e-08f, 1.0f },
        { 3.0f, -4.371139e-08f, 1.0f },
    };
    for (const auto& c : cases)
    {
        VorlinVoice v;
        auto& s = internals (v);
        v.applyOutputFilter (1, { 2500.0f, 3.0f, c.pan, 2 });
        const auto& f = s.filters[1];
        EXPECT_NEAR (f.panLeft, c.left, 1e-7f) << c.pan;
        EXPECT_NEAR (f.panRight, c.right, 1e-7f) << c.pan;
        EXPECT_TRUE (f.dirty);
        EXPECT_EQ (f.values.cutoff, 2500.0f);
        EXPECT_EQ (f.values.resonance, 3.0f);
        EXPECT_EQ (f.values.type, 2);
        EXPECT_FALSE (s.filters[0].dirty);
    }
}

TEST (VoiceParameterRules, LfoValuesAndPerformanceControlsAreLimited)
{
    struct Case { LfoValues values; int waveform; float rate, shape; };
    // Waveform is held to 0–2, rate to at least 0.001, and shape to −1…1. So a rate of 0.0005
    // rises to 0.001 and waveform −1 becomes 0.
    const Case cases[] = {
        { { 5, 0.0f, 3.0f, false }, 2, 0.001f, 1.0f },
        { { -1, 0.0005f, -2.0f, true }, 0, 0.001f, -1.0f },
        { { 1, 12.5f, 0.25f, false }, 1, 12.5f, 0.25f },
    };
    for (const auto& c : cases)
    {
        VorlinVoice v;
        auto& s = internals (v);
        v.applyLfoValues (3, c.values);
        EXPECT_EQ (s.lfos[3].waveform, c.waveform);
        EXPECT_EQ (s.lfos[3].rate, c.rate);
        EXPECT_EQ (s.lfos[3].shape, c.shape);
        EXPECT_EQ (s.lfoParams[3].waveform, c.values.waveform); // the copy is as delivered
        EXPECT_EQ (s.lfoParams[3].freeRunning, c.values.freeRunning);
    }

    VorlinVoice v;
    auto& s = internals (v);
    // Pitch bend is clamped to −1…1 and the mod wheel to 0…1.
    v.setPerformanceControls (2.0f, -0.5f);
    EXPECT_EQ (s.pitchBend, 1.0f);
    EXPECT_EQ (s.modWheel, 0.0f);
    v.setPerformanceControls (-1.5f, 1.5f);
    EXPECT_EQ (s.pitchBend, -1.0f);
    EXPECT_EQ (s.modWheel, 1.0f);
    v.applyTopology (true);
    EXPECT_TRUE (s.series);
}

//==============================================================================
// Note start

TEST (VoiceNoteStart, RestartsTheStagesAndKeepsWhatCarriesOver)
{
    Group g;
    // Route mode 2 with both amounts at 1, a half bend and a 3000-sample render leave a refresh
    // pending, delay writes moved and filter, meter, vibrato and noise state non-zero. Every reset
    // and carry-over below is therefore checked against live values.
    g.params.global.modRouteMode = 2;
    g.params.global.modRouteAmountA = 1.0f;
    g.params.global.modRouteAmountB = 1.0f;
    g.bend = 0.5f; // bank tuning with modulation
    g.start (0, 50);
    g.render (3000);

    auto& v = g.voices[0];
    auto& s = internals (v);
    ASSERT_TRUE (s.refreshPending[0]);
    ASSERT_NE (s.delayWrite[1], 0);
    ASSERT_NE (s.filters[0].svf.low, 0.0f);
    // These are snapshots by value, taken before the restart, for the carry-over checks.
    const auto prevOutput = s.prevOutput;
    const auto meters = s.banks[1].meter;
    const double vibratoPhase = s.vibrato.phase;
    const auto noise = s.noise;
    ASSERT_NE (vibratoPhase, 0.0);
    ASSERT_NE (meters[0], 0.0);

    // New parameters set before the second start: the checks show the start applies the bank,
    // global and LFO rules with them.
    g.params.banks[0].octave = 1;
    g.params.banks[0].semitone = 7;
    g.params.banks[1].velocityToLevel = 1.0f;
    g.params.global.vibratoAttack = 0.2f;
    g.params.global.modRouteAmountA = 0.3f;
    g.params.global.modRouteAmountB = 0.6f;
    g.lfos = { LfoValues { 0, 2.0f, -1.0f, false }, LfoValues { 1, 2.0f, 0.0f, false },
               LfoValues { 2, 2.0f, 1.0f, false }, LfoValues { 0, 2.0f, 0.5f, false } };
    g.bend = 0.0f;
    g.start (0, 69, 0.5f);

    // Lifecycle and tuning.
    EXPECT_TRUE (s.active && s.gate && ! v.isFading());
    EXPECT_EQ (s.note, 69);
    EXPECT_EQ (s.velocity, 0.5f);
    EXPECT_FLOAT_EQ (s.levelGain[1], 0.4f); // the bank rule saw the new velocity
    // 440 × 2^(19/12) = 1318.51 Hz: at note start, the octave-and-semitone ratio is folded into
    // the bank frequency, and resonator 2 sits at three times it.
    EXPECT_NEAR (s.banks[0].frequency, 1318.5102276514797, 1e-9);
    EXPECT_NEAR (s.banks[0].resonators[2].frequency, 3.0 * 1318.5102276514797, 1e-8);
    // Overtone 1 of bank 1 at note 69: 2 × 440.
    EXPECT_NEAR (s.banks[1].resonators[1].frequency, 880.0, 1e-9);
    for (int b = 0; b < 3; ++b)
    {
        const auto& bank = s.banks[(size_t) b];
        EXPECT_FALSE (s.refreshPending[(size_t) b]);
        EXPECT_EQ (bank.buf0, (std::array<float, 4> {}));
        EXPECT_EQ (bank.buf1, (std::array<float, 4> {}));
        for (const auto& r : bank.resonators)
            EXPECT_TRUE (r.buf0 == 0.0f && r.buf1 == 0.0f);
        // Lines are cleared at the length that 44100 Hz gives.
        EXPECT_EQ (s.delayLines[(size_t) b], std::vector<float> (443, 0.0f));
        EXPECT_EQ (s.delayWrite[(size_t) b], 0);
    }

    // Stages restart.
    EXPECT_EQ (s.peak.value, 1.0f);
    EXPECT_EQ (s.peak.ramp, 0.0f);
    for (int e = 0; e < 4; ++e)
    {
        EXPECT_EQ (s.envOutput[(size_t) e], 0.0f);
        EXPECT_EQ (s.envIncrement[(size_t) e], 0.0f);
        EXPECT_EQ (s.envelopes[(size_t) e].stage, 0);
        EXPECT_TRUE (s.envelopes[(size_t) e].running);
    }
    const float lfoStart[4] = { 1.0f, -1.0f, 1.0f, -1.0f }; // lfoWave(0, shape, waveform)
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (s.lfos[(size_t) k].phase, 0.0f);
        EXPECT_NEAR (s.lfos[(size_t) k].value, lfoStart[k], 1e-7f) << k;
    }
    EXPECT_EQ (s.vibrato.fadeCounter, 0);
    EXPECT_EQ (s.vibrato.fade, 0.0f);
    // The smoothed route amounts jump straight to the new targets at start rather than gliding
    // from the old ones.
    EXPECT_EQ (s.smoothedA, 0.3f);
    EXPECT_EQ (s.smoothedB, 0.6f);
    for (const auto& f : s.filters)
        EXPECT_TRUE (f.svf.low == 0.0f && f.svf.high == 0.0f && f.svf.band == 0.0f && f.svf.notch == 0.0f);
    EXPECT_EQ (s.controlCounter, 0);

    // Carried over.
    EXPECT_EQ (s.prevOutput, prevOutput);
    // Previous output, meters, vibrato phase and noise state carry across note starts unchanged.
    EXPECT_EQ (s.banks[1].meter, meters);
    EXPECT_EQ (s.vibrato.phase, vibratoPhase);
    EXPECT_EQ (s.noise.generator, noise.generator);
    EXPECT_EQ (s.noise.s1, noise.s1);
    EXPECT_EQ (s.noise.s2, noise.s2);

    // Without a vibrato attack the vibrato is there at once.
    g.params.global.vibratoAttack = 0.0f;
    g.start (0);
    // With no attack, the vibrato fade starts full.
    EXPECT_EQ (s.vibrato.fade, 1.0f);
}

TEST (VoiceNoteStart, BankFrequenciesFollowTheNote)
{
    struct Case { int note; double frequency; };
    // Note n gives 440 × 2^((n − 69)/12): note 0 is 8.1758 Hz, note 127 is 12543.85 Hz, and note
    // 57 is one octave down at 220 Hz. Bank 2's octave −1 halves each of these.
    const Case cases[] = { { 69, 440.0 }, { 0, 8.175798915643707 }, { 127, 12543.853951415975 }, { 57, 220.0 } };
    for (const auto& c : cases)
    {
        Group g;
        g.params.banks[2].octave = -1;
        g.start (0, c.note);
        const auto& v = g.voices[0];
        const auto& s = internals (v);
        EXPECT_NEAR (s.banks[0].frequency, c.frequency, c.frequency * 1e-12) << c.note;
        EXPECT_NEAR (s.banks[2].frequency, 0.5 * c.frequency, c.frequency * 1e-12);
        // The resonators sit on the limits where the note is extreme.
        const double top = std::max (std::min (4.0 * c.frequency, 7056.0), 20.0);
        EXPECT_NEAR (s.banks[0].resonators[3].frequency, top, top * 1e-12);
    }
}

TEST (VoiceNoteStart, FadeOutKeepsTheEnvelopesOnTheirCourse)
{
    Group g;
    g.start (0);
    g.render (500);
    auto& v = g.voices[0];
    auto& s = internals (v);
    // Copied by value before fadeOut, for comparison afterwards.
    const auto env = s.envelopes[0];
    // fadeOut closes the gate but leaves envelope 0 at the same stage, remaining count and value,
    // still running, and the voice keeps sounding while it fades.
    v.fadeOut (0.01f);
    EXPECT_FALSE (s.gate);
    EXPECT_EQ (v.envelope (0).stage, env.stage);
    EXPECT_EQ (v.envelope (0).remaining, env.remaining);
    EXPECT_EQ (v.envelope (0).value, env.value);
    EXPECT_TRUE (v.envelope (0).running);
    EXPECT_TRUE (v.isSounding());
}
