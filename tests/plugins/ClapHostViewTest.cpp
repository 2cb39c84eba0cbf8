// What a CLAP host and its user see beyond playing notes: parameter module
// paths and texts, values a host should never send, the sleep status and
// waking up mid-block, the echo tail, and presets in the host's browser.

#include "ClapInstance.h"
#include "clap/ClapParamIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

#ifndef VORLIN_FACTORY_PRESET_DIR
 #error "VORLIN_FACTORY_PRESET_DIR must name resources/presets"
#endif

namespace
{
using namespace claptest;
using vorlinclap::paramIdFor;

class ClapHostView : public ClapTest
{
protected:
    static bool setParameter (Instance& instance, const char* id, double value)
    {
        EventList events;
        events.param (0, paramIdFor (id), value);
        OutputCollector ignored;
        instance.params->flush (instance.plugin, events.get(), ignored.get());
        double now = std::nan ("");
        return instance.params->getValue (instance.plugin, paramIdFor (id), &now) && std::abs (now - value) <= 1e-5 * (1.0 + std::abs (value));
    }

    static double valueOf (const Instance& instance, const char* id)
    {
        double v = std::nan ("");
        instance.params->getValue (instance.plugin, paramIdFor (id), &v);
        return v;
    }

    static std::string text (const Instance& instance, const char* id, double value)
    {
        char buffer[256] {};
        if (! instance.params->valueToText (instance.plugin, paramIdFor (id), value, buffer, sizeof (buffer)))
            return "(refused)";
        return buffer;
    }

