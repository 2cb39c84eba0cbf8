#pragma once

#include "engine/RawParameters.h"
#include "voice/VoiceParameters.h"

// The voice-relevant parameters as one block reads them, and which groups
// changed since the block before. A change hands only its group to the
// playing voices.
struct VoiceParameterSnapshot
{
    struct LfoSettings
    {
        int32_t waveform = 0;
        int32_t division = 2;
        bool sync = false;
        bool freeRunning = false;
        float rate = 1.0f;
        float shape = 0.0f;
    };

    struct Changes
    {
        bool global = false;
        std::array<bool, VoiceParameters::numFilters> filters {};
        bool topology = false;
        std::array<bool, VoiceParameters::numBanks> banks {};
        std::array<std::array<bool, VoiceParameters::numResonators>, VoiceParameters::numBanks> resonators {};
        bool matrix = false;
    };

    void read (const RawParameters& raw) noexcept;

    // Every group counts as changed until a first snapshot exists.
    static Changes compare (const VoiceParameterSnapshot& previous, const VoiceParameterSnapshot& current, bool previousValid) noexcept;

    VoiceParameters voice {};
    std::array<LfoSettings, 4> lfos {};
};
