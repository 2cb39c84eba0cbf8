#pragma once

// The modulation matrix's sources and destinations. The numbers are the
// slots' "source" and "destination" choice indices, stored in every preset:
// append only, never reorder.
namespace Mod
{
enum Source : int
{
    volumeEnvelope,
    envelope1,
    envelope2,
    envelope3,
    lfo1,
    lfo2,
    lfo3,
    lfo4,
    velocity,
    pitchBend,
    modWheel,
    aftertouch, // the key's polyphonic pressure, else its channel's, 0 to 1
    key,        // the voice's key: -1 at MIDI note 24, 0 at 60, +1 at 96
    timbre,     // CC 74 (per channel under MPE), 0 to 1
    numSources
};

enum Destination : int
{
    bank1Pitch,
    bank2Pitch,
    bank3Pitch,
    bank1Volume,
    bank2Volume,
    bank3Volume,
    modA,
    modB,
    filter1Cutoff,
    filter2Cutoff,
    noiseVolume,
    bank1FineTune,
    bank2FineTune,
    bank3FineTune,
    bank1VibratoDepth,
    bank2VibratoDepth,
    bank3VibratoDepth,
    numDestinations
};

// Envelope e (0 is the volume envelope) and LFO k (from 0).
constexpr Source envelope (int e) { return Source (volumeEnvelope + e); }
constexpr Source lfo (int k) { return Source (lfo1 + k); }
constexpr bool isEnvelope (int s) { return s >= volumeEnvelope && s <= envelope3; }
constexpr bool isLfo (int s) { return s >= lfo1 && s <= lfo4; }
constexpr int envelopeIndex (int s) { return s - volumeEnvelope; }
constexpr int lfoIndex (int s) { return s - lfo1; }
constexpr bool isExpression (int s) { return s == aftertouch || s == timbre; }

// Key tracking: three octaves either side of middle C make one unit.
constexpr float keyValue (int note) { return (float) (note - 60) / 36.0f; }

// Per bank b and output filter f, from 0.
constexpr Destination bankPitch (int b) { return Destination (bank1Pitch + b); }
constexpr Destination bankVolume (int b) { return Destination (bank1Volume + b); }
constexpr Destination filterCutoff (int f) { return Destination (filter1Cutoff + f); }
constexpr Destination bankFineTune (int b) { return Destination (bank1FineTune + b); }
constexpr Destination bankVibratoDepth (int b) { return Destination (bank1VibratoDepth + b); }
constexpr bool isDestination (int d) { return d >= 0 && d < numDestinations; }
} // namespace Mod
