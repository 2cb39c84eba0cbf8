#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Hands a song's events to the blocks of a render: each event goes into the
// block that holds its sample position, at its offset within that block.
class MidiBlockScheduler
{
public:
    // Events in time order with time stamps in seconds.
    MidiBlockScheduler (const std::vector<juce::MidiMessage>& events, double sampleRate);

    // Adds the events of samples [blockStart, blockStart + numSamples) to out.
    void fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& out) const;

    // Rounded to the nearest sample; 0 for negative or NaN, saturated far
    // beyond any render.
    static juce::int64 toSamples (double seconds, double sampleRate);

private:
    struct Event
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };

    std::vector<Event> events;
};
