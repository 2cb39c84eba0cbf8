#include "presets/UserFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UserFile
{
namespace
{
    struct Descriptor
    {
        int fd = -1;
        ~Descriptor() { if (fd >= 0) ::close (fd); }
    };

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto n = ::write (fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= (size_t) n;
        }
        return true;
    }
}

std::optional<juce::MemoryBlock> read (const juce::File& file, size_t maxBytes)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer; it is refused below as not regular anyway.
    Descriptor d { ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) };
    if (d.fd < 0)
        return std::nullopt;

    struct stat st {};
    if (::fstat (d.fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_size < 0 || (size_t) st.st_size > maxBytes)
        return std::nullopt;

    // The size is read again as the data arrives: the file may grow.
    juce::MemoryBlock block ((size_t) st.st_size + 1);
    size_t total = 0;
    for (;;)
    {
        if (total == block.getSize())
        {
            if (total > maxBytes)
                return std::nullopt;
            block.setSize (juce::jmin (maxBytes + 1, total * 2 + 1));
        }
        const auto n = ::read (d.fd, static_cast<char*> (block.getData()) + total, block.getSize() - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        total += (size_t) n;
    }
    if (total > maxBytes)
        return std::nullopt;
    block.setSize (total);
    return block;
}

std::optional<juce::String> readText (const juce::File& file, size_t maxBytes)
{
    auto block = read (file, maxBytes);
    if (! block)
        return std::nullopt;
    return juce::String::createStringFromData (block->getData(), (int) block->getSize());
}

juce::File resolveLinks (const juce::File& file)
{
    auto f = file;
    // A bound like the kernel's own (ELOOP): a loop of links ends somewhere.
    for (int hops = 0; hops < 40 && f.isSymbolicLink(); ++hops)
    {
        const auto target = f.getNativeLinkedTarget();
        if (target.isEmpty())
            break;
        f = f.getParentDirectory().getChildFile (target);
    }
    return f;
}

bool replace (const juce::File& file, const void* data, size_t size)
{
    const auto target = resolveLinks (file);
    const auto path = target.getFullPathName();

    struct stat old {};
    const bool exists = ::stat (path.toRawUTF8(), &old) == 0;
    if (exists && ! S_ISREG (old.st_mode))
        return false;

    // Hidden and not ending in the real extension, so a leftover is never
    // taken for a preset or a skin. Created with 0666 so the umask applies
    // to a new file; an old file's mode is copied below.
    std::string temp;
    Descriptor d;
    for (int attempt = 0; attempt < 16 && d.fd < 0; ++attempt)
    {
        temp = target.getSiblingFile ("." + target.getFileName() + "-"
                                      + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp")
                   .getFullPathName().toStdString();
        d.fd = ::open (temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (d.fd < 0 && errno != EEXIST)
            break;
    }
    if (d.fd < 0)
        return false;

    bool ok = true;
    if (exists)
    {
        // Keep the owner when we may (root saving a user's file).
        if (::fchown (d.fd, old.st_uid, old.st_gid) != 0) {}
        ok = ::fchmod (d.fd, old.st_mode & 07777) == 0;
    }

    ok = ok && writeAll (d.fd, static_cast<const char*> (data), size) && ::fsync (d.fd) == 0;

    // A write cut short by a size limit can still report success piecewise:
    // the size on disk decides.
    struct stat written {};
    ok = ok && ::fstat (d.fd, &written) == 0 && (size_t) written.st_size == size;

    const bool closed = ::close (d.fd) == 0;
    d.fd = -1;
    ok = ok && closed;

    if (ok && ::rename (temp.c_str(), path.toRawUTF8()) == 0)
        return true;

    ::unlink (temp.c_str());
    return false;
}
}
