// KellettResonantBandpass: coefficient rule, its limits, the response, and the
// four-lane step.

#include "voice/dsp/Float16.h"
#include "voice/dsp/Float8.h"
#include "voice/dsp/KellettResonantBandpass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>

namespace
{

uint32_t bitsOf (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

KellettResonantBandpass makeResonator (double sampleRate, double frequency, double resonance)
{
    KellettResonantBandpass r;
    r.frequency = frequency;
    r.resonance = resonance;
    r.prepare (sampleRate);
    return r;
}

TEST (DspResonatorCoefficients, FollowTheRuleAcrossTheRange)
{
    struct Case { double sampleRate, frequency, resonance; float f, feedback, tolerance; };
    const Case cases[] = {
        // d = 0.942412, fbMax = 2.14355 at 440 Hz / 48 kHz
        { 48000.0, 440.0, 0.9, 0.0575879f, 1.9752f, 2e-6f },
        { 48000.0, 440.0, 1.0, 0.0575879f, 2.143551f, 2e-6f }, // c + c/d = 2.2261, capped
        // 0.16 fs, the highest a voice ever asks for
        { 44100.0, 0.16 * 44100.0, 0.9, 0.9635073f, 27.21895f, 1e-3f }, // fbMax 29.54 not reached
        // above ~0.163 fs f freezes at 0.98 and the bound becomes 53.039997
        { 44100.0, 0.2 * 44100.0, 1.0, 0.98f, 53.039997f, 0.0f }, // 55.08 capped
        { 44100.0, 0.45 * 44100.0, 0.9, 0.98f, 0.95832f * 51.0f, 1e-4f },
    };

    for (const auto& c : cases)
    {
        const auto r = makeResonator (c.sampleRate, c.frequency, c.resonance);
        EXPECT_NEAR (r.f, c.f, 1e-6f) << c.frequency << " Hz at " << c.sampleRate;
        EXPECT_NEAR (r.feedback, c.feedback, c.tolerance) << c.frequency << " Hz, r = " << c.resonance;
    }
}

TEST (DspResonatorCoefficients, WithoutASampleRateNothingChanges)
{
    KellettResonantBandpass r;
    r.f = 0.123f;
    r.feedback = 1.5f;
    r.frequency = 1000.0;
    r.updateCoefficients();
    EXPECT_EQ (r.f, 0.123f);
    EXPECT_EQ (r.feedback, 1.5f);
}

// Steady-state peak of the resonator driven by a sine.
float steadyPeak (KellettResonantBandpass r, double frequency)
{
    float peak = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        const float y = r.process (0.01f * float (std::sin (2.0 * 3.14159265358979323846 * frequency * n / r.sampleRate)));
        if (n > 36000)
            peak = std::max (peak, std::fabs (y));
    }
    return peak;
}

TEST (DspResonatorResponse, PassesItsCentreAndRejectsFarFrequencies)
{
    const auto r = makeResonator (48000.0, 440.0, 0.9);
    const float centre = steadyPeak (r, 440.0);
    EXPECT_GT (centre, 4.0f * steadyPeak (r, 110.0));
    EXPECT_GT (centre, 4.0f * steadyPeak (r, 1760.0));
    EXPECT_GT (centre, 1.5f * steadyPeak (r, 370.0));
    EXPECT_GT (centre, 1.5f * steadyPeak (r, 523.0));
}

TEST (DspResonatorResponse, OutputTrailsTheStateByOneSampleAndScalesWithGain)
{
    auto r = makeResonator (48000.0, 440.0, 0.9);
    r.gain = 2.0f;
    auto unity = r;
    unity.gain = 1.0f;

    EXPECT_EQ (r.process (1.0f), 0.0f); // an impulse shows up one sample later
    unity.process (1.0f);
    EXPECT_NE (r.buf0, 0.0f);

    for (int n = 0; n < 100; ++n)
        EXPECT_EQ (r.process (0.0f), 2.0f * unity.process (0.0f)) << n;
}

// Peak level after a strike, early on and a second later.
std::pair<float, float> strike (KellettResonantBandpass r)
{
    r.process (1.0f);
    float early = 0.0f, late = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        const float y = std::fabs (r.process (0.0f));
        if (n < 2000) early = std::max (early, y);
        if (n > 46000) late = std::max (late, y);
    }
    return { early, late };
}

TEST (DspResonatorResponse, LowRingingDiesAwayFullRingingSustainsBounded)
{
    // r = 0.9 decays. Near r = 1 the feedback sits above the loop's stability
    // limit, so the resonator keeps singing; only the soft 1/(1 + 0.06 d^2)
    // term holds it below about 1.
    for (double frequency : { 440.0, 2000.0, 7000.0 })
    {
        const auto [early, late] = strike (makeResonator (48000.0, frequency, 0.9));
        EXPECT_GT (early, 0.0f) << frequency;
        EXPECT_LT (late, 1e-6f * early) << frequency;

        const auto [earlyFull, lateFull] = strike (makeResonator (48000.0, frequency, 1.0));
        EXPECT_GT (lateFull, 0.5f) << frequency;
        EXPECT_LT (lateFull, 1.0f) << frequency;
    }
}

