#pragma once

#include "engine/MpeState.h"
#include "voice/VoiceExpression.h"

#include <array>

// Per voice: the channel its note came on, the key's polyphonic pressure and
// what the host set for the note (CLAP note expressions), and how these and
// the channels' state make the voice's expression. Audio thread.
template <int numVoices>
class NoteExpressions
{
public:
    // The host's per-note expressions the engine follows.
    enum class HostKind
    {
        tuning,     // semitones
        pressure,   // 0 to 1
        brightness, // 0 to 1, into Timbre
        volume,     // linear gain, 0 to 4
        pan         // 0 left, 0.5 centre, 1 right
    };

    // A new note on voice v forgets what the last one had.
    void start (int v, int channel) noexcept { notes[(size_t) v] = Note { channel }; }
    int channelOf (int v) const noexcept { return notes[(size_t) v].channel; }
    void setPolyPressure (int v, float value) noexcept { notes[(size_t) v].polyPressure = value; }

    void setHost (int v, HostKind kind, float value) noexcept
    {
        auto& n = notes[(size_t) v];
        switch (kind)
        {
            case HostKind::tuning: n.tuning = value; break;
            case HostKind::pressure: n.hostPressure = value; break;
            case HostKind::brightness: n.brightness = value; break;
            case HostKind::volume: n.volume = value; break;
            case HostKind::pan: n.pan = value; break;
        }
    }

    // The host's value first, then the key's, then the member channel's,
    // then the shared one.
    VoiceExpression of (int v, const MpeState& mpe) const noexcept
    {
        const auto& n = notes[(size_t) v];
        const auto firstSet = [] (float a, float b, float c, float shared) { return a >= 0.0f ? a : (b >= 0.0f ? b : (c >= 0.0f ? c : shared)); };
        VoiceExpression e;
        e.bendSemitones = mpe.memberBendSemitones (n.channel) + n.tuning;
        e.pressure = firstSet (n.hostPressure, n.polyPressure, mpe.channelPressure (n.channel), mpe.sharedPressure());
        e.timbre = firstSet (n.brightness, -1.0f, mpe.channelTimbre (n.channel), mpe.sharedTimbre());
        e.volume = n.volume;
        e.pan = n.pan;
        return e;
    }

private:
    struct Note
    {
        int channel = 0;
        float polyPressure = -1.0f; // negative: none received
        float tuning = 0.0f;
        float hostPressure = -1.0f;
        float brightness = -1.0f;
        float volume = 1.0f;
        float pan = 0.5f;
    };
    std::array<Note, numVoices> notes {};
};
