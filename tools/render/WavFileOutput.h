#pragma once

#include "render/RenderOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <ostream>

namespace UserFile
{
class Replacement;
}

// Where a render's WAV goes, and nothing there until commit(). A WAV header
// names its length, so the samples are gathered in a temporary file first:
// - a regular file (or a new name) is replaced as one step, through links,
//   keeping its permissions: a failed or interrupted render leaves an
//   existing file as it was and no partial file behind;
// - a character device, FIFO or socket (/dev/null, a pipe to a player) is
//   written into, never renamed over; a folder, a disk or a terminal is
//   refused;
// - a stream (standard output) gets the whole file.
class WavFileOutput
{
public:
    WavFileOutput();
    ~WavFileOutput();

    // Checks the destination and prepares the temporary file. On failure
    // returns false with the reason. Opening a FIFO waits for its reader,
    // as a shell redirection does; a stop signal ends the wait.
    bool open (const juce::File& destination, double sampleRate, int numChannels, SampleFormat format, juce::String& error);
    bool open (std::ostream& destination, double sampleRate, int numChannels, SampleFormat format, juce::String& error);

    bool write (const juce::AudioBuffer<float>& buffer, int start, int numSamples);

    // Finishes the file and hands it to the destination. On failure returns
    // false with the reason.
    bool commit (juce::String& error);

    // Why the last write() failed.
    juce::String writeError() const;

    struct Status
    {
        juce::int64 size = 0; // bytes written so far, header included
        int error = 0;        // errno of the first failed write
    };

private:
    enum class Kind
    {
        file,
        device,
        stream
    };

    bool startWriter (int fd, double sampleRate, int numChannels, SampleFormat format, juce::String& error);
    bool openScratch (juce::String& error);
    bool deliver (juce::String& error);

    Kind kind = Kind::file;
    std::unique_ptr<UserFile::Replacement> replacement; // Kind::file
    int scratch = -1;                                   // the gathered WAV for a device or stream
    int device = -1;
    std::ostream* sink = nullptr;
    Status status;
    std::unique_ptr<juce::AudioFormatWriter> writer; // owns its stream

    JUCE_DECLARE_NON_COPYABLE (WavFileOutput)
};
