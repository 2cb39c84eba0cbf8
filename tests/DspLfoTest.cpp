// The LFO wave function, scalar (library sine) and four-lane (polynomial sine).

#include "voice/dsp/LfoWave.h"

#include <gtest/gtest.h>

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

TEST (DspLfoWave, ShapesAndWaveforms)
{
    struct Case { float phase, shape; int waveform; float expect; };
    const Case cases[] = {
        // shape 0: symmetric triangle, -1 at 0, +1 at 0.5
        { 0.0f, 0.0f, 1, -1.0f }, { 0.25f, 0.0f, 1, 0.0f }, { 0.5f, 0.0f, 1, 1.0f }, { 0.75f, 0.0f, 1, 0.0f },
        // shape -1 / +1: falling / rising ramps (and just inside the ends)
        { 0.25f, -1.0f, 1, 0.5f }, { 0.25f, -0.99995f, 1, 0.5f }, { 0.0f, -1.0f, 1, 1.0f },
        { 0.25f, 1.0f, 1, -0.5f }, { 0.75f, 0.99995f, 1, 0.5f },
        // shape 0.5: the peak moves to p = 0.75
        { 0.75f, 0.5f, 1, 1.0f }, { 0.375f, 0.5f, 1, 0.0f }, { 0.875f, 0.5f, 1, 0.0f },
        // sine of the triangle: sin(base * pi/2)
        { 0.5f, 0.0f, 0, 1.0f }, { 0.0f, 0.0f, 0, -1.0f }, { 0.375f, 0.0f, 0, 0.70710678f },
        // square: +1 while base >= -shape, so shape 0 is high for p in [0.25, 0.75]
        { 0.25f, 0.0f, 2, 1.0f }, { 0.75f, 0.0f, 2, 1.0f }, { 0.2f, 0.0f, 2, -1.0f }, { 0.8f, 0.0f, 2, -1.0f },
        { 0.1f, 0.5f, 2, -1.0f }, { 0.2f, 0.5f, 2, 1.0f }, // shape 0.5: high once base >= -0.5
        // unknown waveforms are silent
        { 0.3f, 0.0f, 3, 0.0f }, { 0.3f, 0.0f, -1, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (DSP::lfoWave (c.phase, c.shape, c.waveform), c.expect, 1e-6f)
            << "p " << c.phase << " s " << c.shape << " w " << c.waveform;
}

TEST (DspLfoWave, PolynomialSineTracksTheLibrarySine)
{
    for (float y = -1.5707964f; y <= 1.5707964f; y += 1e-4f)
        EXPECT_NEAR (DSP::polySine (y), std::sin (double (y)), 4e-6) << y;
}

template <typename V>
class DspLfoWaveFourLane : public ::testing::Test {};

#if VORLIN_HAS_SSE2
using FourLaneTypes = ::testing::Types<DSP::Float4Scalar, DSP::Float4Sse>;
#else
using FourLaneTypes = ::testing::Types<DSP::Float4Scalar>;
#endif
TYPED_TEST_SUITE (DspLfoWaveFourLane, FourLaneTypes);

TYPED_TEST (DspLfoWaveFourLane, EachLaneMatchesTheScalarWaveWithThePolynomialSine)
{
    using V = TypeParam;
    std::mt19937 rng (23);
    std::uniform_real_distribution<float> phase (0.0f, 1.0f);
    std::uniform_real_distribution<float> shape (-1.0f, 1.0f);
    const float edgeShapes[] = { -1.0f, -0.9999f, 0.9999f, 1.0f, 0.0f };

    for (int n = 0; n < 4000; ++n)
    {
        const float s = n < 5 ? edgeShapes[n] : shape (rng);
        const int w = n % 4;
        float p[4];
        for (auto& v : p)
            v = phase (rng);
        if (n % 7 == 0)
            p[0] = (s + 1.0f) * 0.5f; // exactly at the triangle's peak

        const V y = DSP::lfoWave (V::fromLanes (p[0], p[1], p[2], p[3]), s, w);
        for (int i = 0; i < 4; ++i)
        {
            const float expect = w == DSP::lfoSine ? DSP::polySine (DSP::lfoWaveBase (p[i], s) * 1.5707964f)
                                                   : DSP::lfoWave (p[i], s, w);
            ASSERT_EQ (bitsOf (y.get (i)), bitsOf (expect)) << "p " << p[i] << " s " << s << " w " << w;
        }
    }
}

} // namespace
