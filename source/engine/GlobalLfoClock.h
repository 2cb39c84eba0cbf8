#pragma once

#include "voice/dsp/LfoWave.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

// A free-running LFO shared by every voice: one phase for the whole
// instrument, rendered once per block into a buffer the voices read.
struct GlobalLfoClock
{
    void prepare (double newSampleRate, int maximumBlockSize)
    {
        sampleRate = std::max (newSampleRate, 1.0);
        phase = 0.0f;
        value = DSP::lfoWave (0.0f, shape, waveform);
        blockBuffer.assign ((size_t) std::max (maximumBlockSize, 0), 0.0f);
    }

    void set (int newWaveform, float newRate, float newShape) noexcept
    {
        waveform = std::clamp (newWaveform, 0, 2);
        rate = std::max (newRate, 0.001f);
        shape = std::clamp (newShape, -1.0f, 1.0f);
    }

    // Fills blockBuffer[offset .. offset + numSamples).
    void render (int offset, int numSamples) noexcept
    {
        const float increment = rate / (float) sampleRate;
        for (int i = 0; i < numSamples; ++i)
        {
            phase = phase + increment;
            phase = phase - std::floor (phase);
            value = DSP::lfoWave (phase, shape, waveform);
            blockBuffer[(size_t) (offset + i)] = value;
        }
    }

    void publish() noexcept
    {
        publishedValue.store (value, std::memory_order_relaxed);
        publishedPhase.store (phase, std::memory_order_relaxed);
    }

    double sampleRate = 44100.0;
    float rate = 1.0f;
    float phase = 0.0f;
    float value = 0.0f;
    float shape = 0.0f;
    int waveform = 0;
    std::vector<float> blockBuffer;

    std::atomic<float> publishedValue { 0.0f };
    std::atomic<float> publishedPhase { 0.0f };
};
