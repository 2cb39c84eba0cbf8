#include "render/Renderer.h"

#include "engine/PluginProcessor.h"
#include "render/MidiBlockScheduler.h"
#include "render/RenderPlayHead.h"
#include "render/TailDetector.h"

namespace
{
bool anyVoiceSounding (const VorlinV2AudioProcessor& processor)
{
    for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
        if (processor.getVoice (v).isSounding())
            return true;
    return false;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    float peak = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        peak = std::max (peak, buffer.getMagnitude (ch, start, numSamples));
    return peak;
}
} // namespace

double quietWindowSeconds (const VorlinV2AudioProcessor& processor)
{
    double seconds = 0.1;
    const auto* mix = processor.apvts.getRawParameterValue ("delayMix");
    const auto* time = processor.apvts.getRawParameterValue ("delayTime");
    if (mix != nullptr && time != nullptr && mix->load() > 0.0f)
        seconds += time->load() / 1000.0;
    return seconds;
}

RenderResult renderSong (VorlinV2AudioProcessor& processor, const Song& song,
                         const RenderSettings& settings, const RenderCallbacks& callbacks)
{
    const double rate = settings.sampleRate;
    const int blockSize = settings.blockSize;

    RenderPlayHead playHead (song.tempo, rate);
    processor.setPlayHead (&playHead);
    // Offline: the noise starts from the seed, so a render repeats to the bit.
    if (settings.noiseSeed)
        processor.setNoiseSeed (*settings.noiseSeed);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    // A processor with latency delivers its sound late: render that much
    // longer and leave out the start.
    const juce::int64 latency = std::max (0, processor.getLatencySamples());
    const auto songEnd = MidiBlockScheduler::toSamples (song.lengthSeconds, rate);
    TailDetector tail (songEnd + latency,
                       MidiBlockScheduler::toSamples (quietWindowSeconds (processor), rate),
                       MidiBlockScheduler::toSamples (settings.maxTailSeconds, rate));

    const MidiBlockScheduler scheduler (song.events, rate);
    const int numChannels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // Where the last voice fell silent, to the sample, whatever the block size.
    juce::int64 silentFrom = 0;

    RenderResult result;
    for (juce::int64 position = 0;; position += blockSize)
    {
        if (callbacks.shouldStop && callbacks.shouldStop())
        {
            result.stopped = true;
            break;
        }

        midi.clear();
        scheduler.fillBlock (position, blockSize, midi);
        playHead.setPosition (position);
        processor.processBlock (buffer, midi);

        for (const auto& e : processor.getVoiceEvents())
            if (e.kind == VoiceEvents::Kind::ended)
                silentFrom = std::max (silentFrom, position + e.sample);
        const auto end = tail.feed (buffer, position, blockSize, anyVoiceSounding (processor), silentFrom);
        const auto blockEnd = end >= 0 ? end : position + blockSize;
        const auto from = std::max (position, latency);
        if (blockEnd > from)
        {
            const int start = (int) (from - position);
            const int count = (int) (blockEnd - from);
            if (! callbacks.write (buffer, start, count))
            {
                result.writeFailed = true;
                break;
            }
            result.peak = std::max (result.peak, peakOf (buffer, start, count));
            result.numSamples += count;
        }

        if (callbacks.progress)
            callbacks.progress ({ (double) result.numSamples / rate, song.lengthSeconds });

        if (end >= 0)
        {
            result.tailCutOff = tail.wasCutOff();
            break;
        }
    }

    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return result;
}
