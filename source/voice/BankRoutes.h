#pragma once

// The pieces of a bank's signal path between its resonators and the output
// filters: the soft clipper, the FM delay-line step and the filter-route
// weights. Plain functions so that the renderer and the tests share them.

#include "voice/dsp/FastMath.h"
#include "voice/dsp/Float16.h"
#include "voice/dsp/Float8.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

namespace BankRoutes
{
// Four-point soft clipping of sum c against the previous sum p: averaging the
// curve over the segment between them tames the aliasing of a hard drive.
template <typename T>
inline T distort (T c, T p, T drive)
{
    using DSP::FastMath::fastTanh;
    const T delta = c - p;
    return T (0.25f) * (fastTanh (drive * c) + fastTanh (drive * (p + T (0.75f) * delta))
                        + fastTanh (drive * (p + T (0.5f) * delta)) + fastTanh (drive * (p + T (0.25f) * delta)));
}

// The same for four lanes, its four evaluations run as two eight-lane halves:
// half the instructions where the CPU has 256-bit registers, the same bits.
VORLIN_KERNEL DSP::Float4 distortEightLane (const DSP::Float4& c, const DSP::Float4& p, const DSP::Float4& drive)
{
    using DSP::Float4;
    using DSP::Float8;
    using DSP::FastMath::fastTanh;
    const Float4 delta = c - p;
    const Float8 drive8 = Float8::join (drive, drive);
    const Float8 first = fastTanh (drive8 * Float8::join (c, p + Float4 (0.75f) * delta));
    const Float8 second = fastTanh (drive8 * (Float8::join (p, p) + Float8::join (Float4 (0.5f), Float4 (0.25f)) * Float8::join (delta, delta)));
    return Float4 (0.25f) * (first.low() + first.high() + second.low() + second.high());
}

// The same with the four evaluations as one sixteen-lane vector, the first
// quarter on c itself (p + 1 * delta need not give c back).
VORLIN_KERNEL DSP::Float4 distortSixteenLane (const DSP::Float4& c, const DSP::Float4& p, const DSP::Float4& drive)
{
    using DSP::Float16;
    using DSP::Float4;
    using DSP::FastMath::fastTanh;
    alignas (64) static constexpr float step[16] = { 0, 0, 0, 0, 0.75f, 0.75f, 0.75f, 0.75f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.25f, 0.25f, 0.25f };
    alignas (64) static constexpr uint32_t firstQuarter[16] = { ~0u, ~0u, ~0u, ~0u };
    const Float4 delta = c - p;
    const Float16 along = Float16::repeat (p) + Float16::load (step) * Float16::repeat (delta);
    const Float16 x = select (Float16::load (reinterpret_cast<const float*> (firstQuarter)), Float16::repeat (c), along);
    const Float16 t = fastTanh (Float16::repeat (drive) * x);
    return Float4 (0.25f) * (t.quarter<0>() + t.quarter<1>() + t.quarter<2>() + t.quarter<3>());
}

// Share of a bank's signal sent to output filters 1 and 2.
struct Weights
{
    float w1, w2;
};

// Ring modes: route -1 feeds filter 1 only, +1 filter 2 only, 0 half each.
inline Weights ringWeights (float route)
{
    if (route < -1.0f) return { 1.0f, 0.0f };
    if (route > 1.0f) return { 0.0f, 1.0f };
    return { (1.0f - route) * 0.5f, (1.0f + route) * 0.5f };
}

// FM modes scale the signal by 0.5 after these weights: the same amounts.
inline Weights fmWeights (float route)
{
    if (route < -1.0f) return { 2.0f, 0.0f };
    if (route > 1.0f) return { 0.0f, 2.0f };
    return { 1.0f - route, 1.0f + route };
}

// Ring modulation of a bank by a modulator at depth amount.
template <typename T>
inline T ringFactor (T amount, T modulator)
{
    return (T (1.0f) - amount) + amount * DSP::FastMath::fastTanh (T (8.0f) * modulator);
}

// Delay-line phase modulation of the bank sample x: x is written at the
// write position and read back between 1 and span * amount + 1 samples
// later, the delay steered by the modulator. Returns the mix of dry and
// delayed signal; advances the write position.
inline float fmStep (std::vector<float>& line, int& write, float x, float modulator, float amount)
{
    using DSP::FastMath::fastTanh;
    const int length = (int) line.size();
    line[(size_t) write] = x;

    const float m = 8.0f * modulator;
    const float t = m < -4.0f ? 0.0f : (m > 4.0f ? amount : amount * (0.5f * fastTanh (m) + 0.5f));
    const int span = std::max (length - 2, 2);
    float position = (float) write - ((float) span * t + 1.0f);
    if (position < 0.0f)
        position += (float) length;

    // Never index outside the line, whatever the rounding.
    const int i = std::clamp ((int) position, 0, length - 1);
    const int j = i + 1 < length ? i + 1 : 0;
    const float frac = position - std::floor (position);
    const float y = line[(size_t) i] + (line[(size_t) j] - line[(size_t) i]) * frac;

    write = write + 1 < length ? write + 1 : 0;
    return x * (1.0f - amount) + amount * y;
}

// Bank pan, balance law: centred is full level on both sides, hard left is
// heard on the left only.
inline float panLeft (float pan) { return std::min (1.0f, 1.0f - std::clamp (pan, -1.0f, 1.0f)); }
inline float panRight (float pan) { return std::min (1.0f, 1.0f + std::clamp (pan, -1.0f, 1.0f)); }
} // namespace BankRoutes
