#pragma once

#include "engine/RawParameters.h"
#include "voice/VoiceParameters.h"

// The voice-relevant parameters as one block read them, and which groups
// changed since the block before.
struct VoiceParameterSnapshot
{
    struct Changes
    {
        bool global = false;
    };

    void read (const RawParameters& raw) noexcept;

    // Every group counts as changed until a first snapshot exists.
    static Changes compare (const VoiceParameterSnapshot& previous, const VoiceParameterSnapshot& current, bool previousValid) noexcept;

    GlobalVoiceValues global {};
};
