#include "render/WavFileOutput.h"

WavFileOutput::~WavFileOutput()
{
    // The writer finishes its header into the temporary file, which the
    // TemporaryFile then deletes.
    writer.reset();
    temporary.reset();
}

bool WavFileOutput::open (const juce::File& target, double sampleRate, int numChannels, SampleFormat format, juce::String& error)
{
    if (target.isDirectory())
    {
        error = "it is a folder";
        return false;
    }
    if (! target.getParentDirectory().isDirectory())
    {
        error = "the folder does not exist";
        return false;
    }

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);

    auto out = std::make_unique<juce::FileOutputStream> (temporary->getFile());
    if (! out->openedOk())
    {
        error = "cannot create a file in its folder (" + out->getStatus().getErrorMessage() + ")";
        temporary.reset();
        return false;
    }

    const int bits = format == SampleFormat::float32 ? 32 : 24;
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (out.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));
    if (writer == nullptr)
    {
        error = "no " + juce::String (bits) + "-bit WAV writer for " + juce::String (numChannels) + " channels";
        out.reset();
        temporary.reset();
        return false;
    }

    stream = out.release(); // now the writer's
    return true;
}

bool WavFileOutput::write (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    return writer->writeFromAudioSampleBuffer (buffer, start, numSamples) && stream->getStatus().wasOk();
}

juce::String WavFileOutput::writeError() const
{
    if (stream != nullptr && stream->getStatus().failed())
        return stream->getStatus().getErrorMessage();
    return "write failed";
}

bool WavFileOutput::commit (juce::String& error)
{
    // flush() completes the header; a write that failed outright shows in
    // the stream's status.
    const bool written = writer->flush() && stream->getStatus().wasOk();
    if (! written)
    {
        error = writeError();
        return false;
    }

    // The stream drops the error of a short write (a full disk, a file size
    // limit) when it empties its buffer while seeking, as the header update
    // does, so the last samples can go missing without a word: the size on
    // disk decides.
    const auto expectedSize = stream->getPosition();
    writer.reset();
    stream = nullptr;
    if (temporary->getFile().getSize() < expectedSize)
    {
        error = "the disk took only part of it";
        return false;
    }
    if (! temporary->overwriteTargetFileWithTemporary())
    {
        error = "cannot replace it with the new file";
        return false;
    }
    return true;
}
