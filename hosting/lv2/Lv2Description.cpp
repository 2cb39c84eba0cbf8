// Rewrites the parameter part of the LV2 bundle's description after JUCE
// has written it. JUCE 7.0.5 states each parameter's range in real units but
// gives its menu entries normalised values (so "FM 1 > 2 > 3", at 0.667 in a
// 0..3 range, set a RING route), declares no units, types every parameter
// atom:Float, and lists the host's programs as presets with the user presets
// of whoever built it. Every parameter block is written anew from the
// parameter set, switches as atom:Bool and steps and menus as atom:Int (what
// a host draws; values are taken in any number type); the factory presets become the
// bundle's presets (presets.ttl), each in a bank named after its category and
// loading as program <index>, which is the preset menu's load. The rest of
// JUCE's text is kept.
//
// Usage: vorlin-lv2-description <bundle folder>

#include "engine/PluginProcessor.h"
#include "presets/ProgramList.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

namespace
{
// The shortest text that reads back as the same single-precision value.
juce::String number (float value)
{
    char text[64];
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof (text), "%.*g", digits, (double) value);
        if ((float) std::strtod (text, nullptr) == value)
            break;
    }
    return text;
}

juce::String quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

const char* lv2Unit (Params::Unit unit)
{
    using Params::Unit;
    switch (unit)
    {
        case Unit::hertz:
        case Unit::cutoff:       return "units:hz";
        case Unit::milliseconds: return "units:ms";
        case Unit::seconds:      return "units:s";
        case Unit::decibels:     return "units:db";
        case Unit::cents:        return "units:cent";
        case Unit::octaves:      return "units:oct";
        case Unit::semitones:    return "units:semitone12TET";
        default:                 return nullptr;   // fractions, pan, route, overtone: no LV2 unit says what they store
    }
}

// One parameter as an lv2:Parameter: plain range and default, and for
// stepped kinds one menu entry per value carrying that value itself.
juce::String describe (const juce::RangedAudioParameter& p, const juce::String& groupLine)
{
    const auto& range = p.getNormalisableRange();
    const bool isChoice = dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr;
    const bool isBool = dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr;
    const bool isInt = dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr;

    juce::String out;
    out << "plug:" << p.getParameterID() << "\n"
        << "\ta lv2:Parameter ;\n"
        << "\trdfs:label " << quoted (p.getName (1024)) << " ;\n";
    if (groupLine.isNotEmpty())
        out << groupLine << "\n";
    // Hosts draw a switch for atom:Bool and steps for atom:Int; the range
    // stays in numbers (0 and 1 for a switch), which every reader takes.
    out << "\trdfs:range " << (isBool ? "atom:Bool" : (isChoice || isInt) ? "atom:Int" : "atom:Float") << " ;\n"
        << "\tlv2:default " << number (range.convertFrom0to1 (p.getDefaultValue())) << " ;\n"
        << "\tlv2:minimum " << number (range.start) << " ;\n"
        << "\tlv2:maximum " << number (range.end);

    const auto unit = Params::unitOf (p);
    if (unit)
        if (const char* u = lv2Unit (*unit))
            out << " ;\n\tunits:unit " << u;

    if (isChoice || isBool || isInt)
    {
        if (isBool)
            out << " ;\n\tlv2:portProperty lv2:toggled";
        else if (isChoice)
            out << " ;\n\tlv2:portProperty lv2:integer , lv2:enumeration";
        else
            out << " ;\n\tlv2:portProperty lv2:integer";
        out << " ;\n\tlv2:scalePoint ";

        const int count = (int) std::lround (range.end - range.start) + 1;
        for (int i = 0; i < count; ++i)
        {
            const float plain = range.start + (float) i;
            out << (i > 0 ? " , " : "") << "[\n"
                << "\t\trdfs:label " << quoted (p.getText (p.convertTo0to1 (plain), 1024)) << " ;\n"
                << "\t\trdf:value " << number (plain) << " ;\n"
                << "\t]";
        }
    }
    out << " .";
    return out;
}

juce::String presetUri (int index)
{
    return juce::String (JucePlugin_LV2URI) + ":preset" + juce::String (index + 1);
}

juce::String bankUri (const juce::String& category)
{
    return juce::String (JucePlugin_LV2URI) + ":bank-" + juce::URL::addEscapeChars (category.replaceCharacter (' ', '-'), false);
}

