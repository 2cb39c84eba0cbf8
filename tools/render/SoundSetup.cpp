#include "render/SoundSetup.h"

#include "engine/PluginProcessor.h"
#include "render/ParameterSettings.h"

#include <algorithm>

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

juce::String findPreset (const juce::StringArray& available, const juce::String& typed, juce::StringArray& suggestions)
{
    if (available.contains (typed))
        return typed;

    juce::StringArray matches;
    for (const auto& name : available)
        if (name.equalsIgnoreCase (typed) || PresetManager::getDisplayName (name).equalsIgnoreCase (typed)
            || name.fromLastOccurrenceOf ("/", false, false).equalsIgnoreCase (typed))
            matches.addIfNotAlreadyThere (name);
    if (matches.size() == 1)
        return matches[0];

    if (matches.size() > 1)
    {
        suggestions = matches;
        return {};
    }

    std::vector<std::pair<int, juce::String>> ranked;
    for (const auto& name : available)
    {
        const int d = std::min ({ ParameterSettings::editDistance (typed, name),
                                  ParameterSettings::editDistance (typed, PresetManager::getDisplayName (name)) });
        ranked.emplace_back (d, name);
    }
    std::stable_sort (ranked.begin(), ranked.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& r : ranked)
        if (suggestions.size() < 3 && r.first <= std::max (3, typed.length() / 2))
            suggestions.add (r.second);
    return {};
}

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

    if (setup.presetName.isNotEmpty())
    {
        auto& presets = processor.getPresetManager();
        juce::StringArray suggestions;
        const auto name = findPreset (presets.getAvailablePresets(), setup.presetName, suggestions);
        if (name.isEmpty())
        {
            error = { "unknown preset '" + setup.presetName + "'"
                          + (suggestions.isEmpty() ? juce::String (" (see --list-presets)") : "; did you mean " + suggestions.joinIntoString (", ") + "?"),
                      true };
            return false;
        }
        presets.loadPreset (name);
        if (presets.getCurrentPresetName() != name)
        {
            error = { "cannot load preset '" + name + "'", false };
            return false;
        }
    }

    for (const auto& resolved : values)
    {
        if (resolved.warning.isNotEmpty())
            warn (resolved.warning);
        ParameterSettings::apply (resolved);
    }
    return true;
}
