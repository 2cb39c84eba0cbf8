#pragma once

// What a player does to one note after striking it: its own bend (MPE's
// member-channel bend, a host's tuning expression), pressure, timbre, and a
// host's per-note volume and pan. The neutral record changes nothing.
struct VoiceExpression
{
    float bendSemitones = 0.0f; // added to the note's pitch
    float pressure = 0.0f;      // 0 to 1, the "Aftertouch" source
    float timbre = 0.0f;        // 0 to 1, the "Timbre" source
    float volume = 1.0f;        // linear gain, 0 to 4
    float pan = 0.5f;           // 0 left, 0.5 centre, 1 right
};
