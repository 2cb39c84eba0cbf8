// The noise exciter's parts: the xorshift generator and the trapezoidal
// low-pass that colours it.

#include "voice/dsp/NoiseLowpass.h"
#include "voice/dsp/Xorshift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace
{

uint32_t bitsOf (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

// ---------------------------------------------------------------------------
// Generator

TEST (DspXorshift, KnownSequenceAndTheStuckZeroState)
{
    // First states from 0x12345678, worked out independently of this code.
    const uint32_t expected[] = { 0x87985AA5u, 0x155B24A3u, 0x4820F4C4u, 0x81B3AC98u };
    uint32_t s = 0x12345678u;
    for (uint32_t e : expected)
    {
        s = DSP::xorshift32 (s);
        EXPECT_EQ (s, e);
    }

    // State 0 is stuck: the "noise" is a constant -1, no longer noise at all.
    uint32_t zero = 0;
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ (DSP::whiteNoise (zero), -1.0f);
    EXPECT_EQ (zero, 0u);
}

TEST (DspXorshift, UniformSpansZeroToOne)
{
    EXPECT_EQ (DSP::noiseUniform (0u), 0.0f);
    EXPECT_EQ (DSP::noiseUniform (0xFFFFFFFFu), 1.0f);
    EXPECT_NEAR (DSP::noiseUniform (0x80000000u), 0.5f, 1e-7f);
}

TEST (DspXorshift, WhiteNoiseIsCentredWithTheVarianceOfAUniform)
{
    uint32_t s = 0x12345678u;
    double sum = 0.0, sumSquares = 0.0;
    float lo = 1.0f, hi = -1.0f;
    const int count = 200000;
    for (int n = 0; n < count; ++n)
    {
        const float w = DSP::whiteNoise (s);
        lo = std::min (lo, w);
        hi = std::max (hi, w);
        sum += w;
        sumSquares += double (w) * w;
    }
    EXPECT_GE (lo, -1.0f);
    EXPECT_LE (hi, 1.0f);
    EXPECT_LT (lo, -0.999f);
    EXPECT_GT (hi, 0.999f);
    EXPECT_NEAR (sum / count, 0.0, 0.01);
    EXPECT_NEAR (sumSquares / count, 1.0 / 3.0, 0.01);
}

// ---------------------------------------------------------------------------
// Low-pass

TEST (DspNoiseLowpass, CoefficientsLimitCutoffAndResonance)
{
    struct Case { float cutoff, resonance, sampleRate, g, a1; };
    const Case cases[] = {
        { 1000.0f, 0.0f, 48000.0f, 0.06554346f, 0.8807602f },
        { 12000.0f, 1.0f, 48000.0f, 1.0f, 0.4950495f },      // k = 0.02 at most
        { 5.0f, 0.5f, 44100.0f, 0.001424760f, 0.9985752f },  // cutoff raised to 20 Hz
        { 20000.0f, -0.5f, 44100.0f, 1.149541f, 0.2164255f }, // cutoff lowered to 12 kHz, k = 2
    };
    for (const auto& c : cases)
    {
        const auto k = DSP::noiseLowpassCoefficients (c.cutoff, c.resonance, c.sampleRate);
        EXPECT_NEAR (k.g, c.g, 2e-6f * std::max (1.0f, c.g)) << c.cutoff << " Hz";
        EXPECT_NEAR (k.a1, c.a1, 2e-6f) << c.cutoff << " Hz";
    }
}

// Steady-state peak of the low-pass for a unit sine.
float sinePeak (DSP::NoiseLowpassCoefficients k, float frequency, float sampleRate)
{
    float s1 = 0.0f, s2 = 0.0f, peak = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        const float x = float (std::sin (2.0 * 3.14159265358979323846 * frequency * n / sampleRate));
        const float y = DSP::noiseLowpassStep (s1, s2, k.g, k.a1, x);
        if (n > 36000)
            peak = std::max (peak, std::fabs (y));
    }
    return peak;
}

TEST (DspNoiseLowpass, UnityAtDcAndAPeakOfOneOverKAtTheCutoff)
{
    const auto k = DSP::noiseLowpassCoefficients (2000.0f, 0.75f, 48000.0f); // k = 0.5
    float s1 = 0.0f, s2 = 0.0f, y = 0.0f;
    for (int n = 0; n < 20000; ++n)
        y = DSP::noiseLowpassStep (s1, s2, k.g, k.a1, 1.0f);
    EXPECT_NEAR (y, 1.0f, 1e-5f);

    EXPECT_NEAR (sinePeak (k, 2000.0f, 48000.0f), 2.0f, 0.01f);
    EXPECT_LT (sinePeak (k, 16000.0f, 48000.0f), 0.05f);
}

template <typename V>
class DspNoiseLowpassFourLane : public ::testing::Test {};

#if VORLIN_HAS_SSE2
using FourLaneTypes = ::testing::Types<DSP::Float4Scalar, DSP::Float4Sse>;
#else
using FourLaneTypes = ::testing::Types<DSP::Float4Scalar>;
#endif
TYPED_TEST_SUITE (DspNoiseLowpassFourLane, FourLaneTypes);

TYPED_TEST (DspNoiseLowpassFourLane, EachLaneMatchesTheScalarFilterBitForBit)
{
    using V = TypeParam;
    const float cutoffs[4] = { 20.0f, 700.0f, 5000.0f, 12000.0f };
    const float resonances[4] = { 0.0f, 0.5f, 0.9f, 1.0f };

    float g[4], a1[4], s1[4] = {}, s2[4] = {};
    uint32_t generator[4] = { 0x12345678u, 1u, 0xDEADBEEFu, 0x80000000u };
    for (int i = 0; i < 4; ++i)
    {
        const auto k = DSP::noiseLowpassCoefficients (cutoffs[i], resonances[i], 44100.0f);
        g[i] = k.g;
        a1[i] = k.a1;
    }

    const V vg = V::fromLanes (g[0], g[1], g[2], g[3]), va1 = V::fromLanes (a1[0], a1[1], a1[2], a1[3]);
    V vs1 {}, vs2 {};
    for (int n = 0; n < 10000; ++n)
    {
        float x[4], y[4];
        for (int i = 0; i < 4; ++i)
        {
            x[i] = DSP::whiteNoise (generator[i]);
            y[i] = DSP::noiseLowpassStep (s1[i], s2[i], g[i], a1[i], x[i]);
        }
        const V vy = DSP::noiseLowpassStep (vs1, vs2, vg, va1, V::fromLanes (x[0], x[1], x[2], x[3]));
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_EQ (bitsOf (vy.get (i)), bitsOf (y[i])) << "sample " << n << " lane " << i;
            ASSERT_EQ (bitsOf (vs1.get (i)), bitsOf (s1[i]));
            ASSERT_EQ (bitsOf (vs2.get (i)), bitsOf (s2[i]));
        }
    }
}

} // namespace

