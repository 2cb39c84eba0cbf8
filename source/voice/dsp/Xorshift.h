#pragma once

// White noise from Marsaglia's xorshift32: three shifts per sample, period
// 2^32 - 1 over the non-zero states. State 0 is a fixed point: a generator
// seeded with 0 stays silent.

#include "voice/dsp/Float4.h"

#include <cstdint>

namespace DSP
{

constexpr uint32_t xorshift32 (uint32_t s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Top 24 bits of the state scaled to [0, 1]. The factor is one step above
// 2^-24, so the largest state reaches 1.0 after rounding.
constexpr float noiseUniform (uint32_t s)
{
    return float (s >> 8) * 5.960465e-08f;
}

// Advances the generator and returns a sample in [-1, 1].
inline float whiteNoise (uint32_t& state)
{
    state = xorshift32 (state);
    return 2.0f * noiseUniform (state) - 1.0f;
}

// Four generators at once, each lane's state held as the bits of a float;
// lane by lane the same numbers as the scalar form.
template <typename V>
inline IfFloat4<V> xorshift32 (V s)
{
    s = bitXor (s, shiftLeftBits<13> (s));
    s = bitXor (s, shiftRightBits<17> (s));
    return bitXor (s, shiftLeftBits<5> (s));
}

template <typename V>
inline IfFloat4<V> whiteNoise (V& state)
{
    state = xorshift32 (state);
    return V (2.0f) * (convertIntBits (shiftRightBits<8> (state)) * V (5.960465e-08f)) - V (1.0f);
}

} // namespace DSP
