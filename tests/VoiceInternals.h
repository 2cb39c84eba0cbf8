#pragma once

// The tests' view of a voice's working state: what its parameter rules
// derived and what rendering left there, to hold against the rules' numbers.
// The engine reaches a voice through its interface only.

#include "voice/VorlinVoice.h"

struct VoiceInternals
{
    static VoiceState& of (VorlinVoice& v) noexcept { return v; }
    static const VoiceState& of (const VorlinVoice& v) noexcept { return v; }
    static float modulationForDestination (const VorlinVoice& v, int d) noexcept { return v.modulationForDestination (d); }
};

inline VoiceState& internals (VorlinVoice& v) noexcept { return VoiceInternals::of (v); }
inline const VoiceState& internals (const VorlinVoice& v) noexcept { return VoiceInternals::of (v); }

// A voice the processor owns, which it hands out read-only: for tests that
// plant values to see what a block rewrites. The voices are not const
// objects, so writing through this is defined.
inline VoiceState& plantedInternals (const VorlinVoice& v) noexcept { return VoiceInternals::of (const_cast<VorlinVoice&> (v)); }
