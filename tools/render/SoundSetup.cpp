#include "render/SoundSetup.h"

#include "engine/PluginProcessor.h"
#include "presets/PlainXml.h"
#include "presets/UserFile.h"
#include "render/ParameterSettings.h"

#include <algorithm>

namespace
{
// Why the processor would not take a state blob, by the checks it makes.
juce::String stateProblem (const juce::MemoryBlock& data, const juce::Identifier& stateType)
{
    const auto size = data.getSize();
    const auto* bytes = static_cast<const char*> (data.getData());
    if (size == 0)
        return "it is empty";
    if (size <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356)
        return "it is not a saved state of this instrument";
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0)
        return "it holds no text";
    const auto textBytes = (size_t) std::min<juce::uint64> (size - 8, length);
    if (! isWellFormedUtf8 (bytes + 8, textBytes))
        return "its text is not UTF-8";
    const auto xml = parseXml (bytes + 8, textBytes);
    if (xml == nullptr)
        return "its text is not XML the instrument reads";
    if (! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return "its root element is <" + xml->getTagName() + ">, not <" + stateType.toString() + ">";
    if (! PresetManager::stateTreeFromXml (*xml, stateType).isValid())
        return "an element in it repeats an attribute";
    return "the instrument cannot read it";
}

bool loadState (VorlinV2AudioProcessor& processor, const juce::String& path, SetupError& error)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto cannotRead = "cannot read state file '" + path + "': ";

    // Only a regular file, read whole up to a cap: /dev/zero or a FIFO
    // would otherwise never end.
    juce::String whyNot;
    const auto data = UserFile::read (file, UserFile::maxReadSize, &whyNot);
    if (! data)
    {
        error = { cannotRead + whyNot, false };
        return false;
    }

    // Handed over as a host would, and refused as a host is not: a state
    // the processor ignores would render the default sound unannounced.
    if (! processor.restoreState (data->getData(), (int) data->getSize()))
    {
        error = { cannotRead + stateProblem (*data, processor.apvts.state.getType()), false };
        return false;
    }
    return true;
}
bool looksLikePresetFile (const juce::String& typed)
{
    return typed.endsWithIgnoreCase (".xml") || juce::File::getCurrentWorkingDirectory().getChildFile (typed).existsAsFile();
}

bool loadPresetFile (VorlinV2AudioProcessor& processor, const juce::String& path, SetupError& error)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::String whyNot;
    const auto data = UserFile::read (file, UserFile::maxReadSize, &whyNot);
    if (! data)
    {
        error = { "cannot read preset file '" + path + "': " + whyNot, false };
        return false;
    }
    const auto xml = parseXml (data->getData(), data->getSize());
    auto& presets = processor.getPresetManager();
    auto tree = xml != nullptr ? presets.stateTreeFromXml (*xml) : juce::ValueTree();
    if (! tree.isValid())
    {
        error = { "cannot read preset file '" + path + "': it is not a preset", false };
        return false;
    }
    PresetManager::migrateFilterRoutes (tree);
    presets.replaceParameterState (tree);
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

    // A scale, then a mapping onto it; each refusal names the file and line.
    for (const auto& [path, isScale] : { std::pair { setup.scalePath, true }, std::pair { setup.keymapPath, false } })
    {
        if (path.isEmpty())
            continue;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        auto& tuning = processor.getTuning();
        const auto problem = isScale ? tuning.loadScaleFile (file) : tuning.loadMappingFile (file);
        if (! problem.empty())
        {
            error = { "cannot use " + juce::String (isScale ? "scale " : "keyboard mapping ")
                          + juce::String::fromUTF8 (problem.data(), (int) problem.size()),
                      false };
            return false;
        }
    }

    // A preset file by its path: loaded as the library loads its own, without
    // being installed first.
    if (setup.presetName.isNotEmpty() && looksLikePresetFile (setup.presetName))
    {
        if (! loadPresetFile (processor, setup.presetName, error))
            return false;
    }
    else if (setup.presetName.isNotEmpty())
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
