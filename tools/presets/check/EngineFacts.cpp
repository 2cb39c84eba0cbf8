#include "check/EngineFacts.h"

#include "presets/FormerFactoryNames.h"
#include "presets/PlainXml.h"
#include "presets/PresetManager.h"
#include "presets/UserFile.h"

namespace check
{
namespace
{
// The value as declared: the parameter hands its range and default back
// through single precision (a default of 0.2 returns as 0.19999999).
double declared (float v) { return juce::String::formatted ("%.7g", (double) v).getDoubleValue(); }

juce::var describe (const juce::RangedAudioParameter& p)
{
    auto* o = new juce::DynamicObject();
    const auto& range = p.getNormalisableRange();
    o->setProperty ("id", p.getParameterID());
    o->setProperty ("name", p.getName (100));
    juce::String kind = "float";
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&p))
    {
        kind = "choice";
        juce::Array<juce::var> names;
        for (const auto& c : choice->choices)
            names.add (c);
        o->setProperty ("choices", names);
    }
    else if (dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr)
        kind = "int";
    else if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
        kind = "bool";
    o->setProperty ("kind", kind);
    o->setProperty ("min", declared (range.start));
    o->setProperty ("max", declared (range.end));
    o->setProperty ("default", declared (p.convertFrom0to1 (p.getDefaultValue())));
    o->setProperty ("step", kind == "float" ? declared (range.interval) : 1.0);
    return o;
}
} // namespace

juce::String parameterSetJson (const VorlinV2AudioProcessor& engine)
{
    juce::Array<juce::var> list;
    for (auto* p : engine.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
            list.add (describe (*ranged));
    auto* root = new juce::DynamicObject();
    root->setProperty ("parameters", list);
    return juce::JSON::toString (juce::var (root), false, 15) + "\n";
}

juce::String factoryFileNames (const juce::StringArray& categoryAndNames)
{
    juce::String text;
    for (const auto& name : categoryAndNames)
        text << PresetManager::factoryFileName (FormerFactoryNames::currentName ("Factory/" + name).fromFirstOccurrenceOf ("/", false, false))
             << "\n";
    return text;
}

juce::String loadedValuesJson (VorlinV2AudioProcessor& engine, const juce::Array<juce::File>& files)
{
    auto* root = new juce::DynamicObject();
    auto& library = engine.getPresetManager();
    for (const auto& file : files)
    {
        for (auto* p : engine.getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());

        juce::var values;
        const auto bytes = UserFile::read (file);
        if (const auto xml = bytes ? parseXml (bytes->getData(), bytes->getSize()) : nullptr)
        {
            auto tree = library.stateTreeFromXml (*xml);
            if (tree.isValid())
            {
                // The library's own steps after reading (loadPreset).
                PresetManager::migrateFilterRoutes (tree);
                library.replaceParameterState (tree);
                auto* o = new juce::DynamicObject();
                for (auto* p : engine.getParameters())
                    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
                        o->setProperty (ranged->getParameterID(), engine.apvts.getRawParameterValue (ranged->getParameterID())->load());
                values = o;
            }
        }
        root->setProperty (file.getFileName(), values);
    }
    return juce::JSON::toString (juce::var (root), false, 15) + "\n";
}
} // namespace check
