#pragma once

#include "render/TempoMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The transport of an offline render: always playing, at the song's tempo,
// positioned at the start of the block being rendered.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    RenderPlayHead (const TempoMap& tempo, double sampleRate);

    void setPosition (juce::int64 sample) noexcept { position = sample; }

    juce::Optional<PositionInfo> getPosition() const override;

private:
    const TempoMap& tempo;
    double sampleRate;
    juce::int64 position = 0;
};
