#include "fit/NoteRender.h"

#include "engine/PluginProcessor.h"

namespace Fit
{

std::vector<double> renderNote (VorlinV2AudioProcessor& processor, const NoteRequest& request)
{
    constexpr int blockSize = 256;
    processor.setNoiseSeed (VorlinV2AudioProcessor::defaultNoiseSeed);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (request.sampleRate, blockSize);
    processor.prepareToPlay (request.sampleRate, blockSize);

    const auto total = (juce::int64) std::llround (request.lengthSeconds * request.sampleRate);
    const auto release = (juce::int64) std::llround (request.holdSeconds * request.sampleRate);
    std::vector<double> out ((size_t) std::max<juce::int64> (0, total));
    juce::AudioBuffer<float> buffer (std::max (2, processor.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    const int channels = std::min (2, processor.getTotalNumOutputChannels());
    for (juce::int64 pos = 0; pos < total; pos += blockSize)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - pos);
        midi.clear();
        if (pos == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, request.note, request.velocity), 0);
        if (release >= pos && release < pos + blockSize)
            midi.addEvent (juce::MidiMessage::noteOff (1, request.note), (int) (release - pos));
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            double sum = 0.0;
            for (int ch = 0; ch < channels; ++ch)
                sum += buffer.getSample (ch, i);
            out[(size_t) (pos + i)] = sum / std::max (1, channels);
        }
    }
    processor.releaseResources();
    return out;
}

std::vector<double> renderNote (VorlinV2AudioProcessor& processor, const juce::ValueTree& sound, const NoteRequest& request)
{
    processor.getPresetManager().replaceParameterState (sound.createCopy());
    return renderNote (processor, request);
}

} // namespace Fit
