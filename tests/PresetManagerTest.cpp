#include "BinaryData.h"
#include "engine/PluginProcessor.h"

#include "presets/UserFile.h"

#include "FilePermissions.h"
#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// The factory set by category, as the library must list it; "" holds the
// presets outside every category.
const std::vector<std::pair<const char*, std::vector<const char*>>> factorySet {
    { "", { "Init" } },
    { "Bass", { "12 Minimoog Ember", "13 Chrome Pulse Bass", "21 Concrete Sub", "22 Acid Resonator", "23 Rusted FM Bass",
                "24 Rubber Bass", "25 Broken Speaker Bass", "26 Dub Chamber Bass", "27 Wobble Bank", "28 Industrial Fifth",
                "29 Hollow Reed Bass", "30 Biting Pick Bass", "FM 01", "FM 02", "Wet house" } },
    { "Experimental", { "08 Ring Tongue Drum", "11 Smeared Pluck", "91 Neon Anvil", "92 Broken Antenna", "94 Magnetic Dust",
                        "95 Deep Space Gong", "97 Voltage Rain", "98 Ashen Impact", "99 Prism Collapse" } },
    { "Foundations", { "01 Harmonic Bass", "02 Struck Key", "03 Bell Mallet", "04 Harmonic Organ", "05 Airy Wind",
                       "06 Evolving Pad", "07 FM Ring Texture", "08 Resonant Percussion", "09 Resonant Choir",
                       "10 Prepared Piano", "11 Plucked Guitar" } },
    { "Keys & Mallets", { "10 Muted Bolt Piano", "43 Glass Piano", "46 Kalimba Rain", "47 Vibraphone Mist", "48 Marimba Bark",
                          "49 Ceramic Chimes", "50 Music Box Orbit", "Bell Organ", "Marimba", "Mellow", "The Forest", "Vibra" } },
    { "Leads", { "31 Solar Lead", "32 Glass Needle", "33 Ribbon Lead", "34 Vocal Cry", "36 Sawtooth Mirage",
                 "38 Fractured FM Lead", "39 Reed Solo", "40 Aurora Glide" } },
    { "Organs & Strings", { "04 Rotary Drawbar Organ", "45 Hammered Dulcimer", "81 Pipe Organ 8+4", "83 Harmonic Drone",
                            "84 Chamber Strings", "87 Halo Violin", "89 Prepared Harp" } },
    { "Pads & Atmospheres", { "06 Dark Fifth Pad", "100 Last Light", "71 Northern Canopy", "73 Rain on Stone", "74 Moss Cathedral",
                              "75 Polar Aurora", "77 Underwater Light", "78 Forest Resonance", "79 Cavern Bloom", "Dark",
                              "The Wind" } },
    { "Synthwave", { "14 Juno Cloud", "15 OB Brass", "16 Laser Avenue Lead", "17 PWM Memory", "18 Triangle Cassette",
                     "19 Berlin Resonance", "20 Static Horizon" } },
    { "Voices & Choir", { "61 Cathedral Ah", "62 Whispered Oo", "63 Choir of Wires", "64 Singing Bowl Voice", "67 Throat Drone",
                          "68 Synthetic Choir", "96 Machine Prayer" } },
    { "Winds & Glass", { "05 Breathing Pipe", "51 Blown Glass", "52 Frosted Glass Flute", "53 Alpine Flute", "54 Low Bamboo",
                         "55 Bottle Choir", "56 Ocarina Dust", "57 Bass Clarinet", "58 Silver Recorder", "59 Steam Whistle",
                         "60 Glass Harmonica", "76 Desert Air", "80 Moonlit Ice", "Flute", "Vorlin Brass" } },
};

// The older files (CR LF, retired IDs, no limiter switch), wherever they are filed now.
const std::vector<const char*> olderGenerationPresets { "Bass/FM 01", "Bass/FM 02", "Bass/Wet house",
                                                         "Keys & Mallets/Bell Organ", "Keys & Mallets/Marimba",
                                                         "Keys & Mallets/Mellow", "Keys & Mallets/The Forest",
                                                         "Keys & Mallets/Vibra", "Pads & Atmospheres/Dark",
                                                         "Pads & Atmospheres/The Wind", "Winds & Glass/Flute" };

std::vector<std::string> factoryPresetNames()
{
    std::vector<std::string> names;
    for (const auto& [category, entries] : factorySet)
        for (const auto* entry : entries)
            names.push_back (std::string ("Factory/") + category + (*category != 0 ? "/" : "") + entry);
    return names;
}

int embeddedPresetCount()
{
    int n = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        n += PresetManager::factoryNameOfFile (juce::String::fromUTF8 (BinaryData::originalFilenames[i])).isNotEmpty() ? 1 : 0;
    return n;
}

// The first embedded preset as "Category/Name", or empty when none is embedded yet.
juce::String someEmbeddedPreset()
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (const auto name = PresetManager::factoryNameOfFile (juce::String::fromUTF8 (BinaryData::originalFilenames[i])); name.isNotEmpty())
            return name;
    return {};
}

std::string upper (std::string s)
{
    for (auto& c : s)
        c = (char) std::toupper ((unsigned char) c);
    return s;
}

bool menuOrder (const std::string& a, const std::string& b) { return upper (a) < upper (b); }

struct Param
{
    const char* id;
    const char* value; // nullptr: the element has no "value"
};

juce::String presetText (std::initializer_list<Param> params, const char* rootAttributes = "", const char* eol = "\n",
                         const char* root = "PARAMETERS")
{
    juce::String text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" << eol << eol << "<" << root << rootAttributes << ">" << eol;
    for (const auto& p : params)
    {
        text << "  <PARAM id=\"" << p.id << "\"";
        if (p.value != nullptr)
            text << " value=\"" << p.value << "\"";
        text << "/>" << eol;
    }
    text << "</" << root << ">" << eol;
    return text;
}

