#pragma once

#include "voice/VorlinVoice.h"

#include <array>
#include <atomic>
#include <cstdint>

// What the editor may see of the voices. The audio thread publishes it once
// per block; the editor's timer reads it without a lock. Every field is a
// relaxed atomic (a plain move on x86): a reader gets each value whole but may
// mix two blocks, which a display shows for one frame at most. No panel reads
// a voice itself: its fields change while the audio thread renders.
struct DisplayState
{
    static constexpr int numVoices = 24;
    static constexpr int numEnvelopes = VorlinVoice::numEnvelopes;
    static constexpr int numLfos = VorlinVoice::numLfos;
    static constexpr int numBanks = VorlinVoice::numBanks;
    static constexpr int numResonators = ResonatorBank::size;
    static constexpr int numDestinations = Mod::numDestinations;

    struct Envelope
    {
        std::atomic<int> stage { 0 };
        std::atomic<bool> running { false };
        // Seconds from the note start along the stage times (the play head):
        // the stages before the current one, plus the part of the current
        // one already run. A loop brings it back.
        std::atomic<float> position { 0.0f };
        // The interpolated output the voice applies, 0 to 1.
        std::atomic<float> output { 0.0f };
    };

    struct Voice
    {
        // Sounding includes fading: the voice is busy until either ends.
        std::atomic<bool> sounding { false };
        std::atomic<bool> fading { false };
        std::array<Envelope, numEnvelopes> envelopes {};
        // The voice's own LFO phases, 0 to below 1 (a free-running LFO's
        // phase is its global clock's).
        std::array<std::atomic<float>, numLfos> lfoPhase {};
        // Display levels of the twelve resonators, sampled 30 times a second.
        std::array<std::array<std::atomic<float>, numResonators>, numBanks> resonatorMeter {};
        // The matrix at the block's end: bit d set when destination d is
        // routed, and each routed destination's sum (0 for the others).
        std::atomic<std::uint32_t> modulatedDestinations { 0 };
        std::array<std::atomic<float>, numDestinations> modulation {};
    };

    std::array<Voice, numVoices> voices {};
    // The LFO records' free-running flags of the latest block.
    std::array<std::atomic<bool>, numLfos> lfoFreeRunning {};
    // The voice most recently started by a note-on; -1 for none, and after a
    // preset load.
    std::atomic<int> lastStartedVoice { -1 };
    std::atomic<int> soundingVoices { 0 };
    // Blocks published so far: a reader can tell whether anything moved.
    std::atomic<uint32_t> publishedBlocks { 0 };

    // The voice a display follows: the last started voice while it sounds,
    // otherwise the lowest-numbered sounding voice, otherwise -1.
    int representativeVoice() const noexcept;

    // Audio thread.
    void publishVoice (int v, const VorlinVoice& voice) noexcept;
    void publishBlock (int lastStarted, const std::array<LfoValues, numLfos>& lfoRecords, int sounding) noexcept;

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<int>::is_always_lock_free
                       && std::atomic<bool>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
                   "the audio thread must never wait for a display");
    static_assert (numDestinations <= 32, "one bit per destination");
};
