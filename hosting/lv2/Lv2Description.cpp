// Rewrites the parameter part of the LV2 bundle's description after JUCE
// has written it. JUCE 7.0.5 states each parameter's range in real units but
// gives its menu entries normalised values (so "FM 1 > 2 > 3", at 0.667 in a
// 0..3 range, set a RING route), declares no units, and lists the single
// unnamed program as a preset with an empty name. Every parameter block is
// written anew from the parameter set; the rest of JUCE's text is kept.
//
// Usage: vorlin-lv2-description <bundle folder>

#include "engine/PluginProcessor.h"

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
    juce::String out;
    out << "plug:" << p.getParameterID() << "\n"
        << "\ta lv2:Parameter ;\n"
        << "\trdfs:label " << quoted (p.getName (1024)) << " ;\n";
    if (groupLine.isNotEmpty())
        out << groupLine << "\n";
    out << "\trdfs:range atom:Float ;\n"
        << "\tlv2:default " << number (range.convertFrom0to1 (p.getDefaultValue())) << " ;\n"
        << "\tlv2:minimum " << number (range.start) << " ;\n"
        << "\tlv2:maximum " << number (range.end);

    const auto unit = Params::unitOf (p);
    if (unit)
        if (const char* u = lv2Unit (*unit))
            out << " ;\n\tunits:unit " << u;

    const bool isChoice = dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr;
    const bool isBool = dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr;
    const bool isInt = dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr;
    if (isChoice || isBool || isInt)
    {
        out << " ;\n\tlv2:portProperty lv2:integer";
        if (isChoice || isBool)
            out << " , lv2:enumeration";
        if (isBool)
            out << " , lv2:toggled";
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

    // The one program is unnamed and not a preset a user could pick.
    const bool manifestOk = rewrite (bundle.getChildFile ("manifest.ttl"), [] (const juce::String& statement) -> juce::String
    { return statement.contains ("a pset:Preset") ? juce::String() : statement; });

    if (! dspOk || ! manifestOk || rewritten != (int) byId.size())
    {
        std::cerr << "vorlin-lv2-description: rewrote " << rewritten << " of " << byId.size() << " parameters\n";
        return 1;
    }
    return 0;
}