TEST (DspNoiseLowpass, StaysBelowNyquistAtLowSampleRates)
{
    // At 22050 Hz the 12 kHz ceiling lies past Nyquist; the cutoff is held
    // below it so the filter stays stable.
    const auto c = DSP::noiseLowpassCoefficients (12000.0f, 0.5f, 22050.0f);
    EXPECT_GT (c.g, 0.0f);
    EXPECT_FLOAT_EQ (c.g, std::tan (3.14159265f * (0.45f * 22050.0f) / 22050.0f));

    float s1 = 0.0f, s2 = 0.0f, peak = 0.0f;
    uint32_t seed = 0x12345678u;
    for (int i = 0; i < 22050; ++i)
        peak = std::max (peak, std::fabs (DSP::noiseLowpassStep (s1, s2, c.g, c.a1, DSP::whiteNoise (seed))));
    EXPECT_LT (peak, 10.0f);
}

// The renderer steps a group's four generators as one vector; every lane must
// follow its own scalar sequence exactly.
TEST (DspXorshift, FourLaneGeneratorsFollowTheScalarSequences)
{
    const uint32_t seeds[4] = { 0x12345678u, 1u, 0xFFFFFFFFu, 0x80000000u };
    uint32_t scalar[4];
    std::memcpy (scalar, seeds, sizeof scalar);
    float bits[4];
    std::memcpy (bits, seeds, sizeof bits);
    auto sse = DSP::Float4::fromLanes (bits[0], bits[1], bits[2], bits[3]);
    auto portable = DSP::Float4Scalar::fromLanes (bits[0], bits[1], bits[2], bits[3]);

    for (int n = 0; n < 1000; ++n)
    {
        const auto a = DSP::whiteNoise (sse);
        const auto b = DSP::whiteNoise (portable);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float expected = DSP::whiteNoise (scalar[lane]);
            ASSERT_EQ (a.get (lane), expected) << "step " << n << " lane " << lane;
            ASSERT_EQ (b.get (lane), expected) << "step " << n << " lane " << lane;
        }
    }
}