juce::StringArray everythingBelow (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        paths.add (f.getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}

class PresetLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<VorlinV2AudioProcessor>(); }

    PresetManager& library() { return processor->getPresetManager(); }
    juce::File presetDir() const { return home.home.getChildFile (".local/share/Vorlin V2/Presets"); }

    juce::File writeUserFile (const juce::String& relativePath, const juce::String& text)
    {
        auto file = juce::File (presetDir().getFullPathName() + "/" + relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    float value (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float v)
    {
        auto* p = processor->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    juce::StringArray userNames()
    {
        juce::StringArray names;
        for (const auto& n : library().getAvailablePresets())
            if (! n.startsWith ("Factory/"))
                names.add (n);
        return names;
    }

    // Everything a failed or refused load must leave alone.
    struct Observed
    {
        juce::ValueTree state, reference;
        juce::String name;
    };
    Observed observe() { return { processor->apvts.copyState(), library().getReferenceState().createCopy(), library().getCurrentPresetName() }; }
    void expectUnchanged (const Observed& before, const juce::String& context)
    {
        const auto after = observe();
        EXPECT_TRUE (after.state.isEquivalentTo (before.state)) << context;
        EXPECT_TRUE (after.reference.isEquivalentTo (before.reference)) << context;
        EXPECT_EQ (after.name, before.name) << context;
    }

    ScratchHome home { "vorlin-presets" };
    std::unique_ptr<VorlinV2AudioProcessor> processor;
};
} // namespace

TEST_F (PresetLibraryTest, FolderFollowsHomeAndIsCreatedByTheProcessor)
{
    EXPECT_EQ (PresetManager::getPresetDirectory(), presetDir());
    EXPECT_TRUE (presetDir().isDirectory());
    EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Default"));
    EXPECT_FALSE (library().getReferenceState().isValid());

    // Without HOME (or with an empty one) the password database decides.
    const passwd* pw = getpwuid (getuid());
    ASSERT_NE (pw, nullptr);
    const auto fromPasswd = juce::File (juce::String (pw->pw_dir)).getChildFile (".local/share/Vorlin V2/Presets");
    unsetenv ("HOME");
    EXPECT_EQ (PresetManager::getPresetDirectory(), fromPasswd);
    setenv ("HOME", "", 1);
    EXPECT_EQ (PresetManager::getPresetDirectory(), fromPasswd);
}

// The embedded files' names: two underscores for the folder separator. The
// preset generator writes the files under the names the library reads.
TEST (FactoryFileNames, MapBothWays)
{
    struct Case { const char* name; const char* file; };
    for (const auto& c : { Case { "Bass/Kick 01", "Bass__Kick 01.xml" }, Case { "Pads/Slow_Glass", "Pads__Slow_Glass.xml" },
                           Case { "Keys/Bell (soft)", "Keys__Bell (soft).xml" } })
    {
        EXPECT_EQ (PresetManager::factoryFileName (c.name), juce::String (c.file)) << c.name;
        EXPECT_EQ (PresetManager::factoryNameOfFile (c.file), juce::String (c.name)) << c.file;
    }

    // Only preset files name presets: the skin and other resources do not.
    for (const auto* file : { "VorlinSkin.json", "notes.txt", "xml", "" })
        EXPECT_TRUE (PresetManager::factoryNameOfFile (file).isEmpty()) << file;
}

TEST_F (PresetLibraryTest, UserNamesAreRelativePathsInUpperCaseOrder)
{
    for (const auto* path : { "a.xml", "B/c.xml", "aB.xml", "a_x.xml", "Bass/Kick 01.xml", "notes.txt", "shout.XML", "Deep/er/x.xml" })
        writeUserFile (path, presetText ({}));

    // Upper-casing puts "_" after the letters and "/" before them.
    EXPECT_EQ (userNames(), juce::StringArray ({ "a", "aB", "a_x", "B/c", "Bass/Kick 01", "Deep/er/x" }));

    std::vector<std::string> all;
    for (const auto& n : library().getAvailablePresets())
        all.push_back (n.toStdString());
    EXPECT_TRUE (std::is_sorted (all.begin(), all.end(), menuOrder));
}

TEST_F (PresetLibraryTest, TreeMergesFoldersAndPutsThemBeforeLeaves)
{
    for (const auto* path : { "a.xml", "B/c.xml", "B/A sub/d.xml", "B/b.xml", "Factory/Mine.xml" })
        writeUserFile (path, presetText ({}));

    const auto root = library().getPresetTree();
    EXPECT_EQ (root.name, juce::String ("Presets"));
    EXPECT_TRUE (root.isFolder);
    EXPECT_TRUE (root.presetName.isEmpty());

    ASSERT_EQ (root.children.size(), 3u);
    EXPECT_EQ (root.children[0].name, juce::String ("B"));
    EXPECT_EQ (root.children[1].name, juce::String ("Factory")); // user and embedded presets share one folder
    EXPECT_EQ (root.children[2].name, juce::String ("a"));
    EXPECT_TRUE (root.children[0].isFolder && root.children[1].isFolder);
    EXPECT_FALSE (root.children[2].isFolder);
    EXPECT_EQ (root.children[2].presetName, juce::String ("a"));

    const auto& b = root.children[0];
    ASSERT_EQ (b.children.size(), 3u);
    EXPECT_EQ (b.children[0].name, juce::String ("A sub"));
    EXPECT_TRUE (b.children[0].isFolder);
    EXPECT_TRUE (b.children[0].presetName.isEmpty());
    ASSERT_EQ (b.children[0].children.size(), 1u);
    EXPECT_EQ (b.children[0].children[0].presetName, juce::String ("B/A sub/d"));
    EXPECT_EQ (b.children[1].presetName, juce::String ("B/b"));
    EXPECT_EQ (b.children[2].presetName, juce::String ("B/c"));

    const auto& factory = root.children[1].children;
    EXPECT_TRUE (std::any_of (factory.begin(), factory.end(), [] (const PresetItem& i) { return i.presetName == "Factory/Mine"; }));
}

TEST (PresetDisplayName, DropsATwoOrThreeDigitNumberBeforeWhiteSpace)
{
    const std::pair<const char*, const char*> cases[] {
        { "Factory/Keys & Mallets/43 Glass Piano", "Glass Piano" },
        { "Factory/Pads & Atmospheres/100 Last Light", "Last Light" },
        { "Factory/Foundations/01 Harmonic Bass", "Harmonic Bass" },
        { "Factory/Bass/FM 01", "FM 01" },
        { "Bass/Kick 01", "Kick 01" },
        { "Default", "Default" },
        { "5 Drums", "5 Drums" },
        { "2024 Pad", "2024 Pad" },
        { "12Bass", "12Bass" },
        { "Folder/07 \t  Wide", "Wide" },
        { "81 Pipe Organ 8+4", "Pipe Organ 8+4" },
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ (PresetManager::getDisplayName (name), juce::String (shown)) << name;
}

TEST_F (PresetLibraryTest, FilterRouteMigration)
{
    struct Case
    {
        const char* what;
        const char* rootAttributes;
        const char* b1;
        const char* b2;
        const char* b3;
        float expected[3];
        bool versionAfterLoad;
    };
    const Case cases[] {
        { "old encoding 0/2/3", "", "0.0", "2.0", "3.0", { -1.0f, 1.0f, 0.0f }, true },
        { "old encoding boundaries", "", "1.0", "1.5", "2.5", { -1.0f, 1.0f, 0.0f }, true },
        { "old value without a number", "", "none", "2", "7", { -1.0f, 1.0f, 0.0f }, true },
        { "negative first value: current", "", "-1.0", "0.5", "0.0", { -1.0f, 0.5f, 0.0f }, false },
        { "negative last value: current", "", "0.5", "0.0", "-0.5", { 0.5f, 0.0f, -0.5f }, false },
        { "version attribute: current", " vorlinFilterRouteVersion=\"1\"", "0.0", "0.5", "1.0", { 0.0f, 0.5f, 1.0f }, true },
    };

    for (const auto& c : cases)
    {
        writeUserFile ("Route.xml", presetText ({ { "vibratoSpeed", "6.0" }, { "b1_sharedFilter", c.b1 },
                                                  { "b2_sharedFilter", c.b2 }, { "b3_sharedFilter", c.b3 } },
                                                c.rootAttributes));
        library().loadPreset ("Route");

        ASSERT_EQ (library().getCurrentPresetName(), juce::String ("Route")) << c.what;
        EXPECT_FLOAT_EQ (value ("b1_sharedFilter"), c.expected[0]) << c.what;
        EXPECT_FLOAT_EQ (value ("b2_sharedFilter"), c.expected[1]) << c.what;
        EXPECT_FLOAT_EQ (value ("b3_sharedFilter"), c.expected[2]) << c.what;
        EXPECT_EQ (processor->apvts.state.hasProperty ("vorlinFilterRouteVersion"), c.versionAfterLoad) << c.what;
        if (c.versionAfterLoad)
            EXPECT_EQ ((int) processor->apvts.state["vorlinFilterRouteVersion"], 1) << c.what;
    }
}

TEST_F (PresetLibraryTest, OlderGenerationFileRestoresDefaultsAndKeepsRetiredIds)
{
    set ("env0_stage4Curve", 0.5f);
    set ("limiterEnabled", 0.0f);
    set ("masterVol", -6.0f);

    // CR LF, no root attributes, PARAMs without values, retired IDs, no limiter.
    writeUserFile ("Old/Legacy.xml", presetText ({ { "vibratoSpeed", "7.5" }, { "env0_stage4Curve", nullptr },
                                                   { "b1_sharedFilter", "-1.0" }, { "fmRouting", "2.0" },
                                                   { "b1_attack", "0.25" } },
                                                 "", "\r\n"));
    library().loadPreset ("Old/Legacy");

    ASSERT_EQ (library().getCurrentPresetName(), juce::String ("Old/Legacy"));
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 7.5f);
    EXPECT_FLOAT_EQ (value ("env0_stage4Curve"), 0.0f); // no value: the default, not the 0.5 before
    EXPECT_FLOAT_EQ (value ("limiterEnabled"), 0.0f);   // no element: kept
    EXPECT_FLOAT_EQ (value ("masterVol"), -6.0f);
    EXPECT_FALSE (processor->apvts.state.hasProperty ("vorlinFilterRouteVersion"));
    EXPECT_TRUE (processor->apvts.state.getChildWithProperty ("id", "fmRouting").isValid());

    library().savePreset ("Old/Resaved");
    const auto saved = presetDir().getChildFile ("Old/Resaved.xml").loadFileAsString();
    EXPECT_TRUE (saved.contains ("<PARAM id=\"fmRouting\" value=\"2.0\"/>"));
    EXPECT_TRUE (saved.contains ("<PARAM id=\"b1_attack\" value=\"0.25\"/>"));
    EXPECT_TRUE (saved.contains ("<PARAMETERS vorlinFilterRouteVersion=\"1\">"));
    // The version goes into the file, not into the live state.
    EXPECT_FALSE (processor->apvts.state.hasProperty ("vorlinFilterRouteVersion"));
}

TEST_F (PresetLibraryTest, AnyRootNameLoadsIntoTheParameterState)
{
    writeUserFile ("Other.xml", presetText ({ { "vibratoSpeed", "3.0" } }, " vorlinPresetLabVersion=\"1\"", "\n", "SomethingElse"));
    library().loadPreset ("Other");

    EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Other"));
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 3.0f);
    EXPECT_EQ (processor->apvts.state.getType().toString(), juce::String ("PARAMETERS"));

    library().savePreset ("Other");
    const auto saved = presetDir().getChildFile ("Other.xml").loadFileAsString();
    EXPECT_TRUE (saved.contains ("<PARAMETERS vorlinPresetLabVersion=\"1\" vorlinFilterRouteVersion=\"1\">"));
}

