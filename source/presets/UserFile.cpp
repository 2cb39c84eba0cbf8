#include "presets/UserFile.h"

#include <cerrno>
#include <cstring>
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


    // strerror in lower case, to follow "cannot read 'x': ".
    juce::String systemError (int error)
    {
        auto text = juce::String (std::strerror (error));
        return text.substring (0, 1).toLowerCase() + text.substring (1);
    }

    juce::String sizeText (size_t bytes)
    {
        if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
            return juce::String (bytes >> 20) + " MiB";
        if (bytes >= 1024 && bytes % 1024 == 0)
            return juce::String (bytes >> 10) + " KiB";
        return juce::String (bytes) + " bytes";
    }

    std::string folderOf (const std::string& path)
    {
        const auto slash = path.rfind ('/');
        if (slash == std::string::npos)
            return ".";
        return slash == 0 ? "/" : path.substr (0, slash);
    }

    std::string nameOf (const std::string& path)
    {
        const auto slash = path.rfind ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }
}

std::optional<juce::MemoryBlock> readPath (const std::string& path, size_t maxBytes, juce::String* whyNot)
{
    const auto refuse = [whyNot] (const juce::String& reason) -> std::optional<juce::MemoryBlock>
    {
        if (whyNot != nullptr)
            *whyNot = reason;
        return std::nullopt;
    };

    // Looked at before it is opened: opening a device can do things (a tape
    // rewinds) and opening a FIFO waits for a writer.
    struct stat st {};
    if (::stat (path.c_str(), &st) != 0)
        return refuse (errno == ENOENT || errno == ENOTDIR ? juce::String ("no such file") : systemError (errno));
    if (S_ISDIR (st.st_mode))
        return refuse ("it is a folder");
    if (! S_ISREG (st.st_mode))
        return refuse ("it is not a regular file (a device, FIFO or socket)");
    if ((unsigned long long) st.st_size > maxBytes)
        return refuse ("it is larger than " + sizeText (maxBytes));

    // O_NONBLOCK: should a FIFO be swapped in after the check, the open does
    // not wait; fstat then refuses it.
    Descriptor d { ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) };
    if (d.fd < 0)
        return refuse (systemError (errno));
    if (::fstat (d.fd, &st) != 0 || ! S_ISREG (st.st_mode) || st.st_size < 0)
        return refuse ("it is not a regular file (a device, FIFO or socket)");

    // The size is read again as the data arrives: the file may grow.
    juce::MemoryBlock block ((size_t) st.st_size + 1);
    size_t total = 0;
    for (;;)
    {
        if (total == block.getSize())
        {
            if (total > maxBytes)
                return refuse ("it is larger than " + sizeText (maxBytes));
            block.setSize (juce::jmin (maxBytes + 1, total * 2 + 1));
        }
        const auto n = ::read (d.fd, static_cast<char*> (block.getData()) + total, block.getSize() - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return refuse (systemError (errno));
        if (n == 0)
            break;
        total += (size_t) n;
    }
    if (total > maxBytes)
        return refuse ("it is larger than " + sizeText (maxBytes));
    block.setSize (total);
    return block;
}

std::optional<juce::MemoryBlock> read (const juce::File& file, size_t maxBytes, juce::String* whyNot)
{
    return readPath (file.getFullPathName().toStdString(), maxBytes, whyNot);
}

std::optional<juce::String> readText (const juce::File& file, size_t maxBytes)
{
    auto block = read (file, maxBytes);
    if (! block)
        return std::nullopt;
    return juce::String::createStringFromData (block->getData(), (int) block->getSize());
}

std::string resolveLinks (const std::string& path)
{
    auto p = path;
    // A bound like the kernel's own (ELOOP): a loop of links ends somewhere.
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat st {};
        if (::lstat (p.c_str(), &st) != 0 || ! S_ISLNK (st.st_mode))
            break;
        std::string target (4096, '\0');
        const auto n = ::readlink (p.c_str(), target.data(), target.size());
        if (n <= 0 || (size_t) n >= target.size())
            break;
        target.resize ((size_t) n);
        // A relative target is relative to the link's own folder.
        const auto slash = p.rfind ('/');
        p = target[0] == '/' || slash == std::string::npos ? target : p.substr (0, slash + 1) + target;
    }
    return p;
}

juce::File resolveLinks (const juce::File& file)
{
    return juce::File (juce::String::fromUTF8 (resolveLinks (file.getFullPathName().toStdString()).c_str()));
}

Replacement::Replacement (const std::string& path)
    : target (resolveLinks (path))
{
    struct stat st {};
    if (::lstat (target.c_str(), &st) == 0 && S_ISLNK (st.st_mode))
    {
        failure = "it is a link that leads nowhere (a loop)";
        return;
    }
    if (::stat (target.c_str(), &st) == 0)
    {
        if (! S_ISREG (st.st_mode))
        {
            failure = S_ISDIR (st.st_mode) ? "it is a folder" : "it is not a regular file";
            return;
        }
        existed = true;
        oldMode = st.st_mode & 07777;
        oldOwner = st.st_uid;
        oldGroup = st.st_gid;
    }
    else if (errno != ENOENT && errno != ENOTDIR)
    {
        failure = systemError (errno);
        return;
    }

    // Hidden and not ending in the real extension, so a leftover is never
    // taken for a preset or a skin. Created with 0666 so the umask applies
    // to a new file; an old file's mode is copied below.
    const auto folder = folderOf (target);
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temp = folder + "/." + nameOf (target) + "-"
               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()).toStdString() + ".tmp";
        fd = ::open (temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        failure = errno == ENOENT || errno == ENOTDIR ? juce::String ("the folder does not exist")
                                                      : "cannot create a file in its folder (" + systemError (errno) + ")";
        temp.clear();
        return;
    }

    if (existed)
    {
        // Keep the owner when we may (root saving a user's file).
        if (::fchown (fd, oldOwner, oldGroup) != 0) {}
        if (::fchmod (fd, oldMode) != 0)
        {
            failure = "cannot give the new file the old one's permissions (" + systemError (errno) + ")";
            ::close (fd);
            fd = -1;
            ::unlink (temp.c_str());
            temp.clear();
        }
    }
}

Replacement::~Replacement()
{
    if (fd >= 0)
        ::close (fd);
    if (! temp.empty())
        ::unlink (temp.c_str());
}

bool Replacement::commit (juce::int64 expectedSize)
{
    if (fd < 0)
        return false;

    bool ok = ::fsync (fd) == 0;
    if (! ok)
        failure = systemError (errno);

    // A write cut short by a size limit can still report success piecewise:
    // the size on disk decides.
    struct stat written {};
    if (ok && (::fstat (fd, &written) != 0 || (juce::int64) written.st_size != expectedSize))
    {
        ok = false;
        failure = "the disk took only part of it";
    }

    const bool closed = ::close (fd) == 0;
    fd = -1;
    if (ok && ! closed)
    {
        ok = false;
        failure = systemError (errno);
    }

    if (ok && ::rename (temp.c_str(), target.c_str()) != 0)
    {
        ok = false;
        failure = "cannot replace it with the new file (" + systemError (errno) + ")";
    }
    if (ok)
        temp.clear();
    return ok;
}

bool replacePath (const std::string& path, const void* data, size_t size)
{
    Replacement file (path);
    return file.descriptor() >= 0 && writeAll (file.descriptor(), static_cast<const char*> (data), size)
        && file.commit ((juce::int64) size);
}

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

bool replace (const juce::File& file, const void* data, size_t size)
{
    return replacePath (file.getFullPathName().toStdString(), data, size);
}
}
