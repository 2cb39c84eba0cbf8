// The built LV2 bundle's description, read as RDF the way an LV2 host reads
// it, against the parameter set: every range, type, default, menu entry, unit
// and group; and the factory presets, each named, in its category's bank,
// loading its own program.

#include "TurtleReader.h"

#include "engine/PluginProcessor.h"
#include "presets/ProgramList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#if ! (defined (VORLIN_LV2_BUNDLE) && defined (VORLIN_LV2_URI))
 #error "the LV2 bundle and its URI must be given"
#endif

namespace
{
const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";
const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
const std::string units = "http://lv2plug.in/ns/extensions/units#";
const std::string pg = "http://lv2plug.in/ns/ext/port-groups#";
const std::string patch = "http://lv2plug.in/ns/ext/patch#";
const std::string pset = "http://lv2plug.in/ns/ext/presets#";
const std::string atom = "http://lv2plug.in/ns/ext/atom#";
const std::string state = "http://lv2plug.in/ns/ext/state#";

// Triples indexed by subject.
struct Graph
{
    explicit Graph (const std::string& file)
    {
        std::ifstream in (std::string (VORLIN_LV2_BUNDLE) + "/" + file);
        std::stringstream text;
        text << in.rdbuf();
        turtle::Reader reader (text.str());
        const auto read = reader.read();
        error = reader.error;
        if (read)
            for (const auto& t : *read)
                bySubject[t.subject.text].push_back (t);
        ok = read.has_value() && ! text.str().empty();
    }

    std::vector<turtle::Node> objects (const std::string& subject, const std::string& predicate) const
    {
        std::vector<turtle::Node> result;
        if (const auto it = bySubject.find (subject); it != bySubject.end())
            for (const auto& t : it->second)
                if (t.predicate == predicate)
                    result.push_back (t.object);
        return result;
    }

    std::optional<turtle::Node> object (const std::string& subject, const std::string& predicate) const
    {
        const auto all = objects (subject, predicate);
        if (all.size() != 1)
            return std::nullopt;
        return all[0];
    }

    std::optional<double> number (const std::string& subject, const std::string& predicate) const
    {
        const auto node = object (subject, predicate);
        if (! node || node->kind != turtle::Node::Kind::literal)
            return std::nullopt;
        return std::stod (node->text);
    }

    bool has (const std::string& subject, const std::string& predicate, const std::string& iri) const
    {
        for (const auto& o : objects (subject, predicate))
            if (o.text == iri)
                return true;
        return false;
    }

    bool ok = false;
    std::string error;
    std::map<std::string, std::vector<turtle::Triple>> bySubject;
};

std::optional<std::string> expectedUnit (const juce::AudioProcessorParameter& p)
{
    const auto unit = Params::unitOf (p);
    if (! unit)
        return std::nullopt;
    switch (*unit)
    {
        case Params::Unit::hertz:
        case Params::Unit::cutoff:       return units + "hz";
        case Params::Unit::milliseconds: return units + "ms";
        case Params::Unit::seconds:      return units + "s";
        case Params::Unit::decibels:     return units + "db";
        case Params::Unit::cents:        return units + "cent";
        case Params::Unit::octaves:      return units + "oct";
        case Params::Unit::semitones:    return units + "semitone12TET";
        default:                         return std::nullopt;
    }
}

class Lv2Description : public ::testing::Test
{
protected:
    static std::string iriOf (const juce::RangedAudioParameter& p) { return std::string (VORLIN_LV2_URI) + ":" + p.getParameterID().toStdString(); }