    // The preset name a saved state carries.
    static std::string statePresetName (Instance& instance)
    {
        const auto blob = instance.save();
        const std::string xml (blob.begin() + std::min<std::size_t> (8, blob.size()), blob.end());
        std::smatch m;
        static const std::regex name ("vorlinCurrentPreset=\"([^\"]*)\"");
        if (! std::regex_search (xml, m, name))
            return "(none)";
        auto value = m[1].str();
        for (const auto& [entity, character] : { std::pair { "&amp;", "&" }, { "&quot;", "\"" }, { "&lt;", "<" }, { "&gt;", ">" }, { "&apos;", "'" } })
            for (auto at = value.find (entity); at != std::string::npos; at = value.find (entity, at + 1))
                value.replace (at, std::strlen (entity), character);
        return value;
    }
};

//==============================================================================
TEST_F (ClapHostView, ModulePathsAndTexts)
{
    auto instance = makeInstance();
    std::map<Id, std::string> modules;
    for (std::uint32_t i = 0; i < 257; ++i)
    {
        ParamInfo info {};
        ASSERT_TRUE (instance->params->getInfo (instance->plugin, i, &info));
        EXPECT_GT (std::strlen (info.module), 0u) << info.name;
        modules[info.id] = info.module;
    }
    EXPECT_EQ (modules[paramIdFor ("b2_f3_gain")], "Bank 2/Resonator 3");
    EXPECT_EQ (modules[paramIdFor ("b1_octave")], "Bank 1");
    EXPECT_EQ (modules[paramIdFor ("env0_stage2Level")], "Envelopes/Volume Envelope");
    EXPECT_EQ (modules[paramIdFor ("lfo4_shape")], "LFOs/LFO 4");
    EXPECT_EQ (modules[paramIdFor ("mod1_source")], "Mod Matrix/Slot 1");
    EXPECT_EQ (modules[paramIdFor ("sharedFilter1_pan")], "Output Filters/Filter 1");
    EXPECT_EQ (modules[paramIdFor ("masterVol")], "Output");
    EXPECT_EQ (modules[paramIdFor ("delayTime")], "Delay");

    EXPECT_EQ (text (*instance, "masterVol", -6.0), "-6.0 dB");
    EXPECT_EQ (text (*instance, "delayTime", 250.0), "250 ms");
    EXPECT_EQ (text (*instance, "b3_f2_overtone", 4.0), "\xc3\x97" "5");
    EXPECT_EQ (text (*instance, "sharedFilter2_cutoff", 999.94), "999.9 Hz");
    EXPECT_EQ (text (*instance, "masterVol", std::nan ("")), "(refused)");
    EXPECT_EQ (text (*instance, "masterVol", std::numeric_limits<double>::infinity()), "+12.0 dB");

    struct Case
    {
        const char* id;
        const char* text;
        bool read;
        double value;
    };
    const Case cases[] = {
        { "masterVol", "-6 dB", true, -6.0 },          { "masterVol", "-6", true, -6.0 },
        { "masterVol", "abc", false, 0.0 },            { "masterVol", "", false, 0.0 },
        { "masterVol", "+inf", true, 12.0 },           { "b1_octave", "+2 oct", true, 2.0 },
        { "b1_octave", "oct", false, 0.0 },            { "modRouteMode", "FM 1 + 2 > 3", true, 3.0 },
        { "modRouteMode", "FM 9", false, 0.0 },        { "lfo1_sync", "on", true, 1.0 },
        { "b1_pan", "30 L", true, -0.3 },              { "delayTime", "1.2 s", true, 1200.0 },
        { "sharedFilter1_cutoff", "2.5 kHz", true, 2500.0 },
    };
    for (const auto& c : cases)
    {
        double v = std::nan ("");
        const bool read = instance->params->textToValue (instance->plugin, paramIdFor (c.id), c.text, &v);
        EXPECT_EQ (read, c.read) << c.id << " '" << c.text << "'";
        if (read && c.read)
            EXPECT_NEAR (v, c.value, 1e-6 * (1.0 + std::abs (c.value))) << c.id << " '" << c.text << "'";
    }
}

// A NaN from the host changes nothing; an infinity goes to its end of the
// range; the same through flush and through process.
TEST_F (ClapHostView, NonFiniteValuesFromTheHost)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* id;
        double before, sent, after;
    };
    const Case cases[] = {
        { "masterVol", -12.0, std::nan (""), -12.0 },  { "masterVol", -12.0, inf, 12.0 },
        { "masterVol", -12.0, -inf, -60.0 },           { "b1_octave", 1.0, inf, 4.0 },
        { "b1_octave", 1.0, std::nan (""), 1.0 },      { "modRouteMode", 1.0, -inf, 0.0 },
        { "limiterEnabled", 0.0, inf, 1.0 },           { "b2_f1_res", 0.5, std::nan (""), 0.5 },
    };
    for (const bool throughProcess : { false, true })
    {
        auto instance = makeInstance();
        if (throughProcess)
            ASSERT_TRUE (instance->start());
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.id) + (throughProcess ? " in process" : " in flush") + " sent " + std::to_string (c.sent));
            ASSERT_TRUE (setParameter (*instance, c.id, c.before));
            EventList events;
            events.param (0, paramIdFor (c.id), c.sent);
            if (throughProcess)
            {
                instance->run (64, events);
            }
            else
            {
                OutputCollector ignored;
                instance->params->flush (instance->plugin, events.get(), ignored.get());
            }
            EXPECT_NEAR (valueOf (*instance, c.id), c.after, 1e-5 * (1.0 + std::abs (c.after)));
        }
    }
}

// The engine says which voice each note took: a 25th note takes over the
// oldest voice, and the host hears that voice's note end, by its own id.
TEST_F (ClapHostView, StolenVoiceEndsItsHostNote)
{
    auto instance = makeInstance();
    ASSERT_TRUE (instance->start());
    EventList events;
    for (int n = 0; n < 24; ++n)
        events.note (EventType::noteOn, (std::uint32_t) n, 40 + n, 0.8, 0, 100 + n);
    instance->run (256, events);
    for (std::size_t e = 0; e < instance->out.size(); ++e)
        EXPECT_NE (instance->out[e].type, EventType::noteEnd);

    events.clear();
    events.note (EventType::noteOn, 17, 90, 0.8, 2, 200);
    instance->run (256, events);
    std::vector<NoteEvent> ends;
    for (std::size_t e = 0; e < instance->out.size(); ++e)
        if (instance->out[e].type == EventType::noteEnd)
            ends.push_back (instance->out.as<NoteEvent> (e));
    ASSERT_EQ (ends.size(), 1u);
    EXPECT_EQ (ends[0].noteId, 100);
    EXPECT_EQ (ends[0].key, 40);
    EXPECT_GE (ends[0].header.time, 17u);
    EXPECT_EQ (allocationsCounted.load(), 0);
}