// One preset per factory program: its label, its category's bank, and the
// state JUCE's wrapper restores as "load program <index>".
bool writePresets (const juce::File& file, const ProgramList& programs)
{
    juce::String out;
    out << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        << "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n\n";

    juce::StringArray categories;
    for (int i = 0; i < programs.size(); ++i)
        categories.addIfNotAlreadyThere (programs.programName (i).upToLastOccurrenceOf ("/", false, false));
    for (const auto& category : categories)
        out << "<" << bankUri (category) << ">\n"
            << "\ta pset:Bank ;\n"
            << "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
            << "\trdfs:label " << quoted (category) << " .\n\n";

    for (int i = 0; i < programs.size(); ++i)
    {
        const auto label = programs.programName (i);
        out << "<" << presetUri (i) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
            << "\trdfs:label " << quoted (label) << " ;\n"
            << "\tpset:bank <" << bankUri (label.upToLastOccurrenceOf ("/", false, false)) << "> ;\n"
            << "\tstate:state [\n"
            << "\t\t<" JucePlugin_LV2URI ":Program> \"" << i << "\"^^xsd:int\n"
            << "\t] .\n\n";
    }
    return file.replaceWithText (out, false, false, "\n");
}

bool rewrite (const juce::File& file, const std::function<juce::String (const juce::String&)>& blockFilter)
{
    if (! file.existsAsFile())
    {
        std::cerr << "vorlin-lv2-description: missing " << file.getFullPathName() << "\n";
        return false;
    }
    // JUCE separates its statements by an empty line.
    auto blocks = juce::StringArray::fromTokens (file.loadFileAsString().replace ("\r\n", "\n"), "\n", {});
    juce::StringArray statements;
    juce::String current;
    for (const auto& line : blocks)
    {
        if (line.trim().isEmpty())
        {
            if (current.isNotEmpty())
                statements.add (current);
            current.clear();
            continue;
        }
        current << (current.isEmpty() ? "" : "\n") << line;
    }
    if (current.isNotEmpty())
        statements.add (current);

    juce::String out;
    for (const auto& statement : statements)
    {
        const auto replaced = blockFilter (statement);
        if (replaced.isNotEmpty())
            out << replaced << "\n\n";
    }
    return file.replaceWithText (out, false, false, "\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vorlin-lv2-description <bundle folder>\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juceLibrary;
    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));

    VorlinV2AudioProcessor processor;
    std::map<juce::String, const juce::RangedAudioParameter*> byId;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
            byId[ranged->getParameterID()] = ranged;

    int rewritten = 0;
    const bool dspOk = rewrite (bundle.getChildFile ("dsp.ttl"), [&] (const juce::String& statement) -> juce::String
    {
        const auto lines = juce::StringArray::fromLines (statement);
        if (lines.size() < 2 || ! lines[0].startsWith ("plug:") || lines[1].trim() != "a lv2:Parameter ;")
            return statement;
        const auto it = byId.find (lines[0].fromFirstOccurrenceOf ("plug:", false, false).trim());
        if (it == byId.end())
            return statement;
        juce::String groupLine;
        for (const auto& line : lines)
            if (line.trim().startsWith ("pg:group "))
                groupLine = line;
        ++rewritten;
        return describe (*it->second, groupLine);
    });

    // JUCE's presets are the programs of the machine that built the bundle,
    // its user presets included: replaced by the factory presets.
    const auto factory = PresetManager::getFactoryPresetNames();
    const ProgramList programs (factory, {});
    bool presetsAdded = false;
    const bool manifestOk = rewrite (bundle.getChildFile ("manifest.ttl"), [&] (const juce::String& statement) -> juce::String
    {
        if (statement.contains ("a pset:Preset"))
            return {};
        if (! statement.contains ("a lv2:Plugin") || presetsAdded)
            return statement;
        presetsAdded = true;
        juce::String out (statement);
        for (int i = 0; i < programs.size(); ++i)
            out << "\n\n<" << presetUri (i) << ">\n"
                << "\ta pset:Preset ;\n"
                << "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
                << "\trdfs:seeAlso <presets.ttl> .";
        return out;
    });
    const bool presetsOk = writePresets (bundle.getChildFile ("presets.ttl"), programs);

    if (! dspOk || ! manifestOk || ! presetsAdded || ! presetsOk || rewritten != (int) byId.size())
    {
        std::cerr << "vorlin-lv2-description: rewrote " << rewritten << " of " << byId.size() << " parameters\n";
        return 1;
    }
    return 0;
}
