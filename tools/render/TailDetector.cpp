#include "render/TailDetector.h"

#include <cmath>

TailDetector::TailDetector (juce::int64 start, juce::int64 windowSamples, juce::int64 maxTailSamples)
    : tailStart (start),
      window (windowSamples),
      limit (start + maxTailSamples),
      threshold (juce::Decibels::decibelsToGain (silenceDecibels))
{
}

juce::int64 TailDetector::stopAtLimit (bool quietEnough)
{
    cutOff = ! quietEnough;
    return limit;
}

juce::int64 TailDetector::feed (const juce::AudioBuffer<float>& block, juce::int64 blockStart, int numSamples, bool stillSounding,
                                juce::int64 silentFrom)
{
    const int numChannels = block.getNumChannels();
    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = blockStart + i;
        if (s < tailStart)
            continue;

        const bool quietEnough = quietRun >= window && ! stillSounding && s >= silentFrom;
        if (s >= limit)
            return stopAtLimit (quietEnough);
        if (quietEnough)
            return s;

        bool loud = false;
        for (int ch = 0; ch < numChannels; ++ch)
            loud = loud || std::abs (block.getSample (ch, i)) >= threshold;
        quietRun = loud ? 0 : quietRun + 1;
    }

    const auto blockEnd = blockStart + numSamples;
    if (blockEnd < tailStart)
        return -1;

    const bool quietEnough = quietRun >= window && ! stillSounding;
    if (blockEnd >= limit)
        return stopAtLimit (quietEnough);
    return quietEnough ? blockEnd : -1;
}