//==============================================================================
// The sleep status: returned once no voice sounds and the echoes are gone;
// the host then calls again only with events, which may fall mid-block.
TEST_F (ClapHostView, SleepsWhenQuietAndWakesOnEvents)
{
    auto instance = makeInstance();
    ASSERT_TRUE (setParameter (*instance, "delayMix", 0.0));
    ASSERT_TRUE (setParameter (*instance, "delayFeedback", 0.0));
    for (int k = 1; k <= 8; ++k)
        ASSERT_TRUE (setParameter (*instance, ("env0_stage" + std::to_string (k) + "Time").c_str(), 0.002));
    ASSERT_TRUE (instance->start());

    EventList none;
    auto blocksUntilSleep = [&] (int limit)
    {
        for (int b = 0; b < limit; ++b)
        {
            const auto status = instance->run (256, none);
            EXPECT_TRUE (allFinite (instance->left));
            if (status == ProcessStatus::sleep)
                return b + 1;
            EXPECT_EQ (status, ProcessStatus::carryOn);
        }
        return -1;
    };

    // An idle instance falls asleep once the (silent) delay line has passed.
    const int idle = blocksUntilSleep (400);
    ASSERT_GT (idle, 0);
    EXPECT_EQ (peak (instance->left), 0.0f);

    // Woken by a parameter change mid-block: applied, still quiet.
    EventList events;
    events.param (100, paramIdFor ("masterVol"), -3.0);
    EXPECT_EQ (instance->run (256, events), ProcessStatus::sleep);
    EXPECT_NEAR (valueOf (*instance, "masterVol"), -3.0, 1e-5);

    // Woken by a note mid-block, with a parameter change before it.
    events.clear();
    events.param (40, paramIdFor ("masterVol"), -6.0);
    events.note (EventType::noteOn, 300, 60, 0.9, 0, 42);
    EXPECT_EQ (instance->run (512, events), ProcessStatus::carryOn);
    EXPECT_EQ (peak (instance->left, 0, 300), 0.0f);
    EXPECT_EQ (peak (instance->right, 0, 300), 0.0f);
    EXPECT_GT (peak (instance->left, 300), 1e-4f);
    EXPECT_NEAR (valueOf (*instance, "masterVol"), -6.0, 1e-5);

    // Released mid-block: the note ends, then sleep returns.
    events.clear();
    events.note (EventType::noteOff, 128, 60, 0.0);
    bool ended = false;
    for (int b = 0; b < 400; ++b)
    {
        const auto status = instance->run (256, events);
        events.clear();
        for (std::size_t e = 0; e < instance->out.size(); ++e)
            ended = ended || (instance->out[e].type == EventType::noteEnd && instance->out.as<NoteEvent> (e).noteId == 42);
        if (status == ProcessStatus::sleep)
            break;
    }
    EXPECT_TRUE (ended);
    EXPECT_EQ (instance->run (256, none), ProcessStatus::sleep);
    EXPECT_EQ (peak (instance->left), 0.0f);
    EXPECT_EQ (allocationsCounted.load(), 0);
}

// Echoes keep it awake: with the delay mixed in, sleep comes only once they
// are below -120 dB, long after the voice has ended.
TEST_F (ClapHostView, EchoesDelaySleep)
{
    auto instance = makeInstance();
    ASSERT_TRUE (setParameter (*instance, "delayMix", 0.5));
    ASSERT_TRUE (setParameter (*instance, "delayFeedback", 0.5));
    ASSERT_TRUE (setParameter (*instance, "delayTime", 200.0));
    ASSERT_TRUE (instance->start());

    EventList events;
    events.note (EventType::noteOn, 0, 60, 0.9, 0, 5);
    instance->run (256, events);
    events.clear();
    events.note (EventType::noteOff, 0, 60, 0.0);
    int endedAt = -1, sleptAt = -1;
    for (int b = 0; b < 2000 && sleptAt < 0; ++b)
    {
        const auto status = instance->run (256, events);
        events.clear();
        for (std::size_t e = 0; e < instance->out.size(); ++e)
            if (instance->out[e].type == EventType::noteEnd)
                endedAt = b;
        if (status == ProcessStatus::sleep)
            sleptAt = b;
    }
    ASSERT_GE (endedAt, 0);
    ASSERT_GT (sleptAt, endedAt);
    // 0.5^k reaches -120 dB after about 20 echoes of 200 ms.
    EXPECT_GT ((sleptAt - endedAt) * 256 / sampleRate, 2.0);
}

