// Exciters: the peak pulse (attack ramp, decay, shape, when it runs) and the
// filtered noise (generator, low-pass, when it runs, "Noise Vol").
//
// After the first rendered sample of a note a resonator's buf0 is f times its
// input, so the first sample's excitation can be read straight off the bank.

#include "VoiceTestSupport.h"

#include "voice/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace VoiceTesting;
using DSP::FastMath::fastLog2;
using DSP::FastMath::fastPow2;

namespace
{
// Excitation of bank b on the first sample, from the resonator states.
float firstExcitation (const VorlinVoice& v, int b)
{
    const auto& bank = internals (v).banks[(size_t) b];
    return bank.buf0[0] / bank.f[0];
}

uint32_t xorshift (uint32_t s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

void allBlends (VoiceParameters& p, float blend)
{
    for (auto& b : p.banks)
        b.exciterBlend = blend;
}
} // namespace

TEST (PeakExciter, AttackDecayAndShapeGiveTheStepValues)
{
    struct Case { double sampleRate; float attack, decay, shape; float increment, multiplier, exponent; };
    const Case cases[] = {
        { 44100.0, 0.0f, 0.01f, 0.5f, 1.0f, 0.997735f, 50.0f },
        { 44100.0, 0.5f, 0.5f, 0.0f, 1.0f / 22050.0f, 0.99995465f, 0.0f },
        { 44100.0, 0.00002f, 0.00002f, 1.0f, 1.0f, 0.36787944f, 100.0f }, // 0.88 samples: no ramp, exp(-1)
        { 48000.0, 0.001f, 0.001f, 0.25f, 1.0f / 48.0f, 0.9793822f, 25.0f },
    };
    for (const auto& c : cases)
    {
        VorlinVoice v;
        auto& s = internals (v);
        v.prepare (c.sampleRate, 64);
        GlobalVoiceValues values;
        values.peakAttack = c.attack;
        values.peakDecay = c.decay;
        values.peakShape = c.shape;
        v.applyGlobalValues (values);
        EXPECT_NEAR (s.peak.attackIncrement, c.increment, c.increment * 1e-5f) << c.attack;
        EXPECT_NEAR (s.peak.decayMultiplier, c.multiplier, 1e-5f) << c.decay;
        EXPECT_FLOAT_EQ (s.peak.shapeExponent, c.exponent);
    }
}

TEST (PeakExciter, FirstSampleUsesTheRampAfterItsStepAndTheValueBeforeItsDecay)
{
    struct Case { float attack; float ramp; };
    const Case cases[] = {
        { 0.0f, 1.0f },                       // full pulse at once
        { 4.0f / 44100.0f, 0.25f },           // a four-sample ramp
    };
    for (const auto& c : cases)
    {
        Group g;
        peakOnly (g.params);
        g.params.global.peakAttack = c.attack;
        g.start (0);
        g.render (1);
        const auto& v = g.voices[0];
        const auto& s = internals (v);
        const float pulse = fastPow2 (fastLog2 (1.0f) * 50.0f) * c.ramp;
        EXPECT_NEAR (firstExcitation (v, 0), 0.25f * pulse, 1e-6f) << c.attack;
        EXPECT_NEAR (firstExcitation (v, 2), 0.25f * pulse, 1e-6f);
        EXPECT_NEAR (s.peak.ramp, c.ramp, 1e-6f);
        // The value decays only once the ramp is complete.
        EXPECT_EQ (s.peak.value, c.ramp >= 1.0f ? s.peak.decayMultiplier : 1.0f);
    }
}

TEST (PeakExciter, ALongAttackHoldsTheValueUntilTheRampIsComplete)
{
    Group g;
    peakOnly (g.params);
    g.params.global.peakAttack = 0.5f;
    g.start (0);
    const auto& peak = internals (g.voices[0]).peak;
    ASSERT_FLOAT_EQ (peak.attackIncrement, 1.0f / 22050.0f);

    // The ramp climbs by the increment per sample; the decay waits for it.
    float ramp = 0.0f, value = 1.0f;
    auto advance = [&] (int samples)
    {
        for (int i = 0; i < samples; ++i)
        {
            ramp = std::min (1.0f, ramp + peak.attackIncrement);
            if (ramp >= 1.0f)
                value *= peak.decayMultiplier;
        }
    };
    g.render (22000);
    advance (22000);
    EXPECT_EQ (peak.value, 1.0f);
    EXPECT_EQ (peak.ramp, ramp);
    EXPECT_NEAR (peak.ramp, 22000.0f / 22050.0f, 2e-4f);
    g.render (60);
    advance (60);
    EXPECT_EQ (peak.ramp, 1.0f);
    EXPECT_LT (peak.value, 0.99f); // decaying for some samples
    EXPECT_FLOAT_EQ (peak.value, value);
}

TEST (PeakExciter, ThePulseEndsWhenTheValueFallsBelowTheFloor)
{
    // peakDecay 0.01 s: 1e-4 is reached after ln(1e4) * 441 = 4061.8 samples.
    Group g;
    peakOnly (g.params);
    g.params.global.peakShape = 0.0f;
    g.start (0);
    g.render (4055);
    EXPECT_GT (internals (g.voices[0]).peak.value, 0.0001f);
    g.render (15);
    EXPECT_EQ (internals (g.voices[0]).peak.value, 0.0f);
    g.render (100);
    EXPECT_EQ (internals (g.voices[0]).peak.value, 0.0f); // and stays over
    EXPECT_EQ (internals (g.voices[0]).peak.ramp, 1.0f);
}

TEST (PeakExciter, RunsOnlyWhileSomeBankUsesIt)
{
    Group g;
    allBlends (g.params, 1.0f);
    g.start (0);
    g.render (300);
    EXPECT_EQ (internals (g.voices[0]).peak.value, 1.0f);
    EXPECT_EQ (internals (g.voices[0]).peak.ramp, 0.0f);

    // Turning one bank towards the pulse mid-note starts the pulse it never ran.
    auto bank = g.params.banks[1];
    bank.exciterBlend = 0.2f;
    g.voices[0].applyBankValues (1, bank);
    g.render (1);
    EXPECT_EQ (internals (g.voices[0]).peak.ramp, 1.0f);
    EXPECT_EQ (internals (g.voices[0]).peak.value, internals (g.voices[0]).peak.decayMultiplier);
}

TEST (ExciterNeeds, BlendThresholdsDecideWhichExcitersRun)
{
    struct Case { float blend; bool peak, noise; };
    const Case cases[] = {
        { 0.0f, true, false },
        { 0.001f, true, false },
        { 0.0011f, true, true },
        { 0.5f, true, true },
        { 0.999f, false, true },
        { 1.0f, false, true },
    };
    for (const auto& c : cases)
    {
        Group g;
        allBlends (g.params, c.blend);
        g.start (0);
        g.render (10);
        const auto& v = g.voices[0];
        const auto& s = internals (v);
        EXPECT_EQ (s.peak.ramp == 1.0f, c.peak) << c.blend;
        EXPECT_EQ (s.noise.generator != Group::seed (0), c.noise) << c.blend;
        EXPECT_EQ (s.noise.s2 != 0.0f, c.noise) << c.blend;
    }
}

TEST (NoiseExciter, FirstSampleIsTheFilteredXorshiftValue)
{
    Group g;
    allBlends (g.params, 1.0f);
    g.params.global.noiseCutoff = 2000.0f;
    g.params.global.noiseRes = 0.3f;
    g.start (0);
    g.render (1);
    const auto& v = g.voices[0];
    const auto& s = internals (v);

    const uint32_t state = xorshift (Group::seed (0));
    const float white = 2.0f * ((float) (state >> 8) * 5.960465e-08f) - 1.0f;
    const float gc = std::tan (3.14159265f * 2000.0f / 44100.0f);
    const float a1 = 1.0f / (1.0f + gc * (gc + 2.0f * (1.0f - 0.3f)));
    const float bp = gc * white * a1;
    const float lp = gc * bp;

    EXPECT_EQ (s.noise.generator, state);
    EXPECT_NEAR (s.noise.g, gc, 1e-6f);
    EXPECT_NEAR (s.noise.a1, a1, 1e-6f);
    EXPECT_NEAR (s.noise.s1, 2.0f * bp, 1e-6f);
    EXPECT_NEAR (s.noise.s2, 2.0f * lp, 1e-6f);
    EXPECT_NEAR (firstExcitation (v, 1), 0.25f * lp, 1e-7f);
}

TEST (NoiseExciter, CoefficientsLimitCutoffAndResonance)
{
    struct Case { float cutoff, res, usedCutoff, k; };
    const Case cases[] = {
        { 100.0f, 1.0f, 100.0f, 0.02f },
        { 10.0f, 0.0f, 20.0f, 2.0f },
        { 15000.0f, -0.5f, 12000.0f, 2.0f },
        { 5000.0f, 0.5f, 5000.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        Group g;
        g.params.global.noiseCutoff = c.cutoff;
        g.params.global.noiseRes = c.res;
        g.start (0);
        const float gc = std::tan (3.14159265f * c.usedCutoff / 44100.0f);
        EXPECT_NEAR (internals (g.voices[0]).noise.g, gc, gc * 1e-5f) << c.cutoff;
        EXPECT_NEAR (internals (g.voices[0]).noise.a1, 1.0f / (1.0f + gc * (gc + c.k)), 1e-5f) << c.res;
    }
}

TEST (NoiseExciter, NoiseVolumeSumIsTheFactorWithinZeroAndTwo)
{
    auto excitation = [] (bool routed, float amount)
    {
        Group g;
        allBlends (g.params, 1.0f);
        if (routed)
            g.params.slots[6] = slot (Mod::modWheel, Mod::noiseVolume, amount);
        g.wheel = 1.0f;
        g.start (0);
        g.render (1);
        EXPECT_EQ (internals (g.voices[0]).noise.generator, xorshift (Group::seed (0))); // the noise runs either way
        return firstExcitation (g.voices[0], 0);
    };
    const float plain = excitation (false, 0.0f);
    ASSERT_NE (plain, 0.0f);

    struct Case { float sum, factor; };
    const Case cases[] = { { 1.0f, 1.0f }, { 0.0f, 0.0f }, { 2.0f, 2.0f }, { 0.35f, 0.35f }, { 3.0f, 2.0f }, { -0.5f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (excitation (true, c.sum), c.factor * plain, std::fabs (plain) * 1e-6f) << c.sum;
}

TEST (NoiseExciter, NoiseVolumeFromTheVolumeEnvelopeFollowsIt)
{
    Group g;
    allBlends (g.params, 1.0f);
    g.params.slots[0] = slot (Mod::volumeEnvelope, Mod::noiseVolume, 1.0f);
    g.start (0);
    g.render (16); // the envelope output is 0 for 16 samples
    for (const auto& bank : internals (g.voices[0]).banks)
        EXPECT_EQ (bank.buf0, (std::array<float, 4> {}));
    EXPECT_NE (internals (g.voices[0]).noise.s2, 0.0f);
    g.render (1);
    EXPECT_NE (internals (g.voices[0]).banks[0].buf0[0], 0.0f);
}
