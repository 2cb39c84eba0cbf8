#include "render/SoundSetup.h"

#include "engine/PluginProcessor.h"
#include "render/ParameterSettings.h"

#include <limits>

namespace
{
bool loadState (VorlinV2AudioProcessor& processor, const juce::String& path, SetupError& error)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::MemoryBlock data;
    if (! file.existsAsFile())
    {
        error = { "cannot read state file '" + path + "': " + (file.isDirectory() ? "it is a folder" : "no such file"), false };
        return false;
    }
    if (! file.loadFileAsData (data) || data.getSize() > (size_t) std::numeric_limits<int>::max())
    {
        error = { "cannot read state file '" + path + "'", false };
        return false;
    }

    // Handed over as a host would; what the bytes mean is the processor's business.
    processor.setStateInformation (data.getData(), (int) data.getSize());
    return true;
}
} // namespace

bool applySoundSetup (VorlinV2AudioProcessor& processor, const SoundSetup& setup,
                      const std::function<void (const juce::String&)>& warn, SetupError& error)
{
    // Resolve every --set first, so a typo fails before anything has changed.
    std::vector<ParameterSettings::ResolvedValue> values;
    for (const auto& assignment : setup.assignments)
    {
        ParameterSettings::ResolvedValue resolved;
        const auto message = ParameterSettings::resolve (processor, assignment, resolved);
        if (message.isNotEmpty())
        {
            error = { "--set: " + message, true };
            return false;
        }
        values.push_back (resolved);
    }

    if (setup.statePath.isNotEmpty() && ! loadState (processor, setup.statePath, error))
        return false;

    for (const auto& resolved : values)
    {
        if (resolved.warning.isNotEmpty())
            warn (resolved.warning);
        ParameterSettings::apply (resolved);
    }
    return true;
}
