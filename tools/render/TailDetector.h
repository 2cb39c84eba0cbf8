#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Decides where a render ends. From the song's end on, it waits until the
// output has stayed below the threshold for a whole window while nothing
// sounds any more; the longest tail bounds the wait.
class TailDetector
{
public:
    static constexpr float silenceDecibels = -90.0f;

    TailDetector (juce::int64 tailStart, juce::int64 windowSamples, juce::int64 maxTailSamples);

    // Looks at one rendered block starting at blockStart. stillSounding says
    // whether the source could still make sound after this block (a voice in
    // its release can be quiet for a while and rise again); when it cannot,
    // silentFrom is the sample from which it could not, so that the end does
    // not depend on where blocks start. Returns the end of the render (one
    // past its last sample) once it lies within or right after this block,
    // otherwise -1.
    juce::int64 feed (const juce::AudioBuffer<float>& block, juce::int64 blockStart, int numSamples, bool stillSounding,
                      juce::int64 silentFrom = 0);

    // True when the render ended at the longest tail, not in silence.
    bool wasCutOff() const noexcept { return cutOff; }

private:
    juce::int64 stopAtLimit (bool quietEnough);

    juce::int64 tailStart, window, limit;
    float threshold;
    juce::int64 quietRun = 0;
    bool cutOff = false;
};