// The tail follows the delay; the host hears of a change during processing.
TEST_F (ClapHostView, TailFollowsTheDelay)
{
    auto instance = makeInstance();
    const auto* tail = instance->ext<PluginTail> (ExtensionId::tail);
    ASSERT_NE (tail, nullptr);
    ASSERT_TRUE (instance->start());

    ASSERT_TRUE (setParameter (*instance, "delayMix", 0.0));
    EXPECT_EQ (tail->get (instance->plugin), 0u);

    EventList events;
    events.param (10, paramIdFor ("delayMix"), 0.25);
    events.param (10, paramIdFor ("delayFeedback"), 0.0);
    events.param (10, paramIdFor ("delayTime"), 100.0);
    events.param (10, paramIdFor ("delaySpread"), 0.0);
    const int changesBefore = instance->host.tailChanges;
    instance->run (256, events);
    EXPECT_EQ (tail->get (instance->plugin), 4800u);   // one echo, 100 ms at 48 kHz
    EXPECT_GT (instance->host.tailChanges, changesBefore);

    events.clear();
    const int changesNow = instance->host.tailChanges;
    instance->run (256, events);
    EXPECT_EQ (instance->host.tailChanges, changesNow) << "no change, no call";
}

//==============================================================================
// Presets in the host's browser: the discovery factory lists the factory set
// and the user folder; the preset-load extension loads by location.

class ClapPresets : public ClapHostView
{
protected:
    void SetUp() override
    {
        ClapHostView::SetUp();
        // A home of our own, with a user preset folder.
        home = std::filesystem::temp_directory_path() / ("vorlin-clap-presets-" + std::to_string (::getpid()));
        std::filesystem::remove_all (home);
        presets = home / ".local/share/Vorlin V2/Presets";
        std::filesystem::create_directories (presets / "Pads");
        const char* old = std::getenv ("HOME");
        oldHome = old != nullptr ? old : "";
        ::setenv ("HOME", home.c_str(), 1);
    }

    void TearDown() override
    {
        ::setenv ("HOME", oldHome.c_str(), 1);
        std::filesystem::remove_all (home);
    }

    static void write (const std::filesystem::path& file, const std::string& text)
    {
        std::filesystem::create_directories (file.parent_path());
        std::ofstream (file) << text;
    }

    const PresetDiscoveryFactory* discovery() const
    {
        return static_cast<const PresetDiscoveryFactory*> (library->entry->getFactory (presetDiscoveryFactoryId));
    }

    // A provider for the indexer, initialised.
    const PresetProvider* provider (TestIndexer& indexer) const
    {
        const auto* factory = discovery();
        if (factory == nullptr)
            return nullptr;
        const auto* descriptor = factory->getDescriptor (factory, 0);
        if (descriptor == nullptr)
            return nullptr;
        const auto* p = factory->create (factory, &indexer.indexer, descriptor->id);
        if (p != nullptr && ! p->init (p))
        {
            p->destroy (p);
            return nullptr;
        }
        return p;
    }

    std::filesystem::path home, presets;
    std::string oldHome;
};

