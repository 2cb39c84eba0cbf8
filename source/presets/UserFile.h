#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Reading and writing the files a user keeps (presets, saved states, the
// skin). Both are safe against what a folder may hold: links, devices,
// FIFOs, huge files, a full disk.
namespace UserFile
{
    // Far above any preset (about 10 KB) or skin; a cap, not a format limit.
    constexpr size_t maxReadSize = 1u << 20;

    // The file's bytes when, after following links, it is a regular file of
    // at most maxBytes; nothing otherwise. Never blocks (a FIFO without a
    // writer is refused at once) and never reads more than maxBytes + 1.
    std::optional<juce::MemoryBlock> read (const juce::File& file, size_t maxBytes = maxReadSize);

    // The same as text; nothing when read() gives nothing.
    std::optional<juce::String> readText (const juce::File& file, size_t maxBytes = maxReadSize);

    // The file a write to `file` should replace: links followed to their
    // final target (which need not exist yet). The file itself otherwise.
    juce::File resolveLinks (const juce::File& file);

    // Replaces the file's contents as one step: written in full to a
    // temporary file in the folder of the real file (links followed, so a
    // link stays a link), flushed, given the old file's permissions, then
    // renamed over it. False, with the old file untouched and no leftover,
    // when any step fails (folder missing or read-only, disk full, short
    // write). Refuses targets that exist and are not regular files.
    bool replace (const juce::File& file, const void* data, size_t size);
}
