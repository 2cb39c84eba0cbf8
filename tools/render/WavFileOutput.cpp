#include "render/WavFileOutput.h"

#include "presets/UserFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
juce::String systemError (int error)
{
    auto text = juce::String (std::strerror (error));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}

// A seekable stream over a file descriptor that reports every failed or
// short write (JUCE's file stream drops some, see commit()).
class DescriptorStream : public juce::OutputStream
{
public:
    DescriptorStream (int descriptor, WavFileOutput::Status& s) : fd (descriptor), status (s) {}

    bool write (const void* data, size_t size) override
    {
        if (status.error != 0)
            return false;
        const auto* bytes = static_cast<const char*> (data);
        for (size_t done = 0; done < size;)
        {
            const auto n = ::pwrite (fd, bytes + done, size - done, (off_t) (position + (juce::int64) done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                status.error = n < 0 ? errno : ENOSPC;
                return false;
            }
            done += (size_t) n;
        }
        position += (juce::int64) size;
        status.size = std::max (status.size, position);
        return true;
    }

    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }
    void flush() override {}

private:
    int fd;
    WavFileOutput::Status& status;
    juce::int64 position = 0;
};
} // namespace

WavFileOutput::WavFileOutput() = default;

WavFileOutput::~WavFileOutput()
{
    // The writer finishes its header into the temporary file, which is then
    // removed (the Replacement) or closed (already unlinked).
    writer.reset();
    replacement.reset();
    if (scratch >= 0)
        ::close (scratch);
    if (device >= 0)
        ::close (device);
}

bool WavFileOutput::startWriter (int fd, double sampleRate, int numChannels, SampleFormat format, juce::String& error)
{
    auto out = std::make_unique<DescriptorStream> (fd, status);
    const int bits = format == SampleFormat::float32 ? 32 : 24;
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (out.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0));
    if (writer == nullptr)
    {
        error = "no " + juce::String (bits) + "-bit WAV writer for " + juce::String (numChannels) + " channels";
        return false;
    }
    out.release(); // now the writer's
    return true;
}

bool WavFileOutput::openScratch (juce::String& error)
{
    // Unlinked at once: nothing is left behind, however the program ends.
    const char* tmp = std::getenv ("TMPDIR");
    std::string folder = tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
    auto pattern = folder + "/vorlin-render-XXXXXX";
    scratch = ::mkostemp (pattern.data(), O_CLOEXEC);
    if (scratch < 0)
    {
        error = "cannot make a temporary file in " + juce::String (folder) + " (" + systemError (errno) + ")";
        return false;
    }
    ::unlink (pattern.c_str());
    return true;
}

bool WavFileOutput::open (const juce::File& destination, double sampleRate, int numChannels, SampleFormat format, juce::String& error)
{
    const auto path = destination.getFullPathName().toStdString();
    struct stat st {};
    if (::stat (path.c_str(), &st) == 0 && ! S_ISREG (st.st_mode))
    {
        if (S_ISDIR (st.st_mode))
        {
            error = "it is a folder";
            return false;
        }
        if (S_ISBLK (st.st_mode))
        {
            error = "it is a disk (a block device); a WAV file is not written onto one";
            return false;
        }

        kind = Kind::device;
        if (S_ISSOCK (st.st_mode))
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            if (path.size() >= sizeof (address.sun_path))
            {
                error = "the socket's path is too long to connect to";
                return false;
            }
            std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
            device = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (device < 0 || ::connect (device, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            {
                error = "cannot connect to the socket (" + systemError (errno) + ")";
                return false;
            }
        }
        else
        {
            // A FIFO waits here for its reader. The stop signals interrupt
            // the wait (they are caught without SA_RESTART).
            device = ::open (path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (device < 0)
            {
                error = errno == EINTR ? juce::String ("interrupted while waiting for a reader")
                                       : "cannot open it (" + systemError (errno) + ")";
                return false;
            }
            if (::isatty (device))
            {
                error = "it is a terminal; a WAV file is not written onto one";
                return false;
            }
        }
        return openScratch (error) && startWriter (scratch, sampleRate, numChannels, format, error);
    }

    // A regular file, a new name or a link to either: replaced in one step
    // in the folder of the link's target.
    kind = Kind::file;
    replacement = std::make_unique<UserFile::Replacement> (path);
    if (replacement->descriptor() < 0)
    {
        error = replacement->error();
        return false;
    }
    return startWriter (replacement->descriptor(), sampleRate, numChannels, format, error);
}

bool WavFileOutput::open (std::ostream& destination, double sampleRate, int numChannels, SampleFormat format, juce::String& error)
{
    kind = Kind::stream;
    sink = &destination;
    return openScratch (error) && startWriter (scratch, sampleRate, numChannels, format, error);
}

bool WavFileOutput::write (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    return writer->writeFromAudioSampleBuffer (buffer, start, numSamples) && status.error == 0;
}

juce::String WavFileOutput::writeError() const
{
    if (status.error == ENOSPC || status.error == EFBIG)
        return "the disk took only part of it (" + systemError (status.error) + ")";
    if (status.error != 0)
        return systemError (status.error);
    return "write failed";
}

bool WavFileOutput::deliver (juce::String& error)
{
    // The gathered file, start to end, into the device or stream.
    char buffer[1 << 16];
    for (juce::int64 offset = 0; offset < status.size;)
    {
        const auto n = ::pread (scratch, buffer, (size_t) std::min<juce::int64> ((juce::int64) sizeof (buffer), status.size - offset), (off_t) offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = "cannot read back the temporary file (" + systemError (n < 0 ? errno : EIO) + ")";
            return false;
        }
        if (kind == Kind::device ? ! UserFile::writeAll (device, buffer, (size_t) n) : ! sink->write (buffer, n).good())
        {
            error = kind == Kind::device ? "writing to it failed (" + systemError (errno) + ")" : juce::String ("writing to it failed");
            return false;
        }
        offset += n;
    }
    if (kind == Kind::stream && ! sink->flush().good())
    {
        error = "writing to it failed";
        return false;
    }
    return true;
}

bool WavFileOutput::commit (juce::String& error)
{
    // Destroying the writer completes the header.
    const bool flushed = writer->flush();
    writer.reset();
    if (! flushed || status.error != 0)
    {
        error = writeError();
        return false;
    }

    if (kind != Kind::file)
        return deliver (error);

    if (! replacement->commit (status.size))
    {
        error = replacement->error();
        return false;
    }
    return true;
}