TEST_F (PresetLibraryTest, SaveWritesCrLfXmlIntoSubFoldersAndOverwrites)
{
    library().onBeforeSave = [] (juce::ValueTree& tree)
    {
        EXPECT_EQ ((int) tree["vorlinFilterRouteVersion"], 1); // set before the hook runs
        tree.setProperty ("addedByOwner", "yes", nullptr);
    };
    set ("vibratoSpeed", 9.0f);
    EXPECT_TRUE (library().savePreset ("Bass/Kick 01"));

    const auto file = presetDir().getChildFile ("Bass/Kick 01.xml");
    ASSERT_TRUE (file.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS "));
    EXPECT_TRUE (text.endsWith ("</PARAMETERS>\r\n"));
    EXPECT_TRUE (text.contains ("vorlinFilterRouteVersion=\"1\""));
    EXPECT_TRUE (text.contains ("addedByOwner=\"yes\""));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id=\"vibratoSpeed\" value=\"9.0\"/>\r\n"));
    EXPECT_EQ (text.replace ("\r\n", "").indexOfAnyOf ("\r\n"), -1) << "every line ends in CR LF";
    EXPECT_FALSE (processor->apvts.state.hasProperty ("addedByOwner"));

    EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Bass/Kick 01"));
    EXPECT_TRUE (library().getReferenceState().isEquivalentTo (processor->apvts.copyState()));

    set ("vibratoSpeed", 11.0f);
    EXPECT_TRUE (library().savePreset ("Bass/Kick 01"));
    EXPECT_TRUE (file.loadFileAsString().contains ("<PARAM id=\"vibratoSpeed\" value=\"11.0\"/>"));
    EXPECT_EQ (everythingBelow (presetDir()), juce::StringArray ({ "Bass", "Bass/Kick 01.xml" })) << "no temporary file is left";

    set ("vibratoSpeed", 2.0f);
    library().loadPreset ("Bass/Kick 01");
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 11.0f);
}

