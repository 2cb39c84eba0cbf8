#include "presets/Favourites.h"

#include "presets/PlainXml.h"
#include "presets/PresetManager.h"
#include "presets/UserFile.h"

#include <sys/stat.h>

namespace
{
enum class OnDisk { missing, readable, unreadable };

OnDisk read (std::set<juce::String>& into)
{
    const auto path = Favourites::file().getFullPathName().toStdString();
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0)
        return OnDisk::missing;
    const auto bytes = UserFile::readPath (path, 1u << 20);
    if (! bytes)
        return OnDisk::unreadable;
    auto parsed = Favourites::parse (bytes->getData(), bytes->getSize());
    if (! parsed)
        return OnDisk::unreadable;
    into = std::move (*parsed);
    return OnDisk::readable;
}
} // namespace

juce::File Favourites::file()
{
    return PresetManager::getPresetDirectory().getParentDirectory().getChildFile ("Favourites.txt");
}

std::optional<std::set<juce::String>> Favourites::parse (const void* data, size_t size)
{
    if (! isWellFormedUtf8 (static_cast<const char*> (data), size))
        return std::nullopt;
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size));
    if (lines.isEmpty() || lines[0] != header)
        return std::nullopt;
    std::set<juce::String> result;
    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].isNotEmpty())
            result.insert (lines[i]);
    return result;
}

void Favourites::load()
{
    std::set<juce::String> onDisk;
    names = read (onDisk) == OnDisk::readable ? onDisk : std::set<juce::String>();
}

bool Favourites::set (const juce::String& presetName, bool favourite)
{
    if (favourite)
        names.insert (presetName);
    else
        names.erase (presetName);

    std::set<juce::String> merged;
    if (read (merged) == OnDisk::unreadable)
        return false;
    if (favourite)
        merged.insert (presetName);
    else
        merged.erase (presetName);
    names.insert (merged.begin(), merged.end());
    if (! favourite)
        names.erase (presetName);

    juce::String text (header);
    text << "\n";
    for (const auto& name : merged)
        text << name << "\n";
    file().getParentDirectory().createDirectory();
    return UserFile::replace (file(), text.toRawUTF8(), text.getNumBytesAsUTF8());
}
