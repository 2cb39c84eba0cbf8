#include "presets/ProgramList.h"
#include "presets/PresetManager.h"

ProgramList::ProgramList (juce::StringArray factoryNames, juce::StringArray userNames)
    : presets (std::move (factoryNames)), factoryCount (presets.size())
{
    presets.addArray (userNames);
}

ProgramList ProgramList::scan()
{
    juce::StringArray user;
    // A user file below "Factory" is listed under the factory name, which
    // loads the embedded preset: that one is already a factory program.
    for (const auto& name : PresetManager::getAvailablePresets())
        if (! name.startsWith ("Factory/"))
            user.add (name);
    return { PresetManager::getFactoryPresetNames(), user };
}

juce::String ProgramList::programName (int index) const
{
    if (index < 0 || index >= presets.size())
        return {};
    const auto& name = presets[index];
    if (index < factoryCount)
    {
        const auto categoryAndName = name.fromFirstOccurrenceOf ("/", false, false);
        // "Factory/Init" stands outside every category.
        const auto category = categoryAndName.containsChar ('/') ? categoryAndName.upToLastOccurrenceOf ("/", false, false)
                                                                 : juce::String();
        const auto shown = PresetManager::getDisplayName (name);
        return category.isEmpty() ? shown : category + "/" + shown;
    }
    return "User/" + name;
}
