#pragma once

#include <array>
#include <cstddef>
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

struct OutputFilterValues
{
    float cutoff = 4000.0f;
    float resonance = 1.0f;
    float pan = 0.0f;
    int32_t type = 0;
};

// In record order: the filter route comes last.
struct BankValues
{
    int32_t octave = 0;
    int32_t semitone = 0;
    float fineCents = 0.0f;
    float exciterBlend = 0.5f;
    float distortion = 0.0f;
    float pan = 0.0f;
    float level = 0.8f;
    float velocityToLevel = 0.0f;
    float vibratoDepth = 0.0f;
    float filterRoute = 0.0f;
};

struct ResonatorValues
{
    int32_t overtone = 0;
    float fineCents = 0.0f;
    float resonance = 0.9283178f;
    float gain = 0.0f; // dB
};

struct ModSlotValues
{
    bool enabled = false;
    int32_t source = 0;
    int32_t destination = 0;
    float amount = 0.0f;
};

// Per block, after tempo sync: the form in which LFO settings reach voices.
struct LfoValues
{
    int32_t waveform = 0;
    float rate = 1.0f;
    float shape = 0.0f;
    bool freeRunning = false;
};

// Everything a note start hands to a voice, group by group.
struct VoiceParameters
{
    static constexpr int numBanks = 3;
    static constexpr int numResonators = 4;
    static constexpr int numSlots = 8;
    static constexpr int numFilters = 2;

    GlobalVoiceValues global {};
    std::array<OutputFilterValues, numFilters> filters {};
    bool series = false;
    std::array<BankValues, numBanks> banks {};
    std::array<std::array<ResonatorValues, numResonators>, numBanks> resonators = defaultResonators();
    std::array<ModSlotValues, numSlots> slots {};

private:
    // Resonator k sits on overtone k by default.
    static std::array<std::array<ResonatorValues, numResonators>, numBanks> defaultResonators()
    {
        std::array<std::array<ResonatorValues, numResonators>, numBanks> r {};
        for (auto& bank : r)
            for (int k = 0; k < numResonators; ++k)
                bank[(std::size_t) k].overtone = k;
        return r;
    }
};

namespace ParameterCompare
{
// A NaN on either side counts as a change, so a bad value is never kept stale.
inline bool differs (float a, float b) { return ! (a == b); }
inline bool differs (int32_t a, int32_t b) { return a != b; }
inline bool differs (bool a, bool b) { return a != b; }

inline bool differs (const OutputFilterValues& a, const OutputFilterValues& b)
{
    return differs (a.cutoff, b.cutoff) || differs (a.resonance, b.resonance) || differs (a.pan, b.pan) || differs (a.type, b.type);
}

inline bool differs (const BankValues& a, const BankValues& b)
{
    return differs (a.octave, b.octave) || differs (a.semitone, b.semitone) || differs (a.fineCents, b.fineCents)
        || differs (a.exciterBlend, b.exciterBlend) || differs (a.distortion, b.distortion) || differs (a.pan, b.pan)
        || differs (a.level, b.level) || differs (a.velocityToLevel, b.velocityToLevel)
        || differs (a.vibratoDepth, b.vibratoDepth) || differs (a.filterRoute, b.filterRoute);
}

inline bool differs (const ResonatorValues& a, const ResonatorValues& b)
{
    return differs (a.overtone, b.overtone) || differs (a.fineCents, b.fineCents) || differs (a.resonance, b.resonance)
        || differs (a.gain, b.gain);
}

inline bool differs (const ModSlotValues& a, const ModSlotValues& b)
{
    return differs (a.enabled, b.enabled) || differs (a.source, b.source) || differs (a.destination, b.destination)
        || differs (a.amount, b.amount);
}

inline bool differs (const LfoValues& a, const LfoValues& b)
{
    return differs (a.waveform, b.waveform) || differs (a.rate, b.rate) || differs (a.shape, b.shape)
        || differs (a.freeRunning, b.freeRunning);
}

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
