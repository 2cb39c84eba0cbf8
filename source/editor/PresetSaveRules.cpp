#include "editor/PresetSaveRules.h"

#include "presets/PresetManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::String factoryPrefix ("Factory/");

// Whether this process, with its effective rights, may create files in the
// folder. access() would answer for the real user (root passes always).
bool canWriteInto (const juce::File& folder)
{
    return ::faccessat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), W_OK | X_OK, AT_EACCESS) == 0;
}
} // namespace

namespace PresetSaveRules
{
juce::String prefill (const juce::String& currentName)
{
    if (! currentName.startsWith (factoryPrefix))
        return currentName;
    const auto base = currentName.substring (factoryPrefix.length());
    for (int n = 2; n < 1000; ++n)
    {
        const auto candidate = base + " " + juce::String (n);
        if (refusal (candidate).isEmpty() && ! wouldOverwrite (candidate))
            return candidate;
    }
    return base;
}

bool wouldOverwrite (const juce::String& name)
{
    if (! PresetManager::isSafePresetName (name))
        return false;
    struct stat st {};
    return ::stat (PresetManager::pathForName (name).c_str(), &st) == 0 && S_ISREG (st.st_mode);
}

juce::String refusal (const juce::String& name)
{
    if (name.startsWith (factoryPrefix))
        return "Factory presets cannot be overwritten: choose a name that does not start with \"Factory/\".";

    if (! PresetManager::isSafePresetName (name))
        return "Not a valid preset name: use / only between folder names, and no \".\" or \"..\" folders.";

    for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
        if (const auto bytes = (int) part.getNumBytesAsUTF8(); bytes > maxSegmentBytes)
            return "Too long: each folder or name may take at most " + juce::String (maxSegmentBytes)
                   + " bytes (as many Latin letters, about a third as many Japanese ones); \""
                   + (part.length() > 24 ? part.substring (0, 24) + juce::String::fromUTF8 ("\xe2\x80\xa6") : part)
                   + "\" takes " + juce::String (bytes) + ".";

    for (const auto& factory : PresetManager::getFactoryPresetNames())
        if (factory.substring (factoryPrefix.length()).equalsIgnoreCase (name))
            return "A factory preset has this name, which would hide yours: choose another name.";

    return {};
}

juce::String writeFailure (const juce::String& name)
{
    // The deepest folder on the way that exists: where the write was refused.
    auto folder = juce::File (PresetManager::getPresetDirectory().getFullPathName() + "/" + name).getParentDirectory();
    while (! folder.exists() && folder != folder.getParentDirectory())
        folder = folder.getParentDirectory();

    if (! folder.isDirectory())
        return "Not saved: a file is in the way of the preset's folder.";
    if (! canWriteInto (folder))
        return "Not saved: the preset folder is not writable.";
    if (folder.getBytesFreeOnVolume() < fullDiskBytes)
        return "Not saved: the disk is full.";
    return "Not saved: the preset file could not be written.";
}
} // namespace PresetSaveRules
