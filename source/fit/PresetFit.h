#pragma once

#include "fit/ModeEstimator.h"
#include "fit/Recording.h"
#include "fit/ResonatorInverse.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class VorlinV2AudioProcessor;

namespace Fit
{

struct FitOptions
{
    std::optional<int> note;     // the played note; estimated when absent
    double engineRate = 48000.0; // the sample rate the sound is fitted for
    std::function<void (double)> progress; // 0..1, from the fitting thread
    const std::atomic<bool>* cancel = nullptr;
};

// One resonator the fit uses, with what it was asked and what it gives.
struct FittedMode
{
    Mode measured;
    ResonatorSetting setting;
    int bank = 0;        // 0..2
    int resonator = 0;   // 0..3
    int harmonic = 1;    // overtone + 1
    double bankHz = 0.0; // the bank's frequency at the fitted note
    float levelDb = 0.0f;
};

struct FitResult
{
    bool ok = false;
    bool cancelled = false;
    std::string error;

    int note = 60;
    bool noteEstimated = false;
    int onset = 0;
    double recordingT30 = 0.0;
    std::vector<FittedMode> modes; // as placed, strongest first
    int modesFound = 0;            // partials the estimator returned
    std::map<std::string, float> values; // parameter ID to plain value
};

// The whole fit: onset, partials, pitch, the three banks, resonances from
// the decays, levels by rendering the sound and correcting each
// resonator's measured level, exciter and volume envelope. The processor
// is a scratch instance for the renders (its sound is replaced).
FitResult fitRecording (const Recording& recording, const FitOptions& options, VorlinV2AudioProcessor& scratch);

// The parameter state of a fitted sound: every parameter at its default but
// those the fit sets, in the layout's order, as a preset file holds it.
juce::ValueTree fittedState (VorlinV2AudioProcessor& processor, const FitResult& fit);

// The preset file's text for a state tree, as the preset library writes it.
juce::String presetText (const juce::ValueTree& state);

// How long a render for comparing with the recording holds the note and
// lasts: as long as the recording after its onset, at least a second.
double comparisonSeconds (const Recording& recording, const FitResult& fit);

} // namespace Fit
