// Loads the built VST3 and LV2 through JUCE's own plug-in hosting, as a host
// made with JUCE would: a note sounds, the parameter list is the engine's,
// and the state survives a round trip into a second instance.

#include "TurtleReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>

#if ! (defined (VORLIN_VST3_PATH) && defined (VORLIN_LV2_FOLDER) && defined (VORLIN_LV2_URI))
 #error "the plug-in locations must be given"
#endif

namespace juce
{
// JUCE's own dispatch of one message (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Format
{
    const char* name;
    bool lv2;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

class JuceFormats : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::OwnedArray<juce::PluginDescription> found;
        juce::String error;
        std::unique_ptr<juce::AudioPluginInstance> instance;

        if (GetParam().lv2)
        {
            // Only our build folder (and the test's empty home) is searched.
            lv2.searchPathsForPlugins (juce::FileSearchPath (VORLIN_LV2_FOLDER), true, false);
            lv2.findAllTypesForFile (found, VORLIN_LV2_URI);
            if (found.isEmpty())
                return {};
            instance = lv2.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        }
        else
        {
            vst3.findAllTypesForFile (found, VORLIN_VST3_PATH);
            if (found.isEmpty())
                return {};
            instance = vst3.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
        }

        EXPECT_TRUE (error.isEmpty()) << error;
        if (instance != nullptr)
        {
            EXPECT_EQ (found[0]->name, "Vorlin V2");
            EXPECT_EQ (found[0]->manufacturerName, "Halvoric Audio");
            if (! GetParam().lv2)   // JUCE's LV2 host reads no version
                EXPECT_EQ (found[0]->version, VORLIN_VERSION);
            EXPECT_TRUE (found[0]->isInstrument);
        }
        return instance;
    }

    // The engine's own parameters: the VST3 wrapper adds a bypass and, for
    // hosts without MIDI controllers, emulated "MIDI CC" parameters. VST3
    // keeps the engine's order; LV2 parameters have no order (JUCE's LV2 host
    // sorts them by URI), so there they are keyed by the ID at the URI's end.
    std::vector<std::pair<juce::String, juce::AudioProcessorParameter*>> engineParameters (juce::AudioPluginInstance& p) const
    {
        std::vector<std::pair<juce::String, juce::AudioProcessorParameter*>> result;
        for (auto* param : p.getParameters())
        {
            if (param->getName (64).startsWith ("MIDI CC ") || param == p.getBypassParameter())
                continue;
            // The VST3 program list's own parameter (JUCE's host lists it).
            if (! GetParam().lv2 && param->getName (64) == "Program")
                continue;
            juce::String key = juce::String ((int) result.size()).paddedLeft ('0', 3);
            if (GetParam().lv2)
                if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
                    key = withId->getParameterID().fromLastOccurrenceOf (":", false, false);
            result.emplace_back (key, param);
        }
        std::sort (result.begin(), result.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        return result;
    }

    static juce::AudioProcessorParameter* find (const std::vector<std::pair<juce::String, juce::AudioProcessorParameter*>>& list,
                                                const juce::String& key)
    {
        for (const auto& [k, p] : list)
            if (k == key)
                return p;
        return nullptr;
    }

    // The engine's own saved state inside the host's: JUCE's VST3 host keeps
    // the component's state (the blob, then JUCE's private data) in base64 in
    // XML; JUCE's LV2 host saves Turtle, with the blob in base64 under the
    // plug-in's StateString key.
    std::unique_ptr<juce::XmlElement> engineState (juce::AudioPluginInstance& plugin) const
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        juce::MemoryBlock blob;
        if (! GetParam().lv2)
        {
            // JUCE's VST3 host keeps the component's state in base64 inside
            // an XML document of its own.
            if (const auto host = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
                if (auto* component = host->getChildByName ("IComponent"))
                    blob.fromBase64Encoding (component->getAllSubText());
        }
        else
        {
            turtle::Reader reader (state.toString().toStdString());
            for (const auto& [prefix, iri] : { std::pair { "lv2", "http://lv2plug.in/ns/lv2core#" }, { "pset", "http://lv2plug.in/ns/ext/presets#" },
                                               { "state", "http://lv2plug.in/ns/ext/state#" }, { "rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#" },
                                               { "rdfs", "http://www.w3.org/2000/01/rdf-schema#" }, { "xsd", "http://www.w3.org/2001/XMLSchema#" },
                                               { "atom", "http://lv2plug.in/ns/ext/atom#" } })
                reader.addPrefix (prefix, iri);
            const auto triples = reader.read();
            EXPECT_TRUE (triples.has_value()) << reader.error;
            for (const auto& t : triples.value_or (std::vector<turtle::Triple> {}))
                if (juce::String (t.predicate).endsWith (":StateString"))
                    blob.fromBase64Encoding (t.object.text);
        }
        if (blob.getSize() <= 9)
            return {};
        const auto length = (int) std::min<size_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4), blob.getSize() - 8);
        return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, length).trimCharactersAtEnd (juce::String::charToString (0)));
    }

    static float render (juce::AudioPluginInstance& p, int blocks, int noteAtBlock)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            if (b == noteAtBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 17);
            buffer.clear();
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float v = buffer.getSample (ch, i);
                    EXPECT_TRUE (std::isfinite (v));
                    peak = std::max (peak, std::abs (v));
                }
        }
        return peak;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};

