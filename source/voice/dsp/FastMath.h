#pragma once

// Cheap replacements for library maths on the audio path. Their errors are
// part of the sound (the peak exciter's pulse is fastPow2(fastLog2(x) * e)),
// so the constants stay exactly as they are.

#include "voice/dsp/CentsTable.h"
#include "voice/dsp/Float4.h"

#include <cstdint>
#include <cstring>

namespace DSP::FastMath
{

// Ratio of a detune in cents, -1200 .. +1200, by linear interpolation in a
// 1-cent table. The ends return the exact octave ratios.
inline float centsToRatio (float cents)
{
    if (cents <= -1200.0f)
        return 0.5f;
    if (cents >= 1200.0f)
        return 2.0f;
    if (cents != cents) // NaN would index nowhere; treat it as no detune
        return 1.0f;

    const float x = cents + 1200.0f;
    int i = int (x);

    // Cents a hair below +1200 round up to x = 2400.0f, which would read
    // centsTable[2401]. Interpolating from 2399 with fraction 1 lands on 2.0.
    if (i > centsTableSize - 2)
        i = centsTableSize - 2;

    const float a = centsTable[i];
    const float b = centsTable[i + 1];
    return a + (b - a) * (x - float (i));
}

// Rational tanh. Exactly +-1 at |x| = 3, overshoots to 1.00585 at |x| = 4 and
// is hard-limited beyond: that little bump is part of the distortion's tone.
inline float fastTanh (float x)
{
    if (x < -4.0f)
        return -1.0f;
    if (x > 4.0f)
        return 1.0f;
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

template <typename V>
VORLIN_KERNEL IfFloat4<V> fastTanh (const V& x)
{
    const V x2 = x * x;
    const V y = x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
    return select (lessThan (x, -4.0f), V (-1.0f), select (greaterThan (x, 4.0f), V (1.0f), y));
}

// log2 for x > 0 from the float's exponent bits plus a rational fit of the
// mantissa (placed in [0.5, 1)). Absolute error about 1e-4.
inline float fastLog2 (float x)
{
    int32_t i;
    std::memcpy (&i, &x, sizeof i);
    const uint32_t mBits = (uint32_t (i) & 0x007FFFFFu) | 0x3F000000u;
    float m;
    std::memcpy (&m, &mBits, sizeof m);
    return float (i) * 1.1920929e-07f - 124.22552f - 1.4980303f * m - 1.72588f / (0.35208872f + m);
}

template <typename V>
inline IfFloat4<V> fastLog2 (const V& x)
{
    const V i = convertIntBits (x);
    const V m = bitOr (bitAnd (x, V::fromBits (0x007FFFFFu)), V::fromBits (0x3F000000u));
    return i * 1.1920929e-07f - 124.22552f - 1.4980303f * m - 1.72588f / (0.35208872f + m);
}

// 2^p, building the float's bits directly. Below -126 the result sticks at
// the smallest normal float instead of going denormal. p must stay below 128.
inline float fastPow2 (float p)
{
    const float q = p > -126.0f ? p : -126.0f; // NaN goes to -126, as maxps does
    const float z = (q - float (int32_t (q))) + (p < 0.0f ? 1.0f : 0.0f);
    const float t = (q + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z) * 8388608.0f;
    const uint32_t bits = uint32_t (int32_t (t));
    float r;
    std::memcpy (&r, &bits, sizeof r);
    return r;
}

template <typename V>
inline IfFloat4<V> fastPow2 (const V& p)
{
    const V q = max (p, V (-126.0f));
    const V z = (q - convertIntBits (truncateToIntBits (q))) + bitAnd (lessThan (p, 0.0f), V (1.0f));
    const V t = (q + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z) * 8388608.0f;
    return truncateToIntBits (t);
}

// Bhaskara I's rational sine, approximating sin(2*pi*phase) for phase in
// [0, 1). Good to about 0.2 %, which a vibrato never reveals.
inline float bhaskaraSine (float phase)
{
    float sign = 1.0f;
    if (phase > 0.5f)
    {
        sign = -1.0f;
        phase -= 0.5f;
    }
    const float y = phase * (0.5f - phase);
    return sign * 64.0f * y / (5.0f - 16.0f * y);
}

} // namespace DSP::FastMath
