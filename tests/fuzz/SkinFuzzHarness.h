#pragma once

// fuzz-skin: the input as the skin file, through the skin reader alone (no
// processor). Shared by the libFuzzer program (fuzz_skin.cpp) and the
// replay of the kept inputs in the unit tests (tests/SkinFuzzReplayTest.cpp).
// The skin file must lie in a scratch folder (HOME or XDG_CONFIG_HOME
// pointing there). Returns an empty string when the skin behaved, else what
// went wrong.

#include "skin/VorlinSkin.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace vorlinfuzz
{
inline std::string skinFieldsInRange (const VorlinSkin& skin)
{
    for (const int size : { skin.canvasWidth, skin.canvasHeight })
        if (size < 0 || size > VorlinSkin::maxCanvasSize)
            return "canvas size " + std::to_string (size) + " outside 0..8192";
    for (const auto& [key, r] : skin.sections)
        for (const int v : { r.x, r.y, r.width, r.height })
            if (std::abs (v) > VorlinSkin::maxCoordinate)
                return "section \"" + key.toStdString() + "\" holds " + std::to_string (v);
    return {};
}

inline bool sameSkin (const VorlinSkin& a, const VorlinSkin& b)
{
    return a.canvasWidth == b.canvasWidth && a.canvasHeight == b.canvasHeight && a.theme == b.theme
        && a.sections == b.sections && a.palette == b.palette;
}

inline bool writeRawFile (const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    while (ok && size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
        {
            data += n;
            size -= (std::size_t) n;
        }
    }
    return ::close (fd) == 0 && ok;
}

inline bool fileHolds (const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    juce::MemoryBlock block;
    if (! file.existsAsFile() || (size > 0 && ! file.loadFileAsData (block)))
        return false;
    return block.getSize() == size && (size == 0 || std::memcmp (block.getData(), data, size) == 0);
}

// `asFile`: also as the user's file: load, palette completion and a theme
// change, which write through fsync (slow: the libFuzzer program samples
// them).
inline std::string fuzzSkinFile (const std::uint8_t* data, std::size_t size, bool asFile)
{
    // The reader alone: a refused input changes nothing; a taken one is in
    // range and survives a write and a read unchanged.
    static const VorlinSkin untouched;
    VorlinSkin skin;
    const bool taken = skin.read (data, size);
    if (! taken && ! sameSkin (skin, untouched))
        return "a refused skin changed fields";
    if (taken)
    {
        if (auto error = skinFieldsInRange (skin); ! error.empty())
            return error;
        const auto text = skin.toJson().toStdString();
        if (text.find_first_of ("\r\n") != std::string::npos)
            return "the written skin is not one line";
        VorlinSkin again;
        if (! again.read (text.data(), text.size()))
            return "the written skin does not read back";
        if (! sameSkin (again, skin))
            return "the skin changes through a write and a read";
    }

    if (! asFile)
        return {};

    // As the user's file.
    const auto file = VorlinSkin::skinFile();
    const auto folder = file.getParentDirectory();
    folder.deleteRecursively();
    if (! folder.createDirectory() || ! writeRawFile (file, data, size))
        return "cannot write the skin file " + file.getFullPathName().toStdString();

    VorlinSkin loaded;
    loaded.load();
    if (taken && ! sameSkin (loaded, skin))
        return "the file reads other than its bytes";
    if (! taken && (loaded.canvasWidth != 1544 || loaded.sections.size() != 27))
        return "a file that is not a skin did not give the embedded default";

    loaded.completePalette();
    if (! taken && ! fileHolds (file, data, size))
        return "a file that is not a skin changed before anything was chosen";

    loaded.changeTheme ("Studio Light");
    if (! taken && ! fileHolds (file.getSiblingFile ("VorlinSkin.json.bak"), data, size))
        return "a file that is not a skin was not kept aside";

    VorlinSkin reread;
    reread.load();
    if (reread.theme != "Studio Light" || reread.palette != VorlinSkin::paletteForTheme ("Studio Light"))
        return "the theme change did not reach the file";
    if (taken && (reread.sections != skin.sections || reread.canvasWidth != skin.canvasWidth || reread.canvasHeight != skin.canvasHeight))
        return "the layout changed through a theme change";
    return {};
}

// For the libFuzzer program: the file's way for one input in 256, chosen
// by content so a replayed input takes the same way.
inline std::string fuzzSkin (const std::uint8_t* data, std::size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return fuzzSkinFile (data, size, (hash & 255) == 0);
}

inline std::string fuzzSkinAsFile (const std::uint8_t* data, std::size_t size)
{
    return fuzzSkinFile (data, size, true);
}
} // namespace vorlinfuzz