TEST_P (JuceFormats, PlaysANote)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->acceptsMidi());

    plugin->prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (render (*plugin, 4, -1), 0.0f);
    EXPECT_GT (render (*plugin, 20, 0), 1e-3f);
    plugin->releaseResources();
}

TEST_P (JuceFormats, ParameterList)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto params = engineParameters (*plugin);
    ASSERT_EQ (params.size(), 257u);

    // By creation index for VST3, by the stable ID string for LV2.
    const bool lv2 = GetParam().lv2;
    auto* first = find (params, lv2 ? "vibratoSpeed" : "000");
    auto* master = find (params, lv2 ? "masterVol" : "171");
    auto* gain = find (params, lv2 ? "b1_f1_gain" : "190");
    ASSERT_TRUE (first != nullptr && master != nullptr && gain != nullptr);
    EXPECT_EQ (first->getName (64), "Vibrato Rate");
    EXPECT_EQ (master->getName (64), "Master Level");
    EXPECT_EQ (gain->getName (64), "Bank 1 Resonator 1 Level");
}

TEST_P (JuceFormats, StateRoundTrip)
{
    auto first = load();
    auto second = load();
    ASSERT_TRUE (first != nullptr && second != nullptr);

    const auto a = engineParameters (*first);
    ASSERT_EQ (a.size(), 257u);
    // A few parameters of each kind moved away from their defaults.
    for (std::size_t i = 0; i < a.size(); i += 17)
        a[i].second->setValueNotifyingHost (a[i].second->getValue() > 0.5f ? 0.0f : 1.0f);
    a[1].second->setValueNotifyingHost (0.25f);

    // An LV2 host delivers parameter changes in the next run() and hears the
    // plug-in's values back from it, so both instances run a little.
    first->prepareToPlay (sampleRate, blockSize);
    render (*first, 2, -1);

    juce::MemoryBlock blob;
    first->getStateInformation (blob);
    ASSERT_GT (blob.getSize(), 8u);
    second->setStateInformation (blob.getData(), (int) blob.getSize());

    second->prepareToPlay (sampleRate, blockSize);
    render (*second, 2, -1);

    const auto b = engineParameters (*second);
    ASSERT_EQ (b.size(), 257u);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        ASSERT_EQ (a[i].first, b[i].first);
        // Within what the plug-in's own step sizes round to.
        EXPECT_NEAR (b[i].second->getValue(), a[i].second->getValue(), 1e-3f) << "parameter " << a[i].first;
    }

    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_TRUE (again == blob);
    first->releaseResources();
    second->releaseResources();
}

