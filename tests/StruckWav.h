#pragma once

// A WAV file of one struck 440 Hz partial (0.5 s decay) after 10 ms of
// silence, for the tests of fitting a sound to a recording.

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>

inline bool writeStruckWav (const juce::File& file, double seconds, double amplitude, double rate = 48000.0, int bits = 24)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::FileOutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (1, std::max (n, 0));
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate - 0.01;
        const double v = t < 0.0 ? 0.0 : amplitude * std::exp (-13.8 * t) * std::sin (2.0 * M_PI * 440.0 * t);
        buffer.setSample (0, i, (float) std::clamp (v, -1.0, 1.0));
    }
    return writer->writeFromAudioSampleBuffer (buffer, 0, n);
}
