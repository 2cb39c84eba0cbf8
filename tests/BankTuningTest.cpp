// Bank tuning at control steps: pitch and fine-tune modulation, pitch bend,
// vibrato depth and its limits, the return to the parameter tuning, and the
// resonator limits while modulated.

#include "VoiceTestSupport.h"

#include "voice/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VoiceTesting;
using DSP::FastMath::centsToRatio;

namespace
{
// Bank 1 frequency after the first control step of a note at 440 Hz.
double firstStepFrequency (Group& g, int bank = 0)
{
    // Starting and rendering one sample runs the note's first control step, so the returned
    // frequency already includes modulation, bend and vibrato; the default note is taken to be 440
    // Hz, the tuning the callers compare against.
    g.start (0);
    g.render (1);
    return internals (g.voices[0]).banks[(size_t) bank].frequency;
}

void expectResonatorsOn (const VorlinVoice& v, int b, double bankFrequency)
{
    const auto& bank = internals (v).banks[(size_t) b];
    for (int k = 0; k < 4; ++k)
    {
        // For example, a bank at 3000 Hz puts resonator 2 at 9000 Hz, which is limited to 7056 Hz.
        const double hz = std::max (std::min (bankFrequency * (k + 1), 0.16 * 44100.0), 20.0);
        EXPECT_NEAR (bank.resonators[(size_t) k].frequency, hz, hz * 1e-9) << "resonator " << k;
        // The coefficient is 2 sin(pi * hz / 44100), computed in float as the voice is expected to
        // do.
        EXPECT_NEAR (bank.f[(size_t) k], 2.0f * std::sin (3.14159265f * (float) (hz / 44100.0)), 1e-6f);
        EXPECT_EQ (bank.feedback[(size_t) k], bank.resonators[(size_t) k].feedback);
    }
}
} // namespace

TEST (BankTuning, OctaveAndFifthAboveTheNote)
{
    Group g;
    g.params.banks[0].octave = 1;
    g.params.banks[0].semitone = 7;
    g.start (0, 69);
    const auto& v = g.voices[0];
    const auto& s = internals (v);
    // Octave plus fifth is 19 semitones: 2^(19/12) = 2.9966, and 440 * 2.9966 = 1318.51 Hz at note
    // 69.
    EXPECT_NEAR (s.pitchRatio[0], 2.996614153753363, 1e-12);
    EXPECT_NEAR (s.banks[0].frequency, 1318.5102276514797, 1e-9);
    expectResonatorsOn (v, 0, 1318.5102276514797);

    // Without any modulation a control step leaves the tuning alone.
    const auto f = s.banks[0].f;
    // Control steps fall during these 100 samples, yet nothing asks for a refresh, so f must keep
    // the same bits.
    g.render (100);
    EXPECT_EQ (s.banks[0].f, f);
    EXPECT_FALSE (s.refreshPending[0]);
}

TEST (BankTuning, ModulationSumsTransposeTheBank)
{
    struct Case { const char* name; int destination; float amount, bend, fineCents; double factor; };
    // One unit of pitch modulation is an octave, one unit of fine tune is 100 cents and full bend
    // is two semitones; for instance, fine 90 cents plus 0.2 * 100 cents gives 2^(110/1200) =
    // 1.0656.
    const Case cases[] = {
        { "pitch +0.5: half an octave up", Mod::bank1Pitch, 0.5f, 0.0f, 0.0f, 1.4142135623730951 },
        { "pitch -1: an octave down", Mod::bank1Pitch, -1.0f, 0.0f, 0.0f, 0.5 },
        { "fine +0.5: 50 cents", Mod::bank1FineTune, 0.5f, 0.0f, 0.0f, 1.029302236643492 },
        { "fine 90 + 20 cents", Mod::bank1FineTune, 0.2f, 0.0f, 90.0f, 1.0656005016284842 },
        { "fine beyond +1200 cents", Mod::bank1FineTune, 15.0f, 0.0f, 100.0f, 2.0 },
        { "fine beyond -1200 cents", Mod::bank1FineTune, -15.0f, 0.0f, -100.0f, 0.5 },
        { "bend +1: two semitones", -1, 0.0f, 1.0f, 0.0f, 1.122462048309373 },
        { "bend -1", -1, 0.0f, -1.0f, 0.0f, 1.0 / 1.122462048309373 },
        { "bend and pitch together", Mod::bank1Pitch, 0.25f, 0.5f, 0.0f, std::exp2 (0.25 + 0.5 / 6.0) },
    };
    for (const auto& c : cases)
    {
        Group g;
        g.params.banks[0].fineCents = c.fineCents;
        // A destination of -1 marks a bend-only case with no matrix slot.
        if (c.destination >= 0)
            g.params.slots[5] = slot (Mod::modWheel, c.destination, c.amount);
        g.wheel = 1.0f;
        g.bend = c.bend;
        const double frequency = firstStepFrequency (g);
        EXPECT_NEAR (frequency, 440.0 * c.factor, 440.0 * c.factor * 2e-7) << c.name;
        EXPECT_TRUE (internals (g.voices[0]).refreshPending[0]) << c.name;
        expectResonatorsOn (g.voices[0], 0, frequency);
        // Other banks are bent too, but are not touched by a bank-1 slot.
        const double other = 440.0 * std::exp2 (c.bend / 6.0);
        EXPECT_NEAR (internals (g.voices[0]).banks[1].frequency, other, other * 2e-7) << c.name;
    }
}