TEST_F (ClapPresets, DiscoveryDeclaresAndListsTheFactorySet)
{
    const auto* factory = discovery();
    ASSERT_NE (factory, nullptr);
    EXPECT_EQ (library->entry->getFactory (presetDiscoveryFactoryIdCompat), factory);
    ASSERT_EQ (factory->count (factory), 1u);
    EXPECT_EQ (factory->getDescriptor (factory, 1), nullptr);
    const auto* descriptor = factory->getDescriptor (factory, 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_STREQ (descriptor->vendor, "Halvoric Audio");
    TestIndexer unused;
    EXPECT_EQ (factory->create (factory, &unused.indexer, "com.example.other"), nullptr);

    TestIndexer indexer;
    const auto* p = provider (indexer);
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (indexer.filetypes, std::vector<std::string> { "xml" });
    ASSERT_EQ (indexer.locations.size(), 2u);
    EXPECT_EQ (indexer.locations[0].kind, PresetLocation::plugin);
    EXPECT_EQ (indexer.locations[0].flags, PresetFlag::isFactoryContent);
    EXPECT_EQ (indexer.locationPaths[0], "");
    EXPECT_EQ (indexer.locations[1].kind, PresetLocation::file);
    EXPECT_EQ (indexer.locations[1].flags, PresetFlag::isUserContent);
    EXPECT_EQ (indexer.locationPaths[1], presets.string());

    ASSERT_TRUE (p->getMetadata (p, PresetLocation::plugin, nullptr, &indexer.receiver));
    ASSERT_EQ (indexer.presets.size(), 103u);
    std::map<std::string, int> perCategory;
    bool sawGlassHarmonica = false;
    for (const auto& preset : indexer.presets)
    {
        SCOPED_TRACE (preset.loadKey);
        EXPECT_EQ (preset.loadKey.rfind ("Factory/", 0), 0u);
        EXPECT_FALSE (preset.name.empty());
        EXPECT_EQ (preset.pluginIds, std::vector<std::string> { "clap:com.halvoricaudio.vorlin-v2" });
        EXPECT_EQ (preset.flags, PresetFlag::isFactoryContent);
        EXPECT_EQ (preset.creators, std::vector<std::string> { "Halvoric Audio" });
        // Init stands outside every category.
        if (preset.loadKey == "Factory/Init")
        {
            EXPECT_TRUE (preset.features.empty());
            continue;
        }
        ASSERT_EQ (preset.features.size(), 1u);
        ++perCategory[preset.features[0]];
        if (preset.loadKey == "Factory/Winds & Glass/60 Glass Harmonica")
        {
            sawGlassHarmonica = true;
            EXPECT_EQ (preset.name, "Glass Harmonica");   // the menus' name, numbering dropped
            EXPECT_EQ (preset.features[0], "Winds & Glass");
        }
    }
    EXPECT_TRUE (sawGlassHarmonica);
    EXPECT_EQ (perCategory.size(), 10u);
    EXPECT_EQ (perCategory["Bass"], 15);
    EXPECT_EQ (perCategory["Winds & Glass"], 15);

    // A receiver that has had enough is not called again.
    TestIndexer brief;
    brief.stopAfter = 3;
    const auto* q = provider (brief);
    ASSERT_NE (q, nullptr);
    EXPECT_TRUE (q->getMetadata (q, PresetLocation::plugin, nullptr, &brief.receiver));
    EXPECT_EQ (brief.presets.size(), 3u);
    EXPECT_FALSE (q->getMetadata (q, PresetLocation::plugin, "somewhere", &brief.receiver));
    q->destroy (q);
    p->destroy (p);
}

TEST_F (ClapPresets, UserFolderFilesAreDescribedOrRefused)
{
    write (presets / "Pads" / "My Pad.xml",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS>\n  <PARAM id=\"masterVol\" value=\"-7.0\"/>\n</PARAMETERS>\n");
    write (presets / "Loose.xml", "<PARAMETERS><PARAM id=\"delayMix\" value=\"0.5\"/></PARAMETERS>");
    write (presets / "Junk.xml", "not a preset at all");
    write (presets / "Other.xml", "<SOMETHING/>");
    write (home / "Outside.xml", "<PARAMETERS/>");

    TestIndexer indexer;
    const auto* p = provider (indexer);
    ASSERT_NE (p, nullptr);
    auto describe = [&] (const std::filesystem::path& file)
    {
        indexer.presets.clear();
        indexer.errors.clear();
        return p->getMetadata (p, PresetLocation::file, file.c_str(), &indexer.receiver);
    };

    ASSERT_TRUE (describe (presets / "Pads" / "My Pad.xml"));
    ASSERT_EQ (indexer.presets.size(), 1u);
    EXPECT_EQ (indexer.presets[0].name, "My Pad");
    EXPECT_EQ (indexer.presets[0].loadKey, "");
    EXPECT_EQ (indexer.presets[0].flags, PresetFlag::isUserContent);
    EXPECT_EQ (indexer.presets[0].features, std::vector<std::string> { "Pads" });
    EXPECT_EQ (indexer.presets[0].pluginIds, std::vector<std::string> { "clap:com.halvoricaudio.vorlin-v2" });

    ASSERT_TRUE (describe (presets / "Loose.xml"));
    ASSERT_EQ (indexer.presets.size(), 1u);
    EXPECT_TRUE (indexer.presets[0].features.empty());

    for (const auto& bad : { presets / "Junk.xml", presets / "Other.xml", home / "Outside.xml", presets / "Missing.xml" })
    {
        SCOPED_TRACE (bad.string());
        EXPECT_FALSE (describe (bad));
        EXPECT_TRUE (indexer.presets.empty());
        EXPECT_EQ (indexer.errors.size(), 1u);
    }
    p->destroy (p);
}

TEST_F (ClapPresets, LoadByLocationSetsTheSoundAndTheName)
{
    write (presets / "Pads" / "My Pad.xml", "<PARAMETERS><PARAM id=\"masterVol\" value=\"-7.0\"/><PARAM id=\"b1_octave\" value=\"2\"/></PARAMETERS>");

    auto instance = makeInstance();
    const auto* load = instance->ext<PluginPresetLoad> (ExtensionId::presetLoad);
    ASSERT_NE (load, nullptr);
    EXPECT_EQ (instance->ext<PluginPresetLoad> (ExtensionId::presetLoadCompat), load);
    ASSERT_TRUE (instance->start());

    // A factory preset: every value of its file arrives.
    const std::string key = "Factory/Winds & Glass/60 Glass Harmonica";
    const auto rescans = instance->host.rescans.size();
    ASSERT_TRUE (load->fromLocation (instance->plugin, PresetLocation::plugin, nullptr, key.c_str()));
    EXPECT_EQ (instance->host.presetsLoaded, std::vector<std::string> { "1|(null)|" + key });
    EXPECT_GT (instance->host.rescans.size(), rescans);
    EXPECT_EQ (statePresetName (*instance), key);

    std::ifstream file (std::string (VORLIN_FACTORY_PRESET_DIR) + "/Winds & Glass__60 Glass Harmonica.xml");
    std::stringstream content;
    content << file.rdbuf();
    const auto xml = content.str();
    static const std::regex param ("<PARAM id=\"([A-Za-z0-9_]+)\" value=\"([-0-9.eE+]+)\"/>");
    int compared = 0;
    for (auto it = std::sregex_iterator (xml.begin(), xml.end(), param); it != std::sregex_iterator(); ++it)
    {
        const auto id = (*it)[1].str();
        double v = std::nan ("");
        if (! instance->params->getValue (instance->plugin, paramIdFor (id), &v))
            continue;   // an entry for a parameter this version does not have
        EXPECT_NEAR (v, std::stod ((*it)[2].str()), 1e-5 * (1.0 + std::abs (v))) << id;
        ++compared;
    }
    EXPECT_GT (compared, 200);

    // The name stays only while the sound is the preset's.
    ASSERT_TRUE (setParameter (*instance, "masterVol", -20.0));
    EXPECT_EQ (statePresetName (*instance), "");

    // A user file, by its path.
    const auto path = (presets / "Pads" / "My Pad.xml").string();
    ASSERT_TRUE (load->fromLocation (instance->plugin, PresetLocation::file, path.c_str(), nullptr));
    EXPECT_NEAR (valueOf (*instance, "masterVol"), -7.0, 1e-5);
    EXPECT_DOUBLE_EQ (valueOf (*instance, "b1_octave"), 2.0);
    EXPECT_EQ (statePresetName (*instance), "Pads/My Pad");

    // Nothing else loads, and the host hears why.
    instance->host.presetErrors.clear();
    const auto outside = (home / "Pads.xml").string();
    EXPECT_FALSE (load->fromLocation (instance->plugin, PresetLocation::plugin, nullptr, "Factory/No Such/Preset"));
    EXPECT_FALSE (load->fromLocation (instance->plugin, PresetLocation::plugin, nullptr, nullptr));
    EXPECT_FALSE (load->fromLocation (instance->plugin, PresetLocation::file, outside.c_str(), nullptr));
    EXPECT_FALSE (load->fromLocation (instance->plugin, PresetLocation::file, nullptr, nullptr));
    EXPECT_FALSE (load->fromLocation (instance->plugin, 7, nullptr, key.c_str()));
    EXPECT_EQ (instance->host.presetErrors.size(), 5u);
    EXPECT_NEAR (valueOf (*instance, "masterVol"), -7.0, 1e-5);
    EXPECT_EQ (statePresetName (*instance), "Pads/My Pad");

    // Loads run on the main thread while the host keeps processing.
    EventList none;
    instance->run (256, none);
    EXPECT_TRUE (allFinite (instance->left));
}
} // namespace
