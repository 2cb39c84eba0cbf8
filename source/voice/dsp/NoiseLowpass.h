#pragma once

// Resonant low-pass that colours the noise exciter: a trapezoidal
// (zero-delay-feedback) state-variable filter, which stays stable and keeps
// its tuning right up to the 12 kHz limit. The voice owns the states s1, s2
// and the coefficients g, a1; these are the rules that drive them.

#include "voice/dsp/Float4.h"

#include <cmath>

namespace DSP
{

struct NoiseLowpassCoefficients
{
    float g = 0.0f;
    float a1 = 1.0f;
};

// cutoff in Hz (used within 20 .. 12000), resonance 0 .. 0.99 (above that the
// peak would whistle on its own), sampleRate in Hz.
inline NoiseLowpassCoefficients noiseLowpassCoefficients (float cutoff, float resonance, float sampleRate)
{
    // Written so that a NaN lands on the lower bound.
    float fc = cutoff > 20.0f ? (cutoff < 12000.0f ? cutoff : 12000.0f) : 20.0f;
    // At rates below 24 kHz the 12 kHz limit would sit past Nyquist, where
    // the tangent turns negative and the filter blows up.
    fc = fc < 0.45f * sampleRate ? fc : 0.45f * sampleRate;
    const float res = resonance > 0.0f ? (resonance < 0.99f ? resonance : 0.99f) : 0.0f;
    const float k = 2.0f * (1.0f - res);

    NoiseLowpassCoefficients c;
    c.g = std::tan (3.14159265f * fc / sampleRate);
    c.a1 = 1.0f / (1.0f + c.g * (c.g + k));
    return c;
}

// One sample; returns the low-pass output. For float and both four-lane
// types, so the lanes of a group match the scalar filter.
template <typename T>
inline T noiseLowpassStep (T& s1, T& s2, T g, T a1, T x)
{
    const T bp = (g * (x - s2) + s1) * a1;
    const T lp = s2 + g * bp;
    s1 = T (2.0f) * bp - s1;
    s2 = T (2.0f) * lp - s2;
    return lp;
}

} // namespace DSP
