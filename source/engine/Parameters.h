#pragma once

#include "engine/ParameterText.h"
#include "voice/ModMatrix.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The flat parameter set. IDs are the keys of every stored sound and never
// change; the creation order is the index order hosts see, and the indices
// below address the processor's cached raw-value pointers.
namespace Params
{
constexpr int numParameters = 257;
// The parameters of the first release. Those after them are playing
// settings a stored sound may lack: it then plays with their defaults.
constexpr int numFirstReleaseParameters = 255;

constexpr int numEnvelopes = 4;
constexpr int numStages = 8;
constexpr int numLfos = 4;
constexpr int numSlots = 8;
constexpr int numBanks = 3;
constexpr int numResonators = 4;
constexpr int numOutputFilters = 2;
constexpr int numSources = Mod::numSources;
constexpr int numDestinations = Mod::numDestinations;

// Creation-order indices (0-based).
namespace Index
{
    constexpr int vibratoSpeed = 0;
    constexpr int vibratoAttack = 1;
    constexpr int modRouteMode = 2;
    constexpr int modRouteAmountA = 3;
    constexpr int modRouteAmountB = 4;
    constexpr int peakAttack = 5;
    constexpr int peakDecay = 6;
    constexpr int peakShape = 7;
    constexpr int noiseCutoff = 8;
    constexpr int noiseRes = 9;

    // filter 0 or 1; field: 0 cutoff, 1 resonance, 2 pan, 3 type
    constexpr int outputFilter (int filter, int field) { return 10 + filter * 4 + field; }
    constexpr int filterTopology = 18;

    // envelope 0..3, stage 0..7; field: 0 time, 1 level, 2 curve
    constexpr int envelope (int env, int stage, int field) { return 19 + env * 24 + stage * 3 + field; }

    // lfo 0..3; field: 0 waveform, 1 rate, 2 sync, 3 division, 4 shape, 5 free running
    constexpr int lfo (int index, int field) { return 115 + index * 6 + field; }

    // slot 0..7; field: 0 enabled, 1 source, 2 destination, 3 amount
    constexpr int modSlot (int slot, int field) { return 139 + slot * 4 + field; }

    constexpr int masterVol = 171;
    constexpr int limiterEnabled = 172;
    constexpr int delayTime = 173;
    constexpr int delayFeedback = 174;
    constexpr int delayMix = 175;
    constexpr int delaySpread = 176;

    // bank 0..2; field in creation order: 0 octave, 1 semi, 2 fine, 3 peakNoise,
    // 4 dist, 5 pan, 6 vol, 7 sharedFilter, 8 velVol, 9 vibrato
    constexpr int bank (int bank, int field) { return 177 + bank * 26 + field; }

    // bank 0..2, resonator 0..3; field: 0 overtone, 1 fine, 2 res, 3 gain
    constexpr int resonator (int bank, int res, int field) { return 177 + bank * 26 + 10 + res * 4 + field; }

    // Playing settings, after the first release's parameters.
    constexpr int pitchBendRange = 255;
    constexpr int mpeEnabled = 256;
} // namespace Index

// ID builders; numbers are as users see them (banks, resonators, filters,
// LFOs and slots from 1; envelopes from 0; stages from 1).
juce::String outputFilterId (int filterNumber, const char* suffix);
juce::String envelopeId (int envNumber, int stageNumber, const char* suffix);
juce::String lfoId (int lfoNumber, const char* suffix);
juce::String modSlotId (int slotNumber, const char* suffix);
juce::String bankId (int bankNumber, const char* suffix);
juce::String resonatorId (int bankNumber, int resonatorNumber, const char* suffix);

const juce::StringArray& modSourceNames();
const juce::StringArray& modDestinationNames();
const juce::StringArray& lfoDivisionNames();

// Value text of the output-filter cutoffs.
juce::String cutoffToText (float hz);
float cutoffFromText (const juce::String& text);

// Every parameter of the layout is one of JUCE's kinds with value text in
// its unit and an eight-character short name for hosts that show one
// (VST3), and it implements this.
class HostFacing
{
public:
    virtual ~HostFacing() = default;

    // The plain value a text stands for, before the range is applied;
    // nothing when the text cannot be read. Hosts with a way to say "not
    // understood" (CLAP) use this rather than getValueForText.
    virtual std::optional<float> readText (const juce::String& text) const = 0;

    // The unit of a Float or Int parameter's text; nothing for choices and
    // switches.
    virtual std::optional<Unit> getUnit() const = 0;
};

// readText and getUnit of a layout parameter; nothing for any other.
std::optional<float> readValueText (const juce::AudioProcessorParameter& parameter, const juce::String& text);
std::optional<Unit> unitOf (const juce::AudioProcessorParameter& parameter);

// Longest short name any host gets.
constexpr int shortNameLength = 8;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace Params
