#pragma once

// The rules the factory set is held to (--verify), and the measure by which
// two presets count as different sounds.

#include "check/Character.h"

namespace check
{
// The limits, in one place.
namespace limits
{
constexpr double ceiling = 0.94;            // the safety limiter's threshold, linear
constexpr double noteSpreadDb = 3.0;        // each note to the preset's own C4
constexpr double bassFallAtC6Db = 6.0;      // how far a bass may fall at C6
constexpr double setSpreadDb = 3.0;         // each note to the set's median C4
constexpr double pitchCents = 5.0;          // strongest low partial to the note
constexpr double pinnedDb = -30.0;          // partial at the resonator limit at C6
constexpr double dcDbfs = -60.0;
constexpr double presetBalanceDb = 3.0;     // left over right, one preset
constexpr double setBalanceDb = 1.0;        // the same averaged over the set
constexpr double stereoWidthDb = -30.0;     // side under mid: any less is mono
constexpr double twinDistanceDb = 5.0;      // closest two presets may come
} // namespace limits

enum class Rule { file, finite, peak, chord, evenness, level, pitch, pinned, dc, stereo, twin, character };
constexpr int numRules = 12;
const char* ruleName (Rule rule);

struct Failure
{
    Rule rule;
    juce::String text;
};

struct Result
{
    PresetFile preset;
    PresetFigures figures;
    Character character;
    std::vector<Failure> failures;
    int nearest = -1; // index of the closest other preset
    double nearestDistance = notANumber;

    bool fails (Rule rule) const;
};

// Timbre and envelope distance in dB: the RMS difference of the
// third-octave spectra of C2, C4 and C6 (each to its loudest band, bands
// under -40 dB treated as -40, only bands where either sounds) and of the
// level course of C4 over its first three seconds (to its peak, floor -50),
// the four parts weighted alike.
double distance (const PresetFigures& a, const PresetFigures& b);

struct Pair
{
    int a = 0, b = 0;
    double distance = 0.0;
};

struct SetFigures
{
    double medianC4 = notANumber;
    double balanceDb = 0.0;
    std::vector<Pair> pairs; // closest first
    juce::StringArray failures; // of the set as a whole
};

// Applies every rule; fills each result's failures and nearest neighbour.
SetFigures judge (std::vector<Result>& results);
} // namespace check