TEST (BankTuning, AnLfoOnPitchSwingsTheBankByHalfAnOctave)
{
    Group g;
    // At 100 Hz a quarter period is 110.25 samples, so the first step sees -1 and the pitch amount
    // 0.5 puts the bank half an octave down.
    g.lfos[0] = { 2, 100.0f, 0.0f, false }; // square: -1 until a quarter period, then +1
    g.params.slots[0] = slot (Mod::lfo1, Mod::bank1Pitch, 0.5f);
    g.start (0);
    g.render (1);
    EXPECT_NEAR (internals (g.voices[0]).banks[0].frequency, 440.0 / std::sqrt (2.0), 1e-4);
    // Control steps are 16 samples apart, so samples 1 to 15 reuse the tuning from sample 0.
    g.render (15); // no control step in between: the tuning holds
    EXPECT_NEAR (internals (g.voices[0]).banks[0].frequency, 440.0 / std::sqrt (2.0), 1e-4);
    g.render (144); // last step at sample 144, phase 145 * 100 / 44100 = 0.33
    EXPECT_NEAR (internals (g.voices[0]).banks[0].frequency, 440.0 * std::sqrt (2.0), 1e-4);
}

// Full bend equals a two-semitone transpose of all three banks, so the two renders must agree to
// 1e-4 of the peak from the first sample on.
TEST (BankTuning, ABentVoiceSoundsLikeOneTransposedByTwoSemitones)
{
    // The re-tuned coefficients must already drive the first sample.
    Group bent, transposed;
    for (auto* g : { &bent, &transposed })
    {
        flatVolumeEnvelope (g->params);
        peakOnly (g->params);
    }
    bent.bend = 1.0f;
    transposed.params.banks[0].semitone = 2;
    transposed.params.banks[1].semitone = 2;
    transposed.params.banks[2].semitone = 2;
    bent.start (0);
    transposed.start (0);
    const auto a = bent.render (600);
    const auto b = transposed.render (600);
    EXPECT_LE (maxDifference (a.left, b.left), 1e-4f * peakOf (b.left));
}

TEST (BankTuning, VibratoSwingsByEightPercentAtFullDepth)
{
    Group g;
    g.params.banks[0].vibratoDepth = 1.0f;
    g.params.global.vibratoSpeed = 5.0f;
    g.start (0);
    // Full depth is 8 percent of the frequency, held as 0.08 in the base depth.
    EXPECT_FLOAT_EQ (internals (g.voices[0]).vibratoDepthBase[0], 0.08f);

    double lowest = 2.0, highest = 0.0;
    // A 5 Hz vibrato lasts 8820 samples, so 9600 samples take in a whole cycle and reach both
    // extremes of plus and minus 8 percent.
    for (int step = 0; step < 600; ++step) // 9600 samples, more than one 8820-sample cycle
    {
        g.render (16);
        const auto& v = g.voices[0];
        const auto& s = internals (v);
        const double ratio = s.banks[0].frequency / 440.0;
        EXPECT_NEAR (ratio, 1.0 + 0.08f * s.vibrato.value, 1e-6) << step;
        lowest = std::min (lowest, ratio);
        highest = std::max (highest, ratio);
    }
    EXPECT_NEAR (lowest, 0.92, 1e-4);
    EXPECT_NEAR (highest, 1.08, 1e-4);
    EXPECT_EQ (internals (g.voices[0]).banks[1].frequency, 440.0); // no vibrato depth there
}

TEST (BankTuning, VibratoFollowsItsFadeIn)
{
    Group g;
    g.params.banks[2].vibratoDepth = -1.0f;
    g.params.global.vibratoAttack = 0.1f; // 4410 samples
    g.start (0);
    // The last control step is at sample 800, so the fade has climbed 800 of its 4410 samples; the
    // depth of -1 turns the swing around.
    g.render (16 * 50 + 1);
    const auto& v = g.voices[0];
    const auto& s = internals (v);
    EXPECT_FLOAT_EQ (s.vibrato.fade, 800.0f / 4410.0f);
    EXPECT_NEAR (s.banks[2].frequency / 440.0, 1.0 - 0.08f * s.vibrato.value * s.vibrato.fade, 1e-6);
}

