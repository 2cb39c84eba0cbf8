#pragma once

// The LFO wave function: one shape control morphs a falling ramp through a
// triangle into a rising ramp; the waveform picks a sine of that, the shape
// itself, or a square whose duty cycle follows the shape.
//
// Single values (processor LFOs, note starts, the editor) use the library
// sine. Four voices at once use a Taylor polynomial instead, so that no
// library call is made per sample; the two differ by a few 1e-6.

#include "voice/dsp/Float4.h"

#include <cmath>

namespace DSP
{

enum LfoWaveform : int { lfoSine = 0, lfoTriangle = 1, lfoSquare = 2 };

// Base shape in [-1, 1] at phase p in [0, 1), shape s in [-1, 1].
inline float lfoWaveBase (float p, float s)
{
    if (s <= -0.9999f)
        return 1.0f - 2.0f * p;
    if (s >= 0.9999f)
        return 2.0f * p - 1.0f;

    // Triangle from -1 up to +1 at p = m and back down to -1.
    const float m = (s + 1.0f) * 0.5f;
    if (p < m)
        return 2.0f * p / m - 1.0f;
    return 1.0f - 2.0f * (p - m) / (1.0f - m);
}

template <typename V>
inline IfFloat4<V> lfoWaveBase (const V& p, float s)
{
    if (s <= -0.9999f)
        return 1.0f - 2.0f * p;
    if (s >= 0.9999f)
        return 2.0f * p - 1.0f;

    const float m = (s + 1.0f) * 0.5f;
    const V rising = 2.0f * p / m - 1.0f;
    const V falling = 1.0f - 2.0f * (p - m) / (1.0f - m);
    return select (lessThan (p, m), rising, falling);
}

// sin(y) for |y| <= pi/2 by its Taylor series to y^9 (error below 4e-6 there).
template <typename T>
inline T polySine (T y)
{
    const T y2 = y * y;
    return y * (T (1.0f) + y2 * (T (-0.16666667f) + y2 * (T (0.008333334f) + y2 * (T (-0.0001984127f) + y2 * T (2.7557319e-06f)))));
}

inline float lfoWave (float phase, float shape, int waveform)
{
    const float base = lfoWaveBase (phase, shape);
    switch (waveform)
    {
        case lfoSine:     return std::sin (base * 1.5707964f);
        case lfoTriangle: return base;
        case lfoSquare:   return base >= -shape ? 1.0f : -1.0f;
        default:          return 0.0f;
    }
}

// Four phases sharing one shape and waveform, with the polynomial sine.
template <typename V>
inline IfFloat4<V> lfoWave (const V& phase, float shape, int waveform)
{
    const V base = lfoWaveBase (phase, shape);
    switch (waveform)
    {
        case lfoSine:     return polySine (base * 1.5707964f);
        case lfoTriangle: return base;
        case lfoSquare:   return select (greaterEqual (base, -shape), V (1.0f), V (-1.0f));
        default:          return V (0.0f);
    }
}

} // namespace DSP