TEST_F (PresetLibraryTest, InterruptedSaveLeavesTheOldFileIntact)
{
    set ("vibratoSpeed", 9.0f);
    library().savePreset ("Bass/Kick 01");
    const auto file = presetDir().getChildFile ("Bass/Kick 01.xml");
    const auto before = file.loadFileAsString();
    ASSERT_GT (before.getNumBytesAsUTF8(), 4096u);

    // A file size limit cuts the temporary file short part-way through its
    // write, like a full disk.
    set ("vibratoSpeed", 12.0f);
    rlimit old {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &old), 0);
    auto limited = old;
    limited.rlim_cur = 4096;
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
    library().savePreset ("Bass/Kick 01");
    setrlimit (RLIMIT_FSIZE, &old);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (everythingBelow (presetDir()), juce::StringArray ({ "Bass", "Bass/Kick 01.xml" }));
    EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Bass/Kick 01")); // named even though the write failed

    // The same save without the limit does change the file.
    library().savePreset ("Bass/Kick 01");
    EXPECT_NE (file.loadFileAsString(), before);
}

// Places a save cannot write to, even for root: a file where a folder must
// be, or a folder where the file must be. The save gives up silently and
// changes nothing on disk (no temporary file either); the name still changes.
TEST_F (PresetLibraryTest, SavesThatCannotBeWrittenChangeNothingOnDisk)
{
    struct Case
    {
        const char* name;
        const char* blocker;  // below HOME
        bool blockerIsFolder; // a folder with a file in it, else a file
    };
    const Case cases[] {
        { "Kick", ".local", false },                                      // no preset folder can be made
        { "Bass/Kick 01", ".local/share/Vorlin V2/Presets/Bass", false }, // nor the sub-folder
        { "Kick", ".local/share/Vorlin V2/Presets/Kick.xml", true },      // the target is a folder
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blocker);
        home.home.getChildFile (".local").deleteRecursively();
        const auto blocker = home.home.getChildFile (c.blocker);
        blocker.getParentDirectory().createDirectory();
        if (c.blockerIsFolder)
            ASSERT_TRUE (blocker.createDirectory() && blocker.getChildFile ("keep").replaceWithText ("keep"));
        else
            ASSERT_TRUE (blocker.replaceWithText ("keep"));
        const auto files = everythingBelow (home.root);
        const auto nameBefore = library().getCurrentPresetName();

        // A processor started in this state does not fail either.
        auto other = std::make_unique<VorlinV2AudioProcessor>();
        EXPECT_FALSE (other->getPresetManager().savePreset (c.name));
        EXPECT_FALSE (library().savePreset (c.name));

        EXPECT_EQ (everythingBelow (home.root), files);
        EXPECT_EQ ((c.blockerIsFolder ? blocker.getChildFile ("keep") : blocker).loadFileAsString(), "keep");
        // No name without a file behind it: Save would aim at nothing.
        EXPECT_EQ (library().getCurrentPresetName(), nameBefore);
        EXPECT_TRUE (userNames().isEmpty()) << userNames().joinIntoString (", ");
        EXPECT_EQ (library().getAvailablePresets().size(), embeddedPresetCount());
    }
}

