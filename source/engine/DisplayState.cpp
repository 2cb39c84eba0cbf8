#include "engine/DisplayState.h"

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;
}

int DisplayState::representativeVoice() const noexcept
{
    const int last = lastStartedVoice.load (relaxed);
    if (last >= 0 && last < numVoices && voices[(size_t) last].sounding.load (relaxed))
        return last;
    for (int v = 0; v < numVoices; ++v)
        if (voices[(size_t) v].sounding.load (relaxed))
            return v;
    return -1;
}

void DisplayState::publishVoice (int v, const VorlinVoice& voice) noexcept
{
    auto& out = voices[(size_t) v];
    out.sounding.store (voice.isSounding(), relaxed);
    out.fading.store (voice.isFading(), relaxed);

    for (int e = 0; e < numEnvelopes; ++e)
    {
        const auto& env = voice.envelope (e);
        auto& shown = out.envelopes[(size_t) e];
        shown.stage.store (env.stage, relaxed);
        shown.running.store (env.running, relaxed);
        shown.position.store (env.playPosition(), relaxed);
        shown.output.store (voice.envelopeOutput (e), relaxed);
    }

    for (int k = 0; k < numLfos; ++k)
        out.lfoPhase[(size_t) k].store (voice.lfoPhase (k), relaxed);

    for (int b = 0; b < numBanks; ++b)
        for (int k = 0; k < numResonators; ++k)
            out.resonatorMeter[(size_t) b][(size_t) k].store ((float) voice.resonatorMeter (b, k), relaxed);

    std::uint32_t routed = 0;
    if (voice.isSounding())
        for (int d = 0; d < numDestinations; ++d)
            if (voice.isModulated (d))
            {
                routed |= 1u << d;
                out.modulation[(size_t) d].store (voice.destinationModulation (d), relaxed);
            }
    out.modulatedDestinations.store (routed, relaxed);
}

void DisplayState::publishBlock (int lastStarted, const std::array<LfoValues, numLfos>& lfoRecords, int sounding) noexcept
{
    for (int k = 0; k < numLfos; ++k)
        lfoFreeRunning[(size_t) k].store (lfoRecords[(size_t) k].freeRunning, relaxed);
    lastStartedVoice.store (lastStarted, relaxed);
    soundingVoices.store (sounding, relaxed);
    publishedBlocks.store (publishedBlocks.load (relaxed) + 1, relaxed);
}
