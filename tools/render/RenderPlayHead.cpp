#include "render/RenderPlayHead.h"

RenderPlayHead::RenderPlayHead (const TempoMap& tempoMap, double rate)
    : tempo (tempoMap), sampleRate (rate)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> RenderPlayHead::getPosition() const
{
    const double seconds = (double) position / sampleRate;

    PositionInfo info;
    info.setIsPlaying (true);
    info.setTimeInSamples (position);
    info.setTimeInSeconds (seconds);
    info.setBpm (tempo.bpmAt (seconds));
    info.setPpqPosition (tempo.quarterNotesAt (seconds));
    return info;
}
