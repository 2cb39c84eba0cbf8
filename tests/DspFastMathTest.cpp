// Pitch tables, the cents lookup and the fast approximations.

#include "voice/dsp/FastMath.h"
#include "voice/dsp/PitchTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{

using namespace DSP::FastMath;

uint32_t bitsOf (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

// ---------------------------------------------------------------------------
// Ratio tables

TEST (DspPitchTables, OctaveAndSemitoneRatiosClampToTheirRange)
{
    struct Case { int step; double octave; double semitone; };
    // octaveRatio clamps its step to [-4, 4], so -20 gives 2^-4 = 0.0625 and 20 gives 16;
    // semitoneRatio clamps to [-11, 11], so 20 gives 2^(11/12).
    const Case cases[] = {
        { 0, 1.0, 1.0 },
        { 1, 2.0, std::exp2 (1.0 / 12.0) },
        { -4, 0.0625, std::exp2 (-4.0 / 12.0) },
        { 4, 16.0, std::exp2 (4.0 / 12.0) },
        { 7, 16.0, std::exp2 (7.0 / 12.0) },
        { -11, 0.0625, std::exp2 (-11.0 / 12.0) },
        { 11, 16.0, std::exp2 (11.0 / 12.0) },
        { -20, 0.0625, std::exp2 (-11.0 / 12.0) },
        { 20, 16.0, std::exp2 (11.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (DSP::octaveRatio (c.step), c.octave) << c.step;
        // The 1e-15 tolerance is a few double ulps near 1; the loop below then requires exact
        // equality for every step in range.
        EXPECT_NEAR (DSP::semitoneRatio (c.step), c.semitone, 1e-15) << c.step;
    }

    // Each entry is the double nearest to the exact power.
    for (int s = -11; s <= 11; ++s)
        EXPECT_EQ (DSP::semitoneRatio (s), double (std::exp2 ((long double) s / 12.0L))) << s;
}

TEST (DspCentsTable, EveryEntryIsTheSinglePrecisionPowerOfTwo)
{
    // Entry i stands for i - 1200 cents, so indices 0, 1200 and 2400 are -1200, 0 and +1200 cents:
    // exactly 0.5, 1 and 2.
    EXPECT_EQ (centsTable[0], 0.5f);
    EXPECT_EQ (centsTable[1200], 1.0f);
    EXPECT_EQ (centsTable[2400], 2.0f);

    for (int i = 0; i < centsTableSize; ++i)
    {
        // Computed in long double so the reference is closer than any float, letting the check
        // below demand correct rounding.
        const long double exact = std::exp2 ((long double) (i - 1200) / 1200.0L);
        const float nearest = float (exact);
        // One float ulp upward from the nearest value; an entry within half of it of the exact
        // power is the correctly rounded float.
        const float ulp = std::nextafter (nearest, 4.0f) - nearest;
        EXPECT_LE (std::fabs ((long double) centsTable[i] - exact), 0.5L * ulp) << "entry " << i;
        if (i > 0)
        {
            // Strictly increasing entries keep linear interpolation between neighbours increasing
            // as well.
            EXPECT_LT (centsTable[i - 1], centsTable[i]) << "entry " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// centsToRatio

TEST (DspCentsToRatio, EndsAreExactAndInteriorInterpolates)
{
    struct Case { float cents; float expect; };
    // Inputs past ±1200 cents, infinities included, saturate at the table ends 0.5 and 2. 1199.5
    // lands between entries 2399 and 2400 with fraction 0.5, and the expectation repeats that
    // interpolation exactly.
    const Case exact[] = {
        { 0.0f, 1.0f },
        { -1200.0f, 0.5f },
        { 1200.0f, 2.0f },
        { -5000.0f, 0.5f },
        { 5000.0f, 2.0f },
        { -std::numeric_limits<float>::infinity(), 0.5f },
        { std::numeric_limits<float>::infinity(), 2.0f },
        { 100.0f, centsTable[1300] }, // whole cents read the table directly
        { -700.0f, centsTable[500] },
        { 1199.5f, centsTable[2399] + (centsTable[2400] - centsTable[2399]) * 0.5f },
    };
    // Exact equality here, so the interpolation must be computed in this same order of float
    // operations.
    for (const auto& c : exact)
        EXPECT_EQ (centsToRatio (c.cents), c.expect) << c.cents;

    // Across the range the interpolation is as good as the float format allows.
    for (float cents = -1199.97f; cents < 1200.0f; cents += 0.731f)
        EXPECT_NEAR (centsToRatio (cents), std::exp2 (double (cents) / 1200.0), 3e-7 * std::exp2 (double (cents) / 1200.0)) << cents;
}

TEST (DspCentsToRatio, CentsJustBelowTheUpperEndStayInsideTheTable)
{
    // c + 1200 rounds up to 2400 for the last few floats below 1200: the
    // index must not move on to a 2402nd entry.
    float cents = std::nextafter (1200.0f, 0.0f);
    // Confirms the premise before the loop; on a platform where the sum did not round to 2400 the
    // loop would not reach the edge, so the test stops.
    ASSERT_EQ (cents + 1200.0f, 2400.0f);
    for (int n = 0; n < 64; ++n, cents = std::nextafter (cents, 0.0f))
    {
        // Each of these 64 inputs must give a ratio between the last two entries.
        const float r = centsToRatio (cents);
        EXPECT_LE (r, 2.0f) << cents;
        EXPECT_GE (r, centsTable[2399]) << cents;
    }
}

TEST (DspCentsToRatio, NaNMeansNoDetune)
{
    // NaN returns a ratio of exactly 1, the same as 0 cents.
    EXPECT_EQ (centsToRatio (std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

// ---------------------------------------------------------------------------
// fastTanh

TEST (DspFastTanh, KeyPointsOfTheCurve)
{
    struct Case { float x; float expect; float tolerance; };
    // Inside ±4 the expectations follow x(27 + x²) / (27 + 9x²): at 1 that is 28/36, at 3 it is
    // 108/108 = 1, and at 4 it is 172/171, just above 1; past 4 the output is clamped to ±1.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f },
        { 3.0f, 1.0f, 0.0f },
        { -3.0f, -1.0f, 0.0f },
        { 4.0f, 172.0f / 171.0f, 1e-6f }, // the overshoot: 1.00585
        { -4.0f, -172.0f / 171.0f, 1e-6f },
        { 4.001f, 1.0f, 0.0f }, // hard limit past 4
        { -4.001f, -1.0f, 0.0f },
        { 1e30f, 1.0f, 0.0f },
        { 0.5f, 0.5f * 27.25f / 29.25f, 1e-7f },
        { 1.0f, 28.0f / 36.0f, 1e-7f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (fastTanh (c.x), c.expect, c.tolerance) << c.x;

    // Checked with exact equality, so positive and negative inputs must take mirrored paths with
    // no rounding difference.
    for (float x = 0.0f; x < 5.0f; x += 0.037f)
        EXPECT_EQ (fastTanh (-x), -fastTanh (x)) << x;
}

// ---------------------------------------------------------------------------
// fastLog2 and fastPow2: constants checked against a double evaluation of
// the same formulas, shape checked against the true functions.

double log2Formula (float x)
{
    // Reads x's bits as an integer; scaled by 1.1920929e-07 (2^-23) it grows roughly with log2 x,
    // and the remaining terms correct it using m.
    int32_t i;
    std::memcpy (&i, &x, sizeof i);
    // Keeps the 23 mantissa bits and sets the exponent field so that m reads as a float in [0.5,
    // 1).
    const uint32_t mBits = (uint32_t (i) & 0x007FFFFFu) | 0x3F000000u;
    float m;
    std::memcpy (&m, &mBits, sizeof m);
    return double (i) * 1.1920929e-07 - 124.22552 - 1.4980303 * m - 1.72588 / (0.35208872 + m);
}

double pow2Formula (float p)
{
    // Inputs below -126, -inf included, are evaluated as -126, matching fastPow2's clamp.
    const double q = std::max (double (p), -126.0);
    // z is the fraction of q moved into [0, 1) for negatives: q = -2.25 gives q - trunc(q) =
    // -0.25, plus 1, so z = 0.75.
    const double z = q - std::trunc (q) + (p < 0.0f ? 1.0 : 0.0);
    // t * 2^23 read as float bits: the integer part of t is the biased
    // exponent, its fraction the mantissa.
    const double t = q + 121.274055 + 27.728024 / (4.8425255 - z) - 1.4901291 * z;
    // e is the biased exponent and t - e the mantissa fraction; t = 128.5 rebuilds 2^(128 - 127) ·
    // 1.5 = 3.
    const double e = std::floor (t);
    return std::exp2 (e - 127.0) * (1.0 + (t - e));
}

TEST (DspFastLog2, FollowsItsFormulaAndLog2)
{
    // Sweeps x from 2^-120 to 2^120 so every exponent and many mantissas are hit; 3e-5 allows
    // float rounding against the formula, 2e-4 the approximation's error against log2.
    for (double e = -120.0; e < 120.0; e += 0.0173)
    {
        const float x = float (std::exp2 (e));
        const float y = fastLog2 (x);
        EXPECT_NEAR (y, log2Formula (x), 3e-5) << x;
        EXPECT_NEAR (y, std::log2 (double (x)), 2e-4) << x;
    }
}

TEST (DspFastPow2, FollowsItsFormulaAndExp2)
{
    // Compared as ratios because the results span about 250 octaves; starting at -125.9 keeps the
    // sweep above the clamp.
    for (double p = -125.9; p < 127.0; p += 0.00917)
    {
        const float x = float (p);
        const double y = fastPow2 (x);
        EXPECT_NEAR (y / pow2Formula (x), 1.0, 5e-5) << x;
        EXPECT_NEAR (y / std::exp2 (double (x)), 1.0, 1e-4) << x;
    }
}

TEST (DspFastPow2, StopsAtTheSmallestNormalBelowMinus126)
{
    // The value at -126 is the clamp level, close to the smallest normal float 2^-126.
    const float floor = fastPow2 (-126.0f);
    EXPECT_NEAR (floor, std::exp2 (-126.0), 1e-4 * std::exp2 (-126.0));
    EXPECT_EQ (fastPow2 (-200.0f), floor);
    EXPECT_EQ (fastPow2 (-std::numeric_limits<float>::infinity()), floor);
    // Compared within 1e-4 rather than exactly, so the test only requires a finite result near the
    // floor for NaN.
    EXPECT_NEAR (fastPow2 (std::numeric_limits<float>::quiet_NaN()), floor, 1e-4 * floor); // never NaN
}

TEST (DspFastPow2, OfFastLog2GivesThePulsePower)
{
    // The peak exciter computes value^exponent as fastPow2(fastLog2(value) * exponent).
    struct Case { float value; float exponent; };
    // An absolute error in log2 becomes a relative error in the power multiplied by the exponent,
    // which is why the tolerance grows by 2e-4 per unit of exponent.
    const Case cases[] = { { 0.5f, 1.0f }, { 0.9f, 50.0f }, { 0.999f, 100.0f }, { 0.25f, 3.0f } };
    for (const auto& c : cases)
    {
        const double expect = std::pow (double (c.value), double (c.exponent));
        EXPECT_NEAR (fastPow2 (fastLog2 (c.value) * c.exponent) / expect, 1.0, 2e-4 * c.exponent + 1e-4)
            << c.value << "^" << c.exponent;
    }
}

// ---------------------------------------------------------------------------
// Four-lane forms give the scalar bits in every lane.

template <typename V>
class DspFastMathFourLane : public ::testing::Test {};

#if VORLIN_HAS_SSE2
using FourLaneTypes = ::testing::Types<DSP::Float4Scalar, DSP::Float4Sse>;
#else
using FourLaneTypes = ::testing::Types<DSP::Float4Scalar>;
#endif
// The SSE type is added only when SSE2 is available; the portable type always runs.
TYPED_TEST_SUITE (DspFastMathFourLane, FourLaneTypes);

TYPED_TEST (DspFastMathFourLane, MatchScalarBitForBit)
{
    using V = TypeParam;
    // A fixed seed makes the random lanes, and any failure, reproducible.
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> tanhIn (-6.0f, 6.0f);
    // Exponents down to -130 make some log2 inputs denormal floats.
    std::uniform_real_distribution<float> exponent (-130.0f, 120.0f);
    // Inputs below -126 exercise the clamp in both forms.
    std::uniform_real_distribution<float> powIn (-140.0f, 127.0f);

    for (int n = 0; n < 5000; ++n)
    {
        float t[4], l[4], p[4];
        for (int i = 0; i < 4; ++i)
        {
            t[i] = tanhIn (rng);
            l[i] = std::exp2 (exponent (rng));
            p[i] = powIn (rng);
        }
        if (n == 0)
        {
            // The first pass replaces the random lanes with edge values: ±4 at the tanh limit, -0,
            // infinity, signed zeros, the -126 clamp and a negative integer for pow2.
            t[0] = -4.0f; t[1] = 4.0f; t[2] = -0.0f; t[3] = std::numeric_limits<float>::infinity();
            p[0] = 0.0f; p[1] = -0.0f; p[2] = -126.0f; p[3] = -1.0f;
        }

        const V vt = fastTanh (V::fromLanes (t[0], t[1], t[2], t[3]));
        const V vl = fastLog2 (V::fromLanes (l[0], l[1], l[2], l[3]));
        const V vp = fastPow2 (V::fromLanes (p[0], p[1], p[2], p[3]));
        for (int i = 0; i < 4; ++i)
        {
            // Bit equality rather than nearness: a vector lane must reproduce the scalar result
            // exactly.
            EXPECT_EQ (bitsOf (vt.get (i)), bitsOf (fastTanh (t[i]))) << "tanh " << t[i];
            EXPECT_EQ (bitsOf (vl.get (i)), bitsOf (fastLog2 (l[i]))) << "log2 " << l[i];
            EXPECT_EQ (bitsOf (vp.get (i)), bitsOf (fastPow2 (p[i]))) << "pow2 " << p[i];
        }
    }
}

// ---------------------------------------------------------------------------
// bhaskaraSine

TEST (DspBhaskaraSine, PeaksAreExactAndTheCurveStaysCloseToSine)
{
    struct Case { float phase; float expect; };
    // Quarter-cycle points must be exact; the sweep below allows 0.0017 against the true sine.
    const Case cases[] = { { 0.0f, 0.0f }, { 0.25f, 1.0f }, { 0.5f, 0.0f }, { 0.75f, -1.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (bhaskaraSine (c.phase), c.expect) << c.phase;

    for (float phase = 0.0f; phase < 1.0f; phase += 0.00113f)
        EXPECT_NEAR (bhaskaraSine (phase), std::sin (2.0 * 3.14159265358979323846 * phase), 0.0017) << phase;
}

} // namespace
