#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

class VorlinV2AudioProcessor;

namespace Fit
{

// One note played through the engine, offline, from a fixed noise seed:
// note-on at the first sample, note-off after holdSeconds, lengthSeconds of
// output, the two channels' mean.
struct NoteRequest
{
    int note = 60;
    float velocity = 1.0f;
    double holdSeconds = 1.0;
    double lengthSeconds = 1.0;
    double sampleRate = 48000.0;
};

std::vector<double> renderNote (VorlinV2AudioProcessor& processor, const NoteRequest& request);

// The same after replacing the processor's sound with a preset's state tree.
std::vector<double> renderNote (VorlinV2AudioProcessor& processor, const juce::ValueTree& sound, const NoteRequest& request);

} // namespace Fit