    juce::ScopedJuceInitialiser_GUI juceLibrary;
    VorlinV2AudioProcessor processor;
};

TEST_F (Lv2Description, EveryParameterAsTheEngineHasIt)
{
    const Graph dsp ("dsp.ttl");
    ASSERT_TRUE (dsp.ok) << dsp.error;

    // The plug-in offers every parameter for writing.
    EXPECT_EQ (dsp.objects (VORLIN_LV2_URI, patch + "writable").size(), (std::size_t) processor.getParameters().size());

    for (auto* base : processor.getParameters())
    {
        const auto& p = *dynamic_cast<juce::RangedAudioParameter*> (base);
        const auto iri = iriOf (p);
        SCOPED_TRACE (iri);
        const auto& range = p.getNormalisableRange();

        EXPECT_TRUE (dsp.has (iri, rdf + "type", lv2 + "Parameter"));
        const auto label = dsp.object (iri, rdfs + "label");
        ASSERT_TRUE (label.has_value());
        EXPECT_EQ (label->text, p.getName (1024).toStdString());

        const auto min = dsp.number (iri, lv2 + "minimum"), max = dsp.number (iri, lv2 + "maximum");
        const auto def = dsp.number (iri, lv2 + "default");
        ASSERT_TRUE (min && max && def);
        EXPECT_FLOAT_EQ ((float) *min, range.start);
        EXPECT_FLOAT_EQ ((float) *max, range.end);
        EXPECT_FLOAT_EQ ((float) *def, range.convertFrom0to1 (p.getDefaultValue()));

        // The type decides what a host draws (Ardour: a switch for atom:Bool,
        // steps for atom:Int) and in which type values travel.
        const bool isBool = dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr;
        const bool isFloat = dynamic_cast<const juce::AudioParameterFloat*> (&p) != nullptr;
        const auto type = dsp.object (iri, rdfs + "range");
        ASSERT_TRUE (type.has_value());
        EXPECT_EQ (type->text, atom + (isBool ? "Bool" : isFloat ? "Float" : "Int"));

        const auto unit = dsp.objects (iri, units + "unit");
        if (const auto expected = expectedUnit (p))
        {
            ASSERT_EQ (unit.size(), 1u);
            EXPECT_EQ (unit[0].text, *expected);
        }
        else
        {
            EXPECT_TRUE (unit.empty());
        }

        // Menu entries: one per value, each carrying that value, labelled as
        // the parameter writes it.
        const bool stepped = dynamic_cast<const juce::AudioParameterFloat*> (&p) == nullptr;
        const auto points = dsp.objects (iri, lv2 + "scalePoint");
        if (! stepped)
        {
            EXPECT_TRUE (points.empty());
            continue;
        }
        const auto count = (std::size_t) std::lround (range.end - range.start) + 1;
        ASSERT_EQ (points.size(), count);
        std::set<double> values;
        for (const auto& point : points)
        {
            const auto value = dsp.number (point.text, rdf + "value");
            const auto text = dsp.object (point.text, rdfs + "label");
            ASSERT_TRUE (value && text);
            EXPECT_EQ (*value, std::round (*value));
            EXPECT_GE (*value, range.start);
            EXPECT_LE (*value, range.end);
            EXPECT_EQ (text->text, p.getText (p.convertTo0to1 ((float) *value), 1024).toStdString());
            values.insert (*value);
        }
        EXPECT_EQ (values.size(), count);
        const bool isMenu = dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr;
        EXPECT_EQ (dsp.has (iri, lv2 + "portProperty", lv2 + "integer"), ! isBool);
        EXPECT_EQ (dsp.has (iri, lv2 + "portProperty", lv2 + "enumeration"), isMenu);
        EXPECT_EQ (dsp.has (iri, lv2 + "portProperty", lv2 + "toggled"), isBool);
    }
}

// The entries of two menus spelt out: the route that once could not be chosen.
TEST_F (Lv2Description, RouteMenuSetsItsOwnValues)
{
    const Graph dsp ("dsp.ttl");
    ASSERT_TRUE (dsp.ok) << dsp.error;
    for (const auto& [id, entries] :
         std::map<std::string, std::map<std::string, double>> {
             { "modRouteMode", { { "RING 1 > 2 > 3", 0 }, { "RING 1 + 2 > 3", 1 }, { "FM 1 > 2 > 3", 2 }, { "FM 1 + 2 > 3", 3 } } },
             { "b1_octave", { { "-4 oct", -4 }, { "0 oct", 0 }, { "+4 oct", 4 } } } })
    {
        std::map<std::string, double> found;
        for (const auto& point : dsp.objects (std::string (VORLIN_LV2_URI) + ":" + id, lv2 + "scalePoint"))
            found[dsp.object (point.text, rdfs + "label")->text] = *dsp.number (point.text, rdf + "value");
        for (const auto& [label, value] : entries)
            EXPECT_EQ (found[label], value) << id << " " << label;
    }
}

// Each parameter's group and its parent, as the engine files them.
TEST_F (Lv2Description, GroupsAsTheEngineFilesThem)
{
    const Graph dsp ("dsp.ttl");
    ASSERT_TRUE (dsp.ok) << dsp.error;
    const auto& tree = processor.getParameterTree();
    for (auto* base : processor.getParameters())
    {
        const auto& p = *dynamic_cast<juce::RangedAudioParameter*> (base);
        SCOPED_TRACE (iriOf (p));
        const auto groups = tree.getGroupsForParameter (base);
        ASSERT_FALSE (groups.isEmpty());
        auto group = dsp.object (iriOf (p), pg + "group");
        ASSERT_TRUE (group.has_value());
        for (int level = groups.size() - 1; level >= 0; --level)
        {
            EXPECT_TRUE (dsp.has (group->text, rdf + "type", pg + "Group"));
            const auto name = dsp.object (group->text, lv2 + "name");
            ASSERT_TRUE (name.has_value());
            EXPECT_EQ (name->text, groups[level]->getName().toStdString());
            const auto parent = dsp.object (group->text, pg + "subGroupOf");
            EXPECT_EQ (parent.has_value(), level > 0);
            if (! parent)
                break;
            group = parent;
        }
    }
}

// Every factory preset and nothing else: the bundle is built on a machine
// whose user presets are nobody else's. Each is labelled as the VST3 program
// list names it, sits in its category's bank and restores its program index,
// which is the preset menu's load of that preset.
TEST_F (Lv2Description, FactoryPresetsInCategoryBanks)
{
    const Graph manifest ("manifest.ttl");
    ASSERT_TRUE (manifest.ok) << manifest.error;
    const Graph presets ("presets.ttl");
    ASSERT_TRUE (presets.ok) << presets.error;
    EXPECT_TRUE (manifest.has (VORLIN_LV2_URI, rdf + "type", lv2 + "Plugin"));

    const auto factory = PresetManager::getFactoryPresetNames();
    const ProgramList programs (factory, {});
    ASSERT_GT (factory.size(), 0);

    std::set<std::string> listed;
    for (const auto& [subject, triples] : manifest.bySubject)
        if (manifest.has (subject, rdf + "type", pset + "Preset"))
        {
            listed.insert (subject);
            EXPECT_TRUE (manifest.has (subject, lv2 + "appliesTo", VORLIN_LV2_URI)) << subject;
            const auto seeAlso = manifest.object (subject, rdfs + "seeAlso");
            ASSERT_TRUE (seeAlso.has_value()) << subject;
            EXPECT_TRUE (juce::String (seeAlso->text).endsWith ("presets.ttl")) << subject;
        }
    EXPECT_EQ (listed.size(), (std::size_t) factory.size());

    std::set<std::string> labels;
    for (int i = 0; i < factory.size(); ++i)
    {
        const auto uri = std::string (VORLIN_LV2_URI) + ":preset" + std::to_string (i + 1);
        SCOPED_TRACE (uri + " " + factory[i].toStdString());
        EXPECT_EQ (listed.count (uri), 1u);
        EXPECT_TRUE (presets.has (uri, rdf + "type", pset + "Preset"));
        EXPECT_TRUE (presets.has (uri, lv2 + "appliesTo", VORLIN_LV2_URI));

        const auto label = presets.object (uri, rdfs + "label");
        ASSERT_TRUE (label.has_value());
        EXPECT_EQ (label->text, programs.programName (i).toStdString());
        labels.insert (label->text);

        const auto bank = presets.object (uri, pset + "bank");
        ASSERT_TRUE (bank.has_value());
        EXPECT_TRUE (presets.has (bank->text, rdf + "type", pset + "Bank"));
        const auto bankLabel = presets.object (bank->text, rdfs + "label");
        ASSERT_TRUE (bankLabel.has_value());
        // "Factory/<category>/<name>"
        EXPECT_EQ (bankLabel->text, factory[i].fromFirstOccurrenceOf ("/", false, false).upToLastOccurrenceOf ("/", false, false).toStdString());

        const auto stateNode = presets.object (uri, state + "state");
        ASSERT_TRUE (stateNode.has_value());
        const auto program = presets.object (stateNode->text, std::string (VORLIN_LV2_URI) + ":Program");
        ASSERT_TRUE (program.has_value());
        EXPECT_EQ (program->text, std::to_string (i));
        EXPECT_EQ (program->datatype, "http://www.w3.org/2001/XMLSchema#int");
    }
    // Two presets of one name in two categories still read apart.
    EXPECT_EQ (labels.size(), (std::size_t) factory.size());
}
} // namespace
