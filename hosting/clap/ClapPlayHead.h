#pragma once

#include "ClapAbi.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorlinclap
{
// The engine's view of the host transport: the block's transport record plus
// any transport events inside the block. Written and read on the audio
// thread only, inside process().
class ClapPlayHead final : public juce::AudioPlayHead
{
public:
    void clear() noexcept { valid = false; }

    // sampleTime: the block offset at which this record holds.
    void update (const clapabi::TransportEvent& t, std::uint32_t sampleTime) noexcept
    {
        transport = t;
        transportTime = sampleTime;
        valid = true;
    }

    void setCurrentSample (std::uint32_t sample) noexcept { currentSample = sample; }

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! valid)
            return {};

        using namespace clapabi;
        PositionInfo info;
        const auto flags = transport.flags;
        if ((flags & TransportFlag::hasTempo) != 0)
        {
            const double elapsed = currentSample > transportTime ? (double) (currentSample - transportTime) : 0.0;
            info.setBpm (transport.tempo + transport.tempoIncrement * elapsed);
        }
        if ((flags & TransportFlag::hasBeatsTimeline) != 0)
        {
            info.setPpqPosition ((double) transport.songPosBeats / fixedPointFactor);
            info.setPpqPositionOfLastBarStart ((double) transport.barStart / fixedPointFactor);
            info.setBarCount (transport.barNumber);
            info.setLoopPoints (LoopPoints { (double) transport.loopStartBeats / fixedPointFactor,
                                             (double) transport.loopEndBeats / fixedPointFactor });
        }
        if ((flags & TransportFlag::hasSecondsTimeline) != 0)
            info.setTimeInSeconds ((double) transport.songPosSeconds / fixedPointFactor);
        if ((flags & TransportFlag::hasTimeSignature) != 0)
            info.setTimeSignature (TimeSignature { transport.timeSigNumerator, transport.timeSigDenominator });
        info.setIsPlaying ((flags & TransportFlag::isPlaying) != 0);
        info.setIsRecording ((flags & TransportFlag::isRecording) != 0);
        info.setIsLooping ((flags & TransportFlag::isLoopActive) != 0);
        return info;
    }

private:
    clapabi::TransportEvent transport {};
    std::uint32_t transportTime = 0;
    std::uint32_t currentSample = 0;
    bool valid = false;
};
} // namespace vorlinclap