// The host's lists: groups as the engine files its parameters, and (VST3,
// where the plug-in writes the text) values with their units.
TEST_P (JuceFormats, GroupsAndValueText)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto params = engineParameters (*plugin);
    ASSERT_EQ (params.size(), 257u);
    const bool lv2 = GetParam().lv2;

    struct Case
    {
        const char* id;
        const char* index;
        std::vector<juce::String> path;
    };
    const Case cases[] = {
        { "b1_f1_gain", "190", { "Bank 1", "Resonator 1" } },
        { "masterVol", "171", { "Output" } },
        { "env0_stage1Time", "019", { "Envelopes", "Volume Envelope" } },
        { "mod1_enabled", "139", { "Mod Matrix", "Slot 1" } },
    };
    const auto& tree = plugin->getParameterTree();
    for (const auto& c : cases)
    {
        auto* p = find (params, lv2 ? c.id : c.index);
        ASSERT_NE (p, nullptr) << c.id;
        std::vector<juce::String> path;
        for (const auto* g : tree.getGroupsForParameter (p))
            path.push_back (g->getName());
        // JUCE's LV2 host nests a group only into one that holds parameters
        // itself ("Bank 1", not "Envelopes"); the description nests them all
        // (Lv2Description tests), so here the innermost group must match.
        if (lv2 && ! path.empty())
            EXPECT_EQ (path.back(), c.path.back()) << c.id;
        else
            EXPECT_EQ (path, c.path) << c.id;
    }

    if (lv2)
        return;   // JUCE's LV2 host writes its own text from the description
    auto* master = find (params, "171");
    EXPECT_EQ (master->getText (master->getDefaultValue(), 64), juce::String ("0.0 dB"));
    EXPECT_EQ (master->getText ((float) (54.0 / 72.0), 64), juce::String ("-6.0 dB"));
    EXPECT_NEAR (master->getValueForText ("-6 dB"), 54.0 / 72.0, 1e-5);
    auto* overtone = find (params, "187");   // b1_f1_overtone
    EXPECT_EQ (overtone->getText (0.0f, 64), juce::String::fromUTF8 ("\xc3\x97" "1"));
}

// Choosing a menu entry sets exactly that entry's value in the engine. An
// LV2 host builds its menus from the description (JUCE's does), so there the
// value is read back from the plug-in's own saved state; a VST3 host asks
// the plug-in, which then reports its value.
TEST_P (JuceFormats, MenuEntriesSetTheirOwnValues)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto params = engineParameters (*plugin);
    plugin->prepareToPlay (sampleRate, blockSize);
    const bool lv2 = GetParam().lv2;

    auto engineValue = [&] (const juce::String& id, float lowest, int steps)
    {
        if (! lv2)
        {
            auto* p = find (params, id);
            return (double) std::lround (lowest + p->getValue() * (float) (steps - 1));
        }
        render (*plugin, 1, -1);
        const auto xml = engineState (*plugin);
        if (xml == nullptr)
            return std::nan ("");
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return param->getDoubleAttribute ("value");
        return std::nan ("");
    };

    // By the ID string for LV2, by creation index for VST3.
    struct Menu
    {
        const char* id;
        const char* index;
    };
    for (const auto& m : { Menu { "modRouteMode", "002" }, Menu { "sharedFilter2_type", "017" }, Menu { "lfo3_waveform", "127" },
                           Menu { "lfo1_division", "118" }, Menu { "mod4_source", "152" }, Menu { "mod7_destination", "165" },
                           Menu { "limiterEnabled", "172" } })
    {
        auto* p = find (params, lv2 ? m.id : m.index);
        ASSERT_NE (p, nullptr) << m.id;
        auto entries = p->getAllValueStrings();
        if (entries.isEmpty() && p->getNumSteps() < 100)   // JUCE's VST3 host lists none: the plug-in's texts
            for (int i = 0; i < p->getNumSteps(); ++i)
                entries.add (p->getText ((float) i / (float) (p->getNumSteps() - 1), 64));
        ASSERT_GE (entries.size(), 2) << m.id;
        for (int i = entries.size(); --i >= 0;)
        {
            // A switch (atom:Bool in the LV2 description) is a toggle in a
            // host, set to off or on rather than chosen by its text.
            p->setValue (lv2 && p->isBoolean() ? (float) i : p->getValueForText (entries[i]));
            EXPECT_EQ (engineValue (lv2 ? m.id : m.index, 0.0f, entries.size()), (double) i) << m.id << " \"" << entries[i] << "\"";
        }
    }

    // Whole numbers without a menu: a value in the range is that value.
    auto* octave = find (params, lv2 ? "b2_octave" : "203");
    ASSERT_NE (octave, nullptr);
    for (const int value : { -4, -1, 0, 3, 4 })
    {
        octave->setValue ((float) (value + 4) / 8.0f);
        EXPECT_EQ (engineValue (lv2 ? "b2_octave" : "203", -4.0f, 9), (double) value);
    }
    plugin->releaseResources();
}