// A preset folder the user may read but not write (a shared set, a
// read-only mount): its presets list and load, saves give up silently and
// leave every file as it was, new or overwritten alike.
TEST_F (PresetLibraryTest, ReadOnlyFolderLoadsButSavesChangeNothing)
{
    set ("vibratoSpeed", 9.0f);
    library().savePreset ("Bass/Kick 01");
    const auto file = presetDir().getChildFile ("Bass/Kick 01.xml");
    const auto before = file.loadFileAsString();
    presetDir().setReadOnly (true, true);
    const auto files = everythingBelow (home.root);

    {
        FilePermissionsBindRoot asAUser;
        if (juce::FileOutputStream (presetDir().getChildFile ("Bass/probe")).openedOk())
            GTEST_SKIP() << "the folder's permissions are not enforced here";

        set ("vibratoSpeed", 3.0f);
        EXPECT_FALSE (library().savePreset ("Bass/Kick 01"));
        EXPECT_FALSE (library().savePreset ("Kick"));
        EXPECT_FALSE (library().savePreset ("Lead/Glass"));
        EXPECT_EQ (everythingBelow (home.root), files);
        EXPECT_EQ (file.loadFileAsString(), before);

        EXPECT_EQ (userNames(), juce::StringArray ({ "Bass/Kick 01" }));
        library().loadPreset ("Bass/Kick 01");
        EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 9.0f);
        EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Bass/Kick 01"));
    }
    presetDir().setReadOnly (false, true); // so the temporary home can go
}

// The folder removed while the program runs: the list shows the factory set
// only, and the next save makes the folder again.
TEST_F (PresetLibraryTest, FolderRemovedWhileRunningIsMadeAgainBySave)
{
    writeUserFile ("Old.xml", presetText ({}));
    ASSERT_TRUE (home.home.getChildFile (".local").deleteRecursively());
    EXPECT_TRUE (userNames().isEmpty());
    EXPECT_EQ (library().getAvailablePresets().size(), embeddedPresetCount());

    set ("vibratoSpeed", 7.0f);
    library().savePreset ("Bass/Kick 01");
    EXPECT_EQ (userNames(), juce::StringArray ({ "Bass/Kick 01" }));
    set ("vibratoSpeed", 1.0f);
    library().loadPreset ("Bass/Kick 01");
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 7.0f);
}

TEST_F (PresetLibraryTest, FailedLoadsChangeNothing)
{
    writeUserFile ("Broken.xml", "<?xml version=\"1.0\"?>\n<PARAMETERS>\n  <PARAM id=\"vibratoSpeed\" value=\"3.0\"/>\n");
    writeUserFile ("Text.xml", "vibratoSpeed = 3");
    writeUserFile ("Empty.xml", "");
    // JUCE would decode these as binary data of the size the text gives.
    writeUserFile ("Base64.xml", "<PARAMETERS><PARAM id=\"vibratoSpeed\" base64:value=\"-8.0\" value=\"3.0\"/></PARAMETERS>");
    writeUserFile ("Base64Big.xml", "<PARAMETERS base64:blob=\"2000000000.AAAA\"><PARAM id=\"vibratoSpeed\" value=\"3.0\"/></PARAMETERS>");
    presetDir().getChildFile ("Folder.xml").createDirectory();
    set ("vibratoSpeed", 9.0f);
    library().savePreset ("Start");
    set ("vibratoSpeed", 8.0f);

    int hookCalls = 0;
    library().onAfterLoad = [&] (const juce::ValueTree&) { ++hookCalls; };

    for (const auto* name : { "Missing", "Broken", "Text", "Empty", "Base64", "Base64Big", "Folder", "Factory/No Such/Preset", "Factory/Start" })
    {
        const auto before = observe();
        library().loadPreset (name);
        expectUnchanged (before, name);
    }
    EXPECT_EQ (hookCalls, 0);
}

TEST_F (PresetLibraryTest, LoadRunsBothHooksInOrderAndFadesPlayingVoices)
{
    processor->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);
    const auto holdsNote = [&]
    {
        for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
            if (processor->getVoiceNote (v) == 60)
                return true;
        return false;
    };
    ASSERT_TRUE (holdsNote());

    std::vector<juce::String> calls;
    auto processorHook = library().onPresetLoaded;
    ASSERT_TRUE ((bool) processorHook);
    library().onPresetLoaded = [&] (const juce::ValueTree& t)
    {
        calls.push_back ("loaded");
        processorHook (t);
    };
    library().onAfterLoad = [&] (const juce::ValueTree& t)
    {
        calls.push_back ("after");
        EXPECT_TRUE (t.getChildWithProperty ("id", "vibratoSpeed").isValid());
    };

    writeUserFile ("Next.xml", presetText ({ { "vibratoSpeed", "4.0" } }));
    library().loadPreset ("Next");
    EXPECT_EQ (calls, (std::vector<juce::String> { "loaded", "after" }));

    midi.clear();
    processor->processBlock (buffer, midi);
    EXPECT_FALSE (holdsNote()) << "the processor's hook makes the next block let go of held keys";
}

TEST_F (PresetLibraryTest, CurrentNameAndReferenceState)
{
    library().setCurrentPresetName ("Mine");
    EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Mine"));
    const auto reference = library().getReferenceState();
    ASSERT_TRUE (reference.isValid());
    set ("vibratoSpeed", 17.0f);
    EXPECT_FALSE (reference.isEquivalentTo (processor->apvts.copyState())) << "a deep copy, not the live tree";

    library().setCurrentPresetName ({});
    EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Default"));
    EXPECT_FALSE (library().getReferenceState().isValid());

    writeUserFile ("Default.xml", presetText ({ { "vibratoSpeed", "4.0" } }));
    library().setCurrentPresetName ("Mine");
    library().loadPreset ("Default");
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 4.0f);
    EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Default"));
    EXPECT_FALSE (library().getReferenceState().isValid());
}

