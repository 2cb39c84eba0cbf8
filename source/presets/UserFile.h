#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

// Reading and writing the files a user keeps (presets, saved states, the
// skin). Both are safe against what a folder may hold: links, devices,
// FIFOs, huge files, a full disk. Each call exists for a juce::File and for
// a path as raw bytes (a name that is not UTF-8 has no juce::File).
namespace UserFile
{
    // Far above any preset (about 10 KB) or skin; a cap, not a format limit.
    constexpr size_t maxReadSize = 1u << 20;

    // The file's bytes when, after following links, it is a regular file of
    // at most maxBytes; nothing otherwise, with the reason in whyNot when
    // given ("no such file", "it is a folder", ...). Nothing else is opened,
    // so a device or a FIFO is never touched, and no more than maxBytes + 1
    // bytes are read.
    std::optional<juce::MemoryBlock> read (const juce::File& file, size_t maxBytes = maxReadSize,
                                           juce::String* whyNot = nullptr);
    std::optional<juce::MemoryBlock> readPath (const std::string& path, size_t maxBytes = maxReadSize,
                                               juce::String* whyNot = nullptr);

    // The same as text; nothing when read() gives nothing.
    std::optional<juce::String> readText (const juce::File& file, size_t maxBytes = maxReadSize);

    // The file a write to `file` should replace: links followed to their
    // final target (which need not exist yet). The file itself otherwise.
    juce::File resolveLinks (const juce::File& file);
    std::string resolveLinks (const std::string& path);

    // Writes everything, resuming after interruptions and short writes
    // (pipes, sockets, devices); false on any error.
    bool writeAll (int fd, const char* data, size_t size);

    // Replaces the file's contents as one step: written in full to a
    // temporary file in the folder of the real file (links followed, so a
    // link stays a link), flushed, given the old file's permissions, then
    // renamed over it. False, with the old file untouched and no leftover,
    // when any step fails (folder missing or read-only, disk full, short
    // write). Refuses targets that exist and are not regular files, and
    // links that lead nowhere (a loop).
    bool replace (const juce::File& file, const void* data, size_t size);
    bool replacePath (const std::string& path, const void* data, size_t size);

    // replace() for contents written piece by piece (a long render): the
    // temporary file is open from construction; commit() renames it over
    // the file. Destroyed without commit(), it leaves nothing behind.
    class Replacement
    {
    public:
        explicit Replacement (const std::string& path);
        ~Replacement();

        // The temporary file's descriptor, -1 when it could not be made.
        int descriptor() const noexcept { return fd; }

        // Why the temporary file could not be made, or commit() failed.
        const juce::String& error() const noexcept { return failure; }

        // Flushes to disk, checks that the file holds expectedSize bytes
        // (a short write can go unreported), gives it the replaced file's
        // permissions and renames it into place.
        bool commit (juce::int64 expectedSize);

    private:
        std::string target, temp;
        int fd = -1;
        bool existed = false;
        unsigned int oldMode = 0, oldOwner = 0, oldGroup = 0;
        juce::String failure;

        JUCE_DECLARE_NON_COPYABLE (Replacement)
    };
}