// The presets in the host's own list (VST3 programs; LV2 presets, which
// JUCE's LV2 host offers as programs): loading one from there makes it the
// current preset with the values of its file, as the preset menu does.
TEST_P (JuceFormats, HostPresetListLoadsThePreset)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (sampleRate, blockSize);
    const auto factory = juce::File (VORLIN_FACTORY_PRESET_DIR).findChildFiles (juce::File::findFiles, false, "*.xml");
    ASSERT_GE (plugin->getNumPrograms(), factory.size());
    ASSERT_GT (factory.size(), 0);

    juce::StringArray names;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add (plugin->getProgramName (i));
    const int glass = names.indexOf ("Keys & Mallets/Glass Piano");
    const int flute = names.indexOf ("Winds & Glass/Flute");
    ASSERT_GE (glass, 0) << names.joinIntoString (", ");
    ASSERT_GE (flute, 0);

    for (const auto& [program, file, name] : { std::tuple { glass, "Keys & Mallets__43 Glass Piano.xml", "Factory/Keys & Mallets/43 Glass Piano" },
                                               std::tuple { flute, "Winds & Glass__Flute.xml", "Factory/Winds & Glass/Flute" },
                                               std::tuple { glass, "Keys & Mallets__43 Glass Piano.xml", "Factory/Keys & Mallets/43 Glass Piano" } })
    {
        SCOPED_TRACE (name);
        plugin->setCurrentProgram (program);
        // JUCE's VST3 host hands the selection to the edit controller from
        // its message loop; the plug-in then tells it of the new values.
        for (int i = 0; i < 50; ++i)
        {
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
            juce::Thread::sleep (2);
        }
        render (*plugin, 2, -1);
        const auto state = engineState (*plugin);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("vorlinCurrentPreset"), juce::String (name));

        // Every value the file gives (older files leave some to defaults).
        const auto preset = juce::parseXML (juce::File (VORLIN_FACTORY_PRESET_DIR).getChildFile (file));
        ASSERT_NE (preset, nullptr);
        int compared = 0;
        for (auto* want : preset->getChildWithTagNameIterator ("PARAM"))
        {
            // Route values of older files are converted on loading.
            if (! want->hasAttribute ("value") || want->getStringAttribute ("id").endsWith ("_sharedFilter"))
                continue;
            for (auto* got : state->getChildWithTagNameIterator ("PARAM"))
                if (got->getStringAttribute ("id") == want->getStringAttribute ("id"))
                {
                    const auto w = want->getDoubleAttribute ("value");
                    EXPECT_NEAR (got->getDoubleAttribute ("value"), w, 1e-4 * std::max (1.0, std::abs (w))) << want->getStringAttribute ("id");
                    ++compared;
                }
        }
        EXPECT_GT (compared, 100);
    }
    plugin->releaseResources();
}

// The plug-in's own editor in a window of the host's, at the full canvas.
// Needs a display (the EditorOpens test runs on Xvfb); skipped without.
TEST_P (JuceFormats, EditorOpens)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
    EXPECT_NE (editor->getPeer(), nullptr);
    EXPECT_EQ (editor->getWidth(), 1544);
    EXPECT_EQ (editor->getHeight(), 944);

    // As hosts close a plug-in window: the editor goes while its window
    // still exists.
    editor.reset();
    plugin.reset();
}

INSTANTIATE_TEST_SUITE_P (Formats, JuceFormats, ::testing::Values (Format { "VST3", false }, Format { "LV2", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
