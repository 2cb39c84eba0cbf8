#pragma once

#include <array>
#include <cstdint>

// Plain parameter records that the processor hands to its voices. The
// processor's per-block snapshot and each voice's own copy share these
// layouts, so a hand-over is a plain copy.

struct EnvelopeStageValues
{
    static constexpr int numStages = 8;

    std::array<float, numStages> time { 0.01f, 0.12f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.3f };
    std::array<float, numStages> level { 1.0f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.0f };
    std::array<float, numStages> curve {};
};

struct GlobalVoiceValues
{
    float vibratoSpeed = 5.0f;
    float vibratoAttack = 0.0f;
    int32_t modRouteMode = 0;
    float modRouteAmountA = 0.0f;
    float modRouteAmountB = 0.0f;
    float peakAttack = 0.0f;
    float peakDecay = 0.01f;
    float peakShape = 0.5f;
    float noiseCutoff = 5000.0f;
    float noiseRes = 0.0f;
    std::array<EnvelopeStageValues, 4> envelopes {};
};

namespace ParameterCompare
{
// A NaN on either side counts as a change, so a bad value is never kept stale.
inline bool differs (float a, float b) { return ! (a == b); }
inline bool differs (int32_t a, int32_t b) { return a != b; }

template <typename T, std::size_t N>
bool differs (const std::array<T, N>& a, const std::array<T, N>& b)
{
    for (std::size_t i = 0; i < N; ++i)
        if (differs (a[i], b[i]))
            return true;
    return false;
}

inline bool differs (const EnvelopeStageValues& a, const EnvelopeStageValues& b)
{
    return differs (a.time, b.time) || differs (a.level, b.level) || differs (a.curve, b.curve);
}

inline bool differs (const GlobalVoiceValues& a, const GlobalVoiceValues& b)
{
    if (differs (a.vibratoSpeed, b.vibratoSpeed) || differs (a.vibratoAttack, b.vibratoAttack)
        || differs (a.modRouteMode, b.modRouteMode) || differs (a.modRouteAmountA, b.modRouteAmountA)
        || differs (a.modRouteAmountB, b.modRouteAmountB) || differs (a.peakAttack, b.peakAttack)
        || differs (a.peakDecay, b.peakDecay) || differs (a.peakShape, b.peakShape)
        || differs (a.noiseCutoff, b.noiseCutoff) || differs (a.noiseRes, b.noiseRes))
        return true;

    for (std::size_t e = 0; e < a.envelopes.size(); ++e)
        if (differs (a.envelopes[e], b.envelopes[e]))
            return true;
    return false;
}
} // namespace ParameterCompare