template <typename V>
class DspResonatorFourLane : public ::testing::Test {};

#if VORLIN_HAS_SSE2
using FourLaneTypes = ::testing::Types<DSP::Float4Scalar, DSP::Float4Sse>;
#else
using FourLaneTypes = ::testing::Types<DSP::Float4Scalar>;
#endif
TYPED_TEST_SUITE (DspResonatorFourLane, FourLaneTypes);

TYPED_TEST (DspResonatorFourLane, EachLaneMatchesTheScalarResonatorBitForBit)
{
    using V = TypeParam;
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> freq (20.0, 0.2 * 48000.0);
    std::uniform_real_distribution<double> res (0.9, 1.0);
    std::uniform_real_distribution<float> gain (0.0f, 2.0f);
    std::uniform_real_distribution<float> input (-1.0f, 1.0f);

    for (int trial = 0; trial < 20; ++trial)
    {
        KellettResonantBandpass scalar[4];
        for (auto& r : scalar)
        {
            r = makeResonator (48000.0, freq (rng), res (rng));
            r.gain = gain (rng);
        }

        auto lane = [&] (auto member) {
            return V::fromLanes (scalar[0].*member, scalar[1].*member, scalar[2].*member, scalar[3].*member);
        };
        V buf0 = lane (&KellettResonantBandpass::buf0), buf1 = lane (&KellettResonantBandpass::buf1);
        const V f = lane (&KellettResonantBandpass::f), fb = lane (&KellettResonantBandpass::feedback);
        const V g = lane (&KellettResonantBandpass::gain);

        for (int n = 0; n < 2000; ++n)
        {
            float x[4];
            for (auto& v : x)
                v = (n % 500 == 0) ? 4.0f * input (rng) : 0.01f * input (rng); // strikes, then a hiss

            const V y = DSP::resonatorStep (buf0, buf1, f, fb, g, V::fromLanes (x[0], x[1], x[2], x[3]));
            for (int i = 0; i < 4; ++i)
            {
                const float expect = scalar[i].process (x[i]);
                ASSERT_EQ (bitsOf (y.get (i)), bitsOf (expect)) << "trial " << trial << " sample " << n << " lane " << i;
                ASSERT_EQ (bitsOf (buf0.get (i)), bitsOf (scalar[i].buf0));
                ASSERT_EQ (bitsOf (buf1.get (i)), bitsOf (scalar[i].buf1));
            }
        }
    }
}

} // namespace

// The renderer steps resonators in eight- and sixteen-lane vectors (pairs
// or all four of a bank); each lane must follow its own scalar resonator
// exactly.
template <typename Vector, int width>
void expectEachLaneMatchesTheScalarResonator()
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> freq (20.0, 0.2 * 48000.0);
    std::uniform_real_distribution<double> res (0.9, 1.0);
    std::uniform_real_distribution<float> input (-1.0f, 1.0f);

    KellettResonantBandpass scalar[width];
    alignas (64) float buf0[width], buf1[width], f[width], fb[width], g[width];
    for (int i = 0; i < width; ++i)
    {
        scalar[i] = makeResonator (48000.0, freq (rng), res (rng));
        scalar[i].gain = 0.25f * float (i + 1);
        buf0[i] = buf1[i] = 0.0f;
        f[i] = scalar[i].f;
        fb[i] = scalar[i].feedback;
        g[i] = scalar[i].gain;
    }
    auto b0 = Vector::load (buf0), b1 = Vector::load (buf1);
    for (int n = 0; n < 3000; ++n)
    {
        alignas (64) float x[width], out[width];
        for (auto& v : x)
            v = (n % 700 == 0) ? 4.0f * input (rng) : 0.01f * input (rng);
        DSP::resonatorStep (b0, b1, Vector::load (f), Vector::load (fb), Vector::load (g), Vector::load (x)).store (out);
        for (int i = 0; i < width; ++i)
            ASSERT_EQ (bitsOf (out[i]), bitsOf (scalar[i].process (x[i]))) << "width " << width << " sample " << n << " lane " << i;
    }
}

TEST (DspResonatorWideLanes, EachLaneMatchesTheScalarResonatorBitForBit)
{
    expectEachLaneMatchesTheScalarResonator<DSP::Float8, 8>();
    expectEachLaneMatchesTheScalarResonator<DSP::Float16, 16>();
}