TEST (BankTuning, VibratoDepthModulationIsLimitedToEightPercent)
{
    struct Case { float depth, amount, now; };
    // The current depth is 0.08 * (depth + amount) limited to +-0.08: for example 0.5 - 0.25 gives
    // 0.02, while -1 - 3 gives -0.32 and is held at -0.08.
    const Case cases[] = {
        { 1.0f, 1.0f, 0.08f },
        { 0.0f, 0.5f, 0.04f },    // the matrix alone switches the vibrato on
        { -1.0f, -3.0f, -0.08f },
        { 0.5f, -0.25f, 0.02f },
    };
    for (const auto& c : cases)
    {
        Group g;
        g.params.banks[1].vibratoDepth = c.depth;
        g.params.slots[2] = slot (Mod::modWheel, Mod::bankVibratoDepth (1), c.amount);
        g.wheel = 1.0f;
        g.start (0);
        g.render (16 * 30 + 1);
        const auto& v = g.voices[0];
        const auto& s = internals (v);
        EXPECT_FLOAT_EQ (s.vibratoDepthNow[1], c.now) << c.depth << " + " << c.amount;
        EXPECT_FLOAT_EQ (s.vibratoDepthBase[1], 0.08f * c.depth);
        // The base depth keeps the parameter alone; only the current depth carries the matrix.
        EXPECT_NEAR (s.banks[1].frequency / 440.0, 1.0 + c.now * s.vibrato.value, 1e-6);
    }
}

TEST (BankTuning, VibratoNeedsASpeed)
{
    Group g;
    g.params.banks[0].vibratoDepth = 1.0f;
    g.params.global.vibratoSpeed = 0.0f;
    g.start (0);
    g.render (100);
    // With a speed of 0 the depth alone asks for no refresh, and the bank stays at exactly 440 Hz.
    EXPECT_FALSE (internals (g.voices[0]).refreshPending[0]);
    EXPECT_EQ (internals (g.voices[0]).banks[0].frequency, 440.0);
}

TEST (BankTuning, RemovingTheLastSlotRestoresTheParameterTuning)
{
    Group g;
    g.params.banks[0].fineCents = 30.0f;
    g.params.banks[0].vibratoDepth = 0.0f;
    g.params.slots[0] = slot (Mod::modWheel, Mod::bank1Pitch, 1.0f);
    g.params.slots[1] = slot (Mod::modWheel, Mod::bank1VibratoDepth, 0.5f);
    g.params.slots[2] = slot (Mod::modWheel, Mod::bank1FineTune, 0.5f);
    g.wheel = 1.0f;
    g.start (0);
    const auto staticF = internals (g.voices[0]).banks[0].f;
    const double staticFrequency = internals (g.voices[0]).banks[0].frequency;
    g.render (40);
    auto& v = g.voices[0];
    auto& s = internals (v);
    ASSERT_TRUE (s.refreshPending[0]);
    // An octave times 50 cents, with a loose tolerance because the 0.04 vibrato depth also moves
    // the frequency.
    ASSERT_NEAR (s.banks[0].frequency, 2.0 * 1.029302236643492 * staticFrequency, staticFrequency * 0.1);
    ASSERT_GT (s.pitchRatio[0], s.pitchRatioStatic[0] * 1.02);
    const float depth = s.vibratoDepthNow[0];
    ASSERT_FLOAT_EQ (depth, 0.04f);

    // Clearing every slot does not retune at once; the bank waits for a control step with
    // refreshPending still set.
    v.applyModSlots ({});
    g.render (7); // the next control step is at sample 48
    EXPECT_TRUE (s.refreshPending[0]);
    // Sample 48 is the control step that restores the static ratio, frequency and coefficients bit
    // for bit.
    g.render (2);
    EXPECT_FALSE (s.refreshPending[0]);
    EXPECT_EQ (s.pitchRatio[0], s.pitchRatioStatic[0]);
    EXPECT_NEAR (s.banks[0].frequency, staticFrequency, 1e-9);
    EXPECT_EQ (s.banks[0].f, staticF);
    EXPECT_EQ (s.vibratoDepthNow[0], depth); // kept from the last modulated step
}

TEST (BankTuning, ModulatedResonatorsStayWithinTheirLimits)
{
    struct Case { int note; float amount; double bankFrequency; };
    const Case cases[] = {
        { 100, 4.0f, 440.0 * std::pow (2.0, 31.0 / 12.0) * 16.0 },
        { 10, -4.0f, 440.0 * std::pow (2.0, -59.0 / 12.0) / 16.0 },
    };
    for (const auto& c : cases)
    {
        Group g;
        g.params.slots[0] = slot (Mod::modWheel, Mod::bank1Pitch, c.amount);
        g.wheel = 1.0f;
        g.start (0, c.note);
        g.render (1);
        const auto& v = g.voices[0];
        const auto& s = internals (v);
        EXPECT_NEAR (s.banks[0].frequency, c.bankFrequency, c.bankFrequency * 1e-6);
        expectResonatorsOn (v, 0, s.banks[0].frequency); // limited to 7056 Hz and 20 Hz
        // The held resonators must still render finite samples.
        EXPECT_TRUE (std::isfinite (g.render (200).left.back()));
    }
}
