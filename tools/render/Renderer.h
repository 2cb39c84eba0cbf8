#pragma once

#include "render/Song.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <optional>

class VorlinV2AudioProcessor;

struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 256;
    double maxTailSeconds = 30.0;
    // The noise's seed; without one, the engine's own offline seed.
    std::optional<std::uint32_t> noiseSeed;
};

struct RenderProgress
{
    double renderedSeconds = 0.0;
    double songSeconds = 0.0; // the tail follows
};

struct RenderCallbacks
{
    // Takes numSamples samples from start of the block's channels; false on a
    // write failure, which ends the render.
    std::function<bool (const juce::AudioBuffer<float>& block, int start, int numSamples)> write;
    std::function<void (const RenderProgress&)> progress; // optional, once per block
    std::function<bool()> shouldStop;                     // optional, asked once per block
};

struct RenderResult
{
    juce::int64 numSamples = 0; // written
    float peak = 0.0f;          // of what was written, as gain
    bool tailCutOff = false;    // the longest tail ended it, not silence
    bool writeFailed = false;
    bool stopped = false;
};

// Plays the song through the processor the way a host bounces offline:
// prepareToPlay, one processBlock per block with the block's MIDI and a play
// head, releaseResources at the end.
RenderResult renderSong (VorlinV2AudioProcessor& processor, const Song& song,
                         const RenderSettings& settings, const RenderCallbacks& callbacks);

// How long the output must stay quiet before the render may end: 100 ms, and
// more while the delay is mixed in, whose echoes can follow a silent gap as
// long as the delay time.
double quietWindowSeconds (const VorlinV2AudioProcessor& processor);