// Names come from the user's Save As text and become paths.
TEST_F (PresetLibraryTest, UnsafeNamesAreRefusedBySaveAndLoad)
{
    const auto outside = home.root.getChildFile ("outside");
    const juce::String unsafe[] {
        "../evil", "..", ".", "Bass/..", "./x", "a/../../b", "Bass/../../x", "../../../../../outside",
        "Factory/../../evil", "a//b", "a/", "/", "",
        outside.getFullPathName(), "/" + outside.getFullPathName().trimCharactersAtStart ("/"),
    };

    library().setCurrentPresetName ("Before");
    for (const auto& name : unsafe)
    {
        EXPECT_FALSE (PresetManager::isSafePresetName (name)) << name;

        const auto files = everythingBelow (home.root);
        EXPECT_FALSE (library().savePreset (name)) << name;
        EXPECT_EQ (everythingBelow (home.root), files) << "save wrote something for " << name;
        EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Before")) << name;

        // A readable preset where the name would lead must still not load.
        const auto bait = name.length() > 1 && name.startsWith ("/") ? juce::File (name + ".xml")
                                                                     : juce::File (presetDir().getFullPathName() + "/" + name + ".xml");
        bait.getParentDirectory().createDirectory();
        bait.replaceWithText (presetText ({ { "vibratoSpeed", "13.25" } }));
        const auto before = observe();
        library().loadPreset (name);
        expectUnchanged (before, name);
        bait.deleteFile();
    }
}

TEST_F (PresetLibraryTest, NamesWithNulNeverLeaveTheFolder)
{
    const std::string raw ("ok\0/../../../evil", 17);
    for (const auto& name : { juce::String (raw), juce::String::fromUTF8 (raw.data(), (int) raw.size()),
                              juce::String (juce::CharPointer_UTF8 (raw.data()), raw.size()) })
    {
        library().savePreset (name);
        library().loadPreset (name);
    }
    juce::StringArray outsideFolder;
    for (const auto& path : everythingBelow (home.root))
        if (! path.startsWith ("home/.local/share/Vorlin V2/Presets"))
            outsideFolder.add (path);
    EXPECT_EQ (outsideFolder, juce::StringArray ({ "home", "home/.local", "home/.local/share", "home/.local/share/Vorlin V2" }));
}

TEST_F (PresetLibraryTest, OrdinaryNamesSaveAndLoadBelowTheFolder)
{
    // A backslash is an ordinary character here: "..\\evil" is one name
    // inside the folder, not a way out of it.
    for (const auto* name : { "Kick", "Bass/Kick 01", "Keys & Mallets/44 Mine", "2024 Pad", "a/b/c/d", "~/tilde",
                              "...", "..a", "a..b", "-dash", "Factory/Keys/Mine", "AC\\DC", "..\\evil", "a\\..\\..\\b" })
    {
        set ("vibratoSpeed", 5.0f);
        EXPECT_TRUE (library().savePreset (name)) << name;
        const auto file = juce::File (presetDir().getFullPathName() + "/" + name + ".xml");
        EXPECT_TRUE (file.existsAsFile()) << name;
        EXPECT_TRUE (file.isAChildOf (presetDir())) << name;
        EXPECT_EQ (library().getCurrentPresetName(), juce::String (name));
        EXPECT_TRUE (library().getAvailablePresets().contains (name)) << name;

        if (juce::String (name).startsWith ("Factory/"))
            continue; // that name reads the embedded set
        set ("vibratoSpeed", 1.0f);
        library().setCurrentPresetName ({});
        library().loadPreset (name);
        EXPECT_EQ (library().getCurrentPresetName(), juce::String (name));
        EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 5.0f) << name;
    }
}

// Names as the folder holds them: a backslash is an ordinary character, and
// bytes that are not UTF-8 show as U+FFFD. Each is listed, loads, and saves
// back into the same file.
TEST_F (PresetLibraryTest, UserFileNamesThatAreNotPlainText)
{
    const juce::String replacement = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    const struct
    {
        std::string path; // below the preset folder, raw bytes
        juce::String name;
        float speed;
    } cases[] {
        { "AC\\DC.xml", "AC\\DC", 3.0f },
        { "Caf\xe9.xml", "Caf" + replacement, 4.0f },                    // Latin-1
        { "Dir\xff/Inner.xml", "Dir" + replacement + "/Inner", 5.0f },  // in a folder's name
        { "\xc3(.xml", replacement + "(", 6.0f },                        // a cut sequence
        { "\xed\xa0\x80 Pad.xml", replacement + replacement + replacement + " Pad", 7.0f }, // a surrogate
    };

    const auto folder = presetDir().getFullPathName().toStdString();
    for (const auto& c : cases)
    {
        const auto path = folder + "/" + c.path;
        ::mkdir (path.substr (0, path.rfind ('/')).c_str(), 0755);
        const auto text = presetText ({ { "vibratoSpeed", juce::String (c.speed).toRawUTF8() } }).toStdString();
        ASSERT_TRUE (UserFile::replacePath (path, text.data(), text.size())) << c.path;
    }

    const auto names = userNames();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_TRUE (names.contains (c.name)) << names.joinIntoString (", ");

        set ("vibratoSpeed", 1.0f);
        library().loadPreset (c.name);
        EXPECT_EQ (library().getCurrentPresetName(), c.name);
        EXPECT_FLOAT_EQ (value ("vibratoSpeed"), c.speed);

        // Saved under the shown name: into the file it came from.
        const auto files = everythingBelow (home.root);
        set ("vibratoSpeed", c.speed + 10.0f);
        EXPECT_TRUE (library().savePreset (c.name));
        EXPECT_EQ (everythingBelow (home.root), files);
        const auto bytes = UserFile::readPath (folder + "/" + c.path);
        ASSERT_TRUE (bytes.has_value());
        EXPECT_TRUE (bytes->toString().contains ("value=\"" + juce::String (c.speed + 10.0f, 1) + "\""));
    }
    EXPECT_EQ (names.size(), (int) std::size (cases));

    // The menu splits at the backslash too; the leaf keeps the whole name.
    const auto tree = library().getPresetTree();
    const auto ac = std::find_if (tree.children.begin(), tree.children.end(), [] (const PresetItem& i) { return i.name == "AC"; });
    ASSERT_NE (ac, tree.children.end());
    ASSERT_EQ (ac->children.size(), 1u);
    EXPECT_EQ (ac->children[0].name, juce::String ("DC"));
    EXPECT_EQ (ac->children[0].presetName, juce::String ("AC\\DC"));
}

