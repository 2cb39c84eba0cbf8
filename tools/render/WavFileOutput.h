#pragma once

#include "render/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// A WAV file written beside its destination under a temporary name and moved
// into place only by commit(): a failed or interrupted render leaves no
// partial file behind and leaves an existing file at the destination as it was.
class WavFileOutput
{
public:
    WavFileOutput() = default;
    ~WavFileOutput();

    // Checks the destination and creates the temporary file. On failure
    // returns false with the reason.
    bool open (const juce::File& destination, double sampleRate, int numChannels, SampleFormat format, juce::String& error);

    bool write (const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    // Finishes the file and replaces the destination with it. On failure
    // returns false with the reason.
    bool commit (juce::String& error);

    // Why the last write() failed.
    juce::String writeError() const;

private:
    juce::File destination;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer; // owns stream
    juce::FileOutputStream* stream = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WavFileOutput)
};