// Two names that show alike are listed once; loading that name takes the
// first in byte order.
TEST_F (PresetLibraryTest, NamesThatShowAlikeListOnce)
{
    const auto folder = presetDir().getFullPathName().toStdString();
    for (const auto& [name, speed] : { std::pair<std::string, const char*> { "a\xfe.xml", "2.0" }, { "a\xff.xml", "3.0" } })
    {
        const auto text = presetText ({ { "vibratoSpeed", speed } }).toStdString();
        ASSERT_TRUE (UserFile::replacePath (folder + "/" + name, text.data(), text.size()));
    }
    const auto shown = "a" + juce::String::charToString ((juce::juce_wchar) 0xfffd);
    EXPECT_EQ (userNames(), juce::StringArray ({ shown }));
    library().loadPreset (shown);
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 2.0f);
}

// What a folder may hold where a preset is expected. None of it loads or
// blocks; what is listed stays as it was.
TEST_F (PresetLibraryTest, UserFilesThatAreNotFilesLoadNothingAndNeverBlock)
{
    const auto path = [this] (const char* name) { return presetDir().getChildFile (name).getFullPathName(); };
    ASSERT_EQ (::mkfifo (path ("Fifo.xml").toRawUTF8(), 0600), 0);
    ASSERT_TRUE (juce::File::createSymbolicLink (presetDir().getChildFile ("Zero.xml"), "/dev/zero", true));
    ASSERT_TRUE (juce::File::createSymbolicLink (presetDir().getChildFile ("Loop.xml"), "Loop.xml", true));
    ASSERT_TRUE (juce::File::createSymbolicLink (presetDir().getChildFile ("Nowhere.xml"), "missing/x.xml", true));
    ASSERT_TRUE (presetDir().getChildFile ("Folder.xml").getChildFile ("inner").createDirectory());
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path ("Socket.xml").toRawUTF8(), sizeof (address.sun_path) - 1);
        ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }
    // A preset padded with a comment to just over the cap.
    auto huge = presetText ({ { "vibratoSpeed", "4.0" } });
    huge << "<!--" << juce::String::repeatedString ("x", (int) UserFile::maxReadSize) << "-->";
    writeUserFile ("Huge.xml", huge);

    set ("vibratoSpeed", 9.0f);
    library().setCurrentPresetName ("Before");
    for (const auto* name : { "Fifo", "Zero", "Loop", "Nowhere", "Folder", "Socket", "Huge" })
    {
        // Should the load wait on the FIFO after all, a writer ends the wait
        // and the test fails instead of hanging.
        std::atomic<bool> done { false }, blocked { false };
        std::thread watchdog ([&]
        {
            for (int i = 0; i < 500 && ! done; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            if (! done)
            {
                blocked = true;
                const int fd = ::open (path ("Fifo.xml").toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close (fd);
            }
        });
        const auto before = observe();
        library().loadPreset (name);
        done = true;
        watchdog.join();
        EXPECT_FALSE (blocked) << name;
        expectUnchanged (before, name);
    }
    EXPECT_EQ (userNames(), juce::StringArray ({ "Fifo", "Huge", "Loop", "Nowhere", "Socket", "Zero" }));
}

// A preset kept elsewhere (a synced folder) and linked into the preset
// folder: saving writes the linked file and keeps the link and the file's
// permissions, so both places stay one preset.
TEST_F (PresetLibraryTest, SaveThroughALinkKeepsTheLinkAndPermissions)
{
    const auto synced = home.root.getChildFile ("synced");
    ASSERT_TRUE (synced.createDirectory());
    const auto target = synced.getChildFile ("Pad.xml");
    ASSERT_TRUE (target.replaceWithText (presetText ({ { "vibratoSpeed", "2.0" } })));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    const auto link = presetDir().getChildFile ("Pad.xml");
    ASSERT_TRUE (juce::File::createSymbolicLink (link, "../../../../../synced/Pad.xml", true));
    // A link whose target does not exist yet: the save makes the target.
    const auto fresh = synced.getChildFile ("Fresh.xml");
    ASSERT_TRUE (juce::File::createSymbolicLink (presetDir().getChildFile ("Fresh.xml"), fresh.getFullPathName(), true));

    library().loadPreset ("Pad");
    ASSERT_FLOAT_EQ (value ("vibratoSpeed"), 2.0f);
    set ("vibratoSpeed", 8.0f);
    EXPECT_TRUE (library().savePreset ("Pad"));
    EXPECT_TRUE (library().savePreset ("Fresh"));

    for (const auto& [entry, file] : { std::pair<juce::File, juce::File> { link, target }, { presetDir().getChildFile ("Fresh.xml"), fresh } })
    {
        EXPECT_TRUE (entry.isSymbolicLink()) << entry.getFileName();
        EXPECT_TRUE (file.loadFileAsString().contains ("<PARAM id=\"vibratoSpeed\" value=\"8.0\"/>")) << file.getFileName();
    }
    struct stat st {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 07777, 0640u);
    EXPECT_EQ (everythingBelow (synced), juce::StringArray ({ "Fresh.xml", "Pad.xml" })) << "no temporary file is left";
    EXPECT_EQ (everythingBelow (presetDir()), juce::StringArray ({ "Fresh.xml", "Pad.xml" }));
}

// Needs at least one embedded preset; the factory set is still landing.
TEST_F (PresetLibraryTest, UserFilesBesideTheFactorySet)
{
    const auto factoryName = someEmbeddedPreset();
    if (factoryName.isEmpty())
        GTEST_SKIP() << "no factory preset embedded yet";

    // The factory name in another case: hidden.
    writeUserFile (factoryName.toLowerCase() + ".xml", presetText ({}));
    // Under Factory/: listed once under that name, and loading it still reads
    // the embedded preset (this unreadable copy would fail).
    writeUserFile ("Factory/" + factoryName + ".xml", "not a preset");

    const auto names = library().getAvailablePresets();
    EXPECT_FALSE (names.contains (factoryName.toLowerCase()));
    EXPECT_FALSE (names.contains (factoryName, true));
    int count = 0;
    for (const auto& n : names)
        count += n == "Factory/" + factoryName ? 1 : 0;
    EXPECT_EQ (count, 1);

    library().loadPreset ("Factory/" + factoryName);
    EXPECT_EQ (library().getCurrentPresetName(), "Factory/" + factoryName);

    // Factory lookup is by exact file name.
    const auto before = observe();
    library().loadPreset ("Factory/" + factoryName.toUpperCase());
    if (factoryName != factoryName.toUpperCase())
        expectUnchanged (before, "upper-case factory name");
}

TEST (PresetResources, DefaultSkinIsEmbeddedAndNotAPreset)
{
    const char* skin = nullptr;
    int size = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (juce::String (BinaryData::originalFilenames[i]) == "VorlinSkin.json")
            skin = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
    ASSERT_NE (skin, nullptr);

    const auto json = juce::JSON::parse (juce::String::fromUTF8 (skin, size));
    ASSERT_TRUE (json.isObject());
    EXPECT_EQ ((int) json["version"], 2);
    EXPECT_EQ ((int) json["grid"], 8);
    EXPECT_EQ ((int) json["canvasWidth"], 1544);
    EXPECT_EQ ((int) json["canvasHeight"], 944);
    EXPECT_FALSE (json.hasProperty ("theme"));
    ASSERT_NE (json["sections"].getDynamicObject(), nullptr);
    ASSERT_NE (json["palette"].getDynamicObject(), nullptr);
    EXPECT_EQ (json["sections"].getDynamicObject()->getProperties().size(), 27);
    EXPECT_EQ (json["palette"].getDynamicObject()->getProperties().size(), 17);
    const auto bank2 = json["sections"]["bank-2"];
    EXPECT_EQ ((int) bank2["x"], 8);
    EXPECT_EQ ((int) bank2["y"], 440);
    EXPECT_EQ ((int) bank2["width"], 1032);
    EXPECT_EQ ((int) bank2["height"], 240);
    EXPECT_EQ ((juce::uint32) (juce::int64) json["palette"]["accent"], 0xFF37D7FFu);
    EXPECT_EQ ((juce::uint32) (juce::int64) json["palette"]["background"], 0xFF101D1Au);

    ScratchHome home { "vorlin-presets" };
    PresetManager::getPresetDirectory().createDirectory();
    for (const auto& name : VorlinV2AudioProcessor().getPresetManager().getAvailablePresets())
        EXPECT_FALSE (name.containsIgnoreCase ("VorlinSkin")) << name;
}

// The tests below need the whole factory set and pass once it has landed.
class FactorySetTest : public PresetLibraryTest
{
protected:
    void SetUp() override
    {
        if (embeddedPresetCount() < 103)
            GTEST_SKIP() << embeddedPresetCount() << " of 103 factory presets embedded";
        PresetLibraryTest::SetUp();
    }
};

TEST_F (FactorySetTest, EmptyUserFolderListsExactlyTheFactorySetInOrder)
{
    auto expected = factoryPresetNames();
    ASSERT_EQ (expected.size(), 103u);
    std::stable_sort (expected.begin(), expected.end(), menuOrder);

    std::vector<std::string> listed;
    for (const auto& n : library().getAvailablePresets())
        listed.push_back (n.toStdString());
    EXPECT_EQ (listed, expected);
}

TEST_F (FactorySetTest, EveryFactoryPresetLoads)
{
    for (const auto& name : factoryPresetNames())
    {
        library().setCurrentPresetName ({});
        library().loadPreset (juce::String::fromUTF8 (name.c_str()));
        EXPECT_EQ (library().getCurrentPresetName().toStdString(), name);
        EXPECT_EQ (processor->apvts.state.getType().toString(), juce::String ("PARAMETERS"));
    }
}

TEST_F (FactorySetTest, GenerationsKeepWhatTheyCarry)
{
    for (const auto* preset : olderGenerationPresets)
    {
        const auto name = juce::String ("Factory/") + preset;
        set ("limiterEnabled", 0.0f);
        library().loadPreset (name);
        ASSERT_EQ (library().getCurrentPresetName(), name);
        EXPECT_FLOAT_EQ (value ("limiterEnabled"), 0.0f) << name << ": older files carry no limiter switch";

        library().savePreset ("Resaved");
        const auto saved = presetDir().getChildFile ("Resaved.xml").loadFileAsString();
        EXPECT_TRUE (saved.contains ("id=\"fmRouting\"")) << name << ": retired IDs are written back";
    }

    library().loadPreset ("Factory/Winds & Glass/60 Glass Harmonica");
    ASSERT_EQ (library().getCurrentPresetName(), juce::String ("Factory/Winds & Glass/60 Glass Harmonica"));
    library().savePreset ("Resaved");
    EXPECT_TRUE (presetDir().getChildFile ("Resaved.xml").loadFileAsString().contains ("vorlinPresetLabVersion=\"1\""));
}
