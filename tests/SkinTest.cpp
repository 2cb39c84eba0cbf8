// The skin file: where it lives, what it reads and writes byte for byte, the
// three themes, palette completion, and what happens to a file that is not
// a skin (kept aside, never overwritten) or that holds absurd numbers.

#include "skin/VorlinSkin.h"

#include "FilePermissions.h"
#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// An environment variable set to `value` (or unset for nullptr) for the
// object's life; the old value comes back afterwards.
class ScopedEnv
{
public:
    // Reads the old value before changing anything, so the destructor can put it back; a nullptr
    // value means the variable is removed rather than set to an empty string.
    ScopedEnv (const char* name, const char* value) : variable (name)
    {
        // getenv's pointer may change with a later setenv, so the text is copied into the optional
        // at once.
        if (const char* old = std::getenv (name))
            previous = old;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }
    // A variable that was absent before ends up absent again, even if the constructor set it.
    ~ScopedEnv()
    {
        if (previous)
            setenv (variable.c_str(), previous->c_str(), 1);
        else
            unsetenv (variable.c_str());
    }
    // A copy would restore the same variable a second time when it was destroyed, so copying is
    // refused.
    ScopedEnv (const ScopedEnv&) = delete;
    ScopedEnv& operator= (const ScopedEnv&) = delete;

private:
    std::string variable;
    // Empty when the variable did not exist, which is different from existing with an empty value.
    std::optional<std::string> previous;
};

// A scratch HOME with XDG_CONFIG_HOME unset: the skin lives in
// HOME/.config/Halvoric Audio/Vorlin V2.
class SkinFolder : public ::testing::Test
{
protected:
    // Members are built in the order they are declared. The scratch home comes first so `file` can
    // use it, and it is destroyed last, after the XDG variable has been restored.
    ScratchHome home { "vorlin-skin-home" };
    ScopedEnv noXdg { "XDG_CONFIG_HOME", nullptr };
    // With XDG_CONFIG_HOME unset, this is the path skinFile() resolves to, as the SkinFile tests
    // below check.
    const juce::File file = home.home.getChildFile (".config/Halvoric Audio/Vorlin V2/VorlinSkin.json");

    void write (const std::string& text) const
    {
        // Creates the missing folders up to the skin's folder, because the scratch home starts
        // without .config.
        file.getParentDirectory().createDirectory();
        // Not replaceWithData: it deletes the file for empty data.
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        // The stream is binary and truncating, so the file holds exactly these bytes. An empty
        // text gives a zero-length file.
        out << text;
        ASSERT_TRUE (out.good());
    }

    // Returns "<missing>" when the file cannot be read, whether it is absent or has no read
    // permission.
    std::string fileText (const juce::File& f) const
    {
        juce::MemoryBlock block;
        if (! f.loadFileAsData (block))
            return "<missing>";
        return block.toString().toStdString();
    }

    // Reads the skin file itself.
    std::string fileText() const { return fileText (file); }

    // What the editor does at start.
    VorlinSkin start() const
    {
        // Loads and then completes the palette. completePalette can save the file, so start() may
        // write, as the missing-palette test expects.
        VorlinSkin skin;
        skin.load();
        skin.completePalette();
        return skin;
    }
};

// The Part's palette table, one row per name: Dark Neon, Studio Light, Slate
// Contrast, embedded default.
struct PaletteRow
{
    const char* name;
    juce::uint32 darkNeon, studioLight, slateContrast, embedded;
};

// There are 17 rows, the count the size checks expect. The embedded column differs from Dark Neon
// in background, panel, surface, outline, bank and warm. For example, warm is 0xFFD77E3A when
// embedded but 0xFFD7863A in Dark Neon, so the tests can tell the embedded default apart from a
// completed palette.
constexpr PaletteRow paletteTable[] = {
    { "background",      0xFF10151A, 0xFFCFD8D8, 0xFF1D2A2E, 0xFF101D1A },
    { "panel",           0xFF172128, 0xFFDFE7E6, 0xFF27383C, 0xFF273128 },
    { "surface",         0xFF1E2B33, 0xFFEDF2F0, 0xFF32474A, 0xFF1E4333 },
    { "outline",         0xFF31434B, 0xFF557277, 0xFF719296, 0xFF313B4B },
    { "accent",          0xFF37D7FF, 0xFF007C9E, 0xFF3BD9FF, 0xFF37D7FF },
    { "bank",            0xFF8EE59F, 0xFF20854B, 0xFF76E6A1, 0xFF8EED9F },
    { "warm",            0xFFD7863A, 0xFFBD641D, 0xFFFFA24A, 0xFFD77E3A },
    { "text",            0xFFF2F6F7, 0xFF142126, 0xFFF3FBFA, 0xFFF2F6F7 },
    { "surfaceRaised",   0xFF1B2930, 0xFFE7EEEC, 0xFF2B3F43, 0xFF1B2930 },
    { "surfaceControl",  0xFF142127, 0xFFC5D1D1, 0xFF233438, 0xFF142127 },
    { "surfaceHover",    0xFF20343A, 0xFFF4F8F6, 0xFF3B5458, 0xFF20343A },
    { "surfaceSelected", 0xFF1C3937, 0xFFC7E3DB, 0xFF27534C, 0xFF1C3937 },
    { "separator",       0xFF345057, 0xFF769297, 0xFF5D7E82, 0xFF345057 },
    { "textSecondary",   0xFFAFBEC1, 0xFF263F44, 0xFFC2D5D4, 0xFFAFBEC1 },
    { "textMuted",       0xFF718489, 0xFF466166, 0xFF94AAAC, 0xFF718489 },
    { "controlTrack",    0xFF284047, 0xFF7C989B, 0xFF49676B, 0xFF284047 },
    { "controlActive",   0xFF3AD4CE, 0xFF007C9E, 0xFF3BD9FF, 0xFF3AD4CE },
};

// The palette as the file writes it: names in code-point order, decimal ARGB.
std::string paletteJson (juce::uint32 PaletteRow::*column)
{
    // std::map orders the ASCII names byte by byte, which is code-point order. "surface" therefore
    // comes before "surfaceControl", and "text" before "textMuted".
    std::map<std::string, juce::uint32> sorted;
    for (const auto& row : paletteTable)
        sorted[row.name] = row.*column;
    // The text is only "{" before the first entry, so size() > 1 adds the ", " separator from the
    // second entry onward. For example, 0xFF37D7FF is written as 4281849855.
    std::string text = "{";
    for (const auto& [name, argb] : sorted)
        text += (text.size() > 1 ? ", \"" : "\"") + name + "\": " + std::to_string (argb);
    return text + "}";
}

// The smallest file that still counts as a skin: a valid version and a canvas, with no theme,
// sections or palette.
const std::string minimalSkin = R"({"version": 3, "canvasWidth": 640, "canvasHeight": 480})";
} // namespace

//==============================================================================
TEST (SkinFile, FolderFollowsXdgConfigHomeElseHomeConfig)
{
    ScratchHome home { "vorlin-skin-home" };
    const auto h = home.home.getFullPathName();
    const auto tail = juce::String ("/Halvoric Audio/Vorlin V2/VorlinSkin.json");

    // A trailing slash is trimmed. An unset, empty or relative value falls back to the home
    // folder's .config.
    const struct { const char* xdg; juce::String expected; } cases[] = {
        { "/srv/config", "/srv/config" + tail },
        { "/srv/config/", "/srv/config" + tail },
        { nullptr, h + "/.config" + tail },
        { "", h + "/.config" + tail },
        { "relative/config", h + "/.config" + tail },   // only absolute paths count
    };
    for (const auto& c : cases)
    {
        // Declared inside the loop, so each case's value is restored before the next case sets its
        // own.
        ScopedEnv xdg ("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ (VorlinSkin::skinFile().getFullPathName(), c.expected) << (c.xdg != nullptr ? c.xdg : "(unset)");
    }
}

TEST (SkinFile, WithoutHomeTheAccountsHomeFolderCounts)
{
    ScopedEnv noXdg ("XDG_CONFIG_HOME", nullptr);
    // With HOME removed, the path must come from the account's passwd entry.
    ScopedEnv noHome ("HOME", nullptr);
    const passwd* pw = getpwuid (getuid());
    ASSERT_NE (pw, nullptr);
    // A trailing slash is trimmed here too. A home of "/" becomes "", which gives "/.config/...".
    const auto expected = juce::String (pw->pw_dir).trimCharactersAtEnd ("/") + "/.config/Halvoric Audio/Vorlin V2/VorlinSkin.json";
    EXPECT_EQ (VorlinSkin::skinFile().getFullPathName(), expected);
}

//==============================================================================
TEST_F (SkinFolder, WithoutAFileTheEmbeddedDefaultShowsAndNothingIsWritten)
{
    const auto skin = start();

    // The embedded layout is 1544 by 944 with 27 sections. No skin file exists at this point.
    EXPECT_EQ (skin.canvasWidth, 1544);
    EXPECT_EQ (skin.canvasHeight, 944);
    EXPECT_EQ (skin.theme, "Dark Neon");
    EXPECT_EQ (skin.sections.size(), 27u);
    EXPECT_EQ (skin.sections.at ("bank-2"), (VorlinSkin::Rect { 8, 440, 1032, 240 }));
    EXPECT_EQ (skin.sections.at ("footer-group/matrix"), (VorlinSkin::Rect { 1048, 632, 488, 296 }));
    ASSERT_EQ (skin.palette.size(), 17u);
    // Every colour comes from the embedded column, not Dark Neon. The embedded palette already has
    // all 17 names, so completion adds nothing.
    for (const auto& row : paletteTable)
        EXPECT_EQ (skin.colourFor (row.name, {}).getARGB(), row.embedded) << row.name;

    // Even the folder is absent: neither load nor completePalette created anything.
    EXPECT_FALSE (file.getParentDirectory().exists()) << "a first start writes nothing";
}

TEST_F (SkinFolder, LookupsFallBackPerKeyCaseSensitively)
{
    // Keys that differ only in case are separate entries. "a" has only x, and "Z" has no fields at
    // all.
    write (R"({"version": 2, "sections": {"Bank-1": {"x": 1, "y": 2, "width": 3, "height": 4},
               "bank-1": {"x": 5, "y": 6, "width": 7, "height": 8}, "a": {"x": 9}, "Z": {}},
               "palette": {"Accent": 255, "accent": 4294901760}})");
    VorlinSkin skin;
    // Only load runs, with no completion, so the palette holds just the file's two entries.
    skin.load();

    ASSERT_EQ (skin.sections.size(), 4u);
    EXPECT_EQ (skin.sectionOr ("Bank-1", {}), juce::Rectangle<int> (1, 2, 3, 4));
    EXPECT_EQ (skin.sectionOr ("bank-1", {}), juce::Rectangle<int> (5, 6, 7, 8));
    // "a" gives x 9 with the other fields 0. "Z" likewise reads as an all-zero rectangle rather
    // than being dropped.
    EXPECT_EQ (skin.sectionOr ("a", {}), juce::Rectangle<int> (9, 0, 0, 0)) << "missing fields read as 0";
    // "BANK-1" matches no key, so the fallback rectangle comes back unchanged.
    EXPECT_EQ (skin.sectionOr ("BANK-1", { 10, 20, 30, 40 }), juce::Rectangle<int> (10, 20, 30, 40));

    // Code-point order: capitals before small letters.
    std::vector<juce::String> keys;
    for (const auto& entry : skin.sections)
        keys.push_back (entry.first);
    // 'B' (66) < 'Z' (90) < 'a' (97) < 'b' (98).
    EXPECT_EQ (keys, (std::vector<juce::String> { "Bank-1", "Z", "a", "bank-1" }));

    // 255 is taken as raw ARGB, so the alpha stays 0; no opaque alpha is added.
    EXPECT_EQ (skin.colourFor ("Accent", {}).getARGB(), 0x000000ffu);
    // 4294901760 is 0xFFFF0000.
    EXPECT_EQ (skin.colourFor ("accent", {}).getARGB(), 0xffff0000u);
    EXPECT_EQ (skin.colourFor ("ACCENT", juce::Colour (0xff123456)).getARGB(), 0xff123456u);
}

TEST_F (SkinFolder, WritesOneLineWithKeysInOrder)
{
    VorlinSkin skin;
    skin.canvasWidth = 800;
    skin.canvasHeight = 600;
    skin.theme = "Slate Contrast";
    skin.sections["footer-group/scope"] = { 872, 56, 168, 112 };
    skin.sections["bank-1"] = { -8, 0, 1032, 240 };
    skin.palette["warm"] = juce::Colour (0xffd7863a);
    // An alpha of 0 is kept as given, which is why it is written as 3659775 (0x0037D7FF).
    skin.palette["accent"] = juce::Colour (0x0037d7ff);
    // This skin was never loaded, yet save() writes it with grid 8 and version 3.
    skin.save();

    // The member order is fixed: version, grid, theme, canvas, sections, palette. Section and
    // palette names are sorted, x may be negative, and warm 0xFFD7863A is written as 4292314682.
    EXPECT_EQ (fileText(),
               R"({"version": 3, "grid": 8, "theme": "Slate Contrast", "canvasWidth": 800, "canvasHeight": 600, )"
               R"("sections": {"bank-1": {"x": -8, "y": 0, "width": 1032, "height": 240}, )"
               R"("footer-group/scope": {"x": 872, "y": 56, "width": 168, "height": 112}}, )"
               R"("palette": {"accent": 3659775, "warm": 4292314682}})");

    // And reads back as it was.
    VorlinSkin again;
    again.load();
    // Comparing toJson output checks every field at once after the round trip.
    EXPECT_EQ (again.toJson(), skin.toJson());
}

TEST_F (SkinFolder, VersionDecidesWhetherTheFileCounts)
{
    // Versions 1 to 3 count, and so do 3.9 and the string "3". 4, 0, -1, null and a missing
    // version do not.
    const struct { const char* version; bool taken; } cases[] = {
        { "1", true }, { "2", true }, { "3", true }, { "4", false }, { "0", false },
        { "-1", false }, { "null", false }, { "3.9", true }, { "\"3\"", true }, { nullptr, false },
    };
    for (const auto& c : cases)
    {
        // For the nullptr case the version member is left out entirely.
        const std::string versionMember = c.version != nullptr ? std::string ("\"version\": ") + c.version + ", " : "";
        // write() truncates the file, so nothing from the previous case remains.
        write ("{" + versionMember + R"("theme": "Studio Light", "canvasWidth": 640, "palette": {"text": 1}})");
        VorlinSkin skin;
        skin.load();
        const auto label = c.version != nullptr ? c.version : "(missing)";
        if (c.taken)
        {
            EXPECT_EQ (skin.canvasWidth, 640) << label;
            EXPECT_EQ (skin.theme, "Studio Light") << label;
            EXPECT_EQ (skin.colourFor ("text", {}).getARGB(), 1u) << label;
        }
        else
        {
            // Ignored entirely, palette included: the embedded default shows.
            EXPECT_EQ (skin.canvasWidth, 1544) << label;
            EXPECT_EQ (skin.theme, "Dark Neon") << label;
            EXPECT_EQ (skin.colourFor ("text", {}).getARGB(), 0xfff2f6f7u) << label;
        }
    }
}

TEST_F (SkinFolder, ThemeIsKeptOnlyWhenPresent)
{
    // With no theme member, start() reports Dark Neon.
    write (minimalSkin);
    EXPECT_EQ (start().theme, "Dark Neon");

    write (R"({"version": 3, "theme": "My Own"})");
    EXPECT_EQ (start().theme, "My Own") << "any text is kept; the palette decides the look";
}

TEST_F (SkinFolder, PaletteValuesAreTheLow32BitsOfA64BitInteger)
{
    // Each value is cut to its low 32 bits. 2^32 gives 0, 2^33+1 gives 1, and -1 gives all ones.
    // 255.9 is truncated to 255. ±1e300 saturate at the int64 limits, whose low 32 bits are
    // 0xFFFFFFFF and 0. A string is parsed, true reads as 1 and null as 0.
    const struct { const char* json; juce::uint32 argb; } cases[] = {
        { "4281849855", 0xff37d7ff },
        { "4294967295", 0xffffffff },
        { "-1", 0xffffffff },
        { "4294967296", 0x00000000 },
        { "8589934593", 0x00000001 },
        { "-4294967296", 0x00000000 },
        { "255.9", 0x000000ff },
        { "1e300", 0xffffffff },    // saturates at the int64 maximum
        { "-1e300", 0x00000000 },
        { "\"4278190335\"", 0xff0000ff },
        { "true", 0x00000001 },
        { "null", 0x00000000 },
    };
    for (const auto& c : cases)
    {
        write (std::string (R"({"version": 3, "palette": {"x": )") + c.json + "}}");
        VorlinSkin skin;
        skin.load();
        // The key "x" always exists, so the fallback 0x12345678 should never appear.
        EXPECT_EQ (skin.colourFor ("x", juce::Colour (0x12345678)).getARGB(), c.argb) << c.json;
    }
}

//==============================================================================
TEST (SkinThemes, PalettesAreTheThreeColumnsAndOtherNamesAreDarkNeon)
{
    // Theme names match only exactly and case-sensitively. Lower case, empty or unknown names give
    // the Dark Neon column.
    const struct { const char* theme; juce::uint32 PaletteRow::*column; } cases[] = {
        { "Dark Neon", &PaletteRow::darkNeon },
        { "Studio Light", &PaletteRow::studioLight },
        { "Slate Contrast", &PaletteRow::slateContrast },
        { "studio light", &PaletteRow::darkNeon },
        { "", &PaletteRow::darkNeon },
        { "Anything", &PaletteRow::darkNeon },
    };
    for (const auto& c : cases)
    {
        const auto palette = VorlinSkin::paletteForTheme (c.theme);
        ASSERT_EQ (palette.size(), 17u) << c.theme;
        for (const auto& row : paletteTable)
            EXPECT_EQ (palette.at (row.name).getARGB(), row.*c.column) << c.theme << " " << row.name;
    }
}

TEST_F (SkinFolder, ChoosingAThemeWritesItsWholePalette)
{
    // "custom" is not one of the 17 names; changing the theme must drop it.
    write (R"({"version": 3, "canvasWidth": 900, "canvasHeight": 700, "palette": {"custom": 5, "accent": 6}})");
    auto skin = start();
    // changeTheme saves at once: no save() call comes before the file is read.
    skin.changeTheme ("Studio Light");

    // Canvas 900 by 700 survives the change. The palette becomes the whole Studio Light column,
    // without "custom" and without the file's accent of 6.
    EXPECT_EQ (fileText(), R"({"version": 3, "grid": 8, "theme": "Studio Light", "canvasWidth": 900, "canvasHeight": 700, )"
                           R"("sections": {}, "palette": )" + paletteJson (&PaletteRow::studioLight) + "}");

    const struct { const char* chosen; const char* theme; juce::uint32 PaletteRow::*column; } cases[] = {
        { "Slate Contrast", "Slate Contrast", &PaletteRow::slateContrast },
        { "Dark Neon", "Dark Neon", &PaletteRow::darkNeon },
        { "Neon", "Dark Neon", &PaletteRow::darkNeon },
    };
    for (const auto& c : cases)
    {
        skin.changeTheme (c.chosen);
        EXPECT_EQ (skin.theme, c.theme);
        // Reading the file again checks that the write happened, not just the object in memory.
        VorlinSkin reread;
        reread.load();
        EXPECT_EQ (reread.theme, c.theme) << c.chosen;
        EXPECT_EQ (reread.palette, VorlinSkin::paletteForTheme (c.theme)) << c.chosen;
    }
}

TEST_F (SkinFolder, AMissingPaletteNameIsAddedInDarkNeonAndSaved)
{
    // Studio Light's palette without "warm": the gap gets Dark Neon's warm.
    auto palette = paletteJson (&PaletteRow::studioLight);
    // "warm" sorts last, so it is preceded by ", " and followed by "}".
    const auto warm = palette.find ("\"warm\": ");
    // The erase starts two characters before the key and ends before the next ',' or '}'. It
    // removes `, "warm": ` and its number, leaving the closing brace.
    palette.erase (warm - 2, palette.find_first_of (",}", warm) - warm + 2);
    // Only one name contains "warm", so a single erase removes every trace of it.
    ASSERT_EQ (palette.find ("warm"), std::string::npos);
    write (R"({"version": 2, "theme": "Studio Light", "canvasWidth": 1544, "canvasHeight": 944, "palette": )" + palette + "}");

    const auto skin = start();
    // The gap is filled from Dark Neon (0xFFD7863A), not from the file's own theme, Studio Light
    // (0xFFBD641D), and not from the embedded value (0xFFD77E3A).
    EXPECT_EQ (skin.colourFor ("warm", {}).getARGB(), 0xffd7863au);
    EXPECT_EQ (skin.colourFor ("accent", {}).getARGB(), 0xff007c9eu) << "the rest stays";

    VorlinSkin reread;
    reread.load();
    EXPECT_EQ (reread.colourFor ("warm", {}).getARGB(), 0xffd7863au) << "written at once";
    EXPECT_EQ (reread.theme, "Studio Light");

    // Complete: nothing to add, nothing written.
    const auto before = fileText();
    VorlinSkin again;
    again.load();
    // false means nothing was added, and the file's bytes stay exactly as they were.
    EXPECT_FALSE (again.completePalette());
    EXPECT_EQ (fileText(), before);
}

TEST_F (SkinFolder, AValidFileWithoutLayoutKeepsItsEmptyLayout)
{
    // A version 3 file with no canvas and no sections is a skin: the
    // editor's own fallbacks apply, the embedded layout does not.
    write (R"({"version": 3, "palette": {}})");
    // The palette was {}, so completion fills all 17 names and saves. The zero canvas and empty
    // sections are written as they are.
    const auto skin = start();
    EXPECT_EQ (skin.canvasWidth, 0);
    EXPECT_TRUE (skin.sections.empty());
    EXPECT_EQ (skin.palette, VorlinSkin::paletteForTheme ("Dark Neon"));
    EXPECT_EQ (fileText(), R"({"version": 3, "grid": 8, "theme": "Dark Neon", "canvasWidth": 0, "canvasHeight": 0, )"
                           R"("sections": {}, "palette": )" + paletteJson (&PaletteRow::darkNeon) + "}");
    // The file counted as a skin, so no backup is made before replacing it.
    EXPECT_FALSE (file.getSiblingFile ("VorlinSkin.json.bak").exists());
}

//==============================================================================
// A file that is not a skin: the embedded default shows, the file stays as
// it is until the first write, which moves it aside first.
TEST_F (SkinFolder, AFileThatIsNotASkinIsKeptAside)
{
    // Counted as in nested() below, this is 10 levels, so the case is refused only while
    // maxNesting is below 10.
    const std::string deep = R"({"version": 3, "extra": )" + std::string (9, '[') + std::string (9, ']') + "}";
    const struct { const char* what; std::string text; } cases[] = {
        { "version 4", R"({"version": 4, "canvasWidth": 100, "sections": {"bank-1": {"x": 1}}})" },
        { "no version", R"({"canvasWidth": 100})" },
        { "malformed", R"({"version": 3, "canvasWidth": 100,)" },
        { "an array", R"([{"version": 3}])" },
        { "empty", "" },
        { "too deep", deep },
        { "not UTF-8", "{\"version\": 3, \"theme\": \"\xc0\xaf\"}" },
        { "over 1 MiB", R"({"version": 3, "theme": ")" + std::string (1 << 20, 'x') + "\"}" },
    };
    for (const auto& c : cases)
    {
        // Each case starts without the folder, so a backup left by the previous case cannot take
        // the name .bak.
        file.getParentDirectory().deleteRecursively();
        write (c.text);

        auto skin = start();
        EXPECT_EQ (skin.canvasWidth, 1544) << c.what;
        EXPECT_EQ (skin.sections.size(), 27u) << c.what;
        // Loading and completing the embedded palette wrote nothing, so the unreadable text is
        // still there byte for byte.
        EXPECT_EQ (fileText(), c.text) << c.what << ": untouched while nothing is written";

        skin.changeTheme ("Slate Contrast");
        // The first write moves the old file to .bak before writing the new one.
        EXPECT_EQ (fileText (file.getSiblingFile ("VorlinSkin.json.bak")), c.text) << c.what;
        VorlinSkin reread;
        reread.load();
        EXPECT_EQ (reread.theme, "Slate Contrast") << c.what;
        // The new file holds the embedded layout that was in use, plus the chosen theme.
        EXPECT_EQ (reread.canvasWidth, 1544) << c.what << ": the session's layout was the embedded one";

        // Once aside, later writes just replace the file.
        skin.changeTheme ("Dark Neon");
        // The file now counts as a skin, so a second write makes no further backup.
        EXPECT_FALSE (file.getSiblingFile ("VorlinSkin.json.bak.2").exists()) << c.what;
    }
}

TEST_F (SkinFolder, AnOlderBackupIsNeverReplaced)
{
    write ("{broken");
    file.getSiblingFile ("VorlinSkin.json.bak").replaceWithText ("first");
    file.getSiblingFile ("VorlinSkin.json.bak.2").replaceWithText ("second");

    // .bak and .bak.2 are taken, so the broken file goes to the next free name, .bak.3.
    start().changeTheme ("Studio Light");

    EXPECT_EQ (fileText (file.getSiblingFile ("VorlinSkin.json.bak")), "first");
    EXPECT_EQ (fileText (file.getSiblingFile ("VorlinSkin.json.bak.2")), "second");
    EXPECT_EQ (fileText (file.getSiblingFile ("VorlinSkin.json.bak.3")), "{broken");
}

TEST_F (SkinFolder, AnUnreadableFileIsKeptAsideAndTheNewOneIsReadable)
{
    FilePermissionsBindRoot asUser;
    write (minimalSkin);
    // Mode 0 makes the file unreadable, so start() falls back to the embedded layout.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    auto skin = start();
    EXPECT_EQ (skin.canvasWidth, 1544);
    skin.changeTheme ("Studio Light");

    const auto backup = file.getSiblingFile ("VorlinSkin.json.bak");
    // The moved file keeps mode 0, so it has to be made readable before it can be compared.
    ASSERT_EQ (::chmod (backup.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (fileText (backup), minimalSkin);
    VorlinSkin reread;
    reread.load();
    EXPECT_EQ (reread.theme, "Studio Light") << "the new file does not inherit the old one's mode";
}

TEST_F (SkinFolder, AFileMendedMeanwhileIsReplacedWithoutABackup)
{
    // Version 9 does not count, so at load time this file would be moved aside.
    write (R"({"version": 9})");
    auto skin = start();
    write (minimalSkin);   // another instance, or the user, mended it
    skin.changeTheme ("Studio Light");
    // No backup is expected: whether to move the file aside follows what the file holds when
    // writing, not at load.
    EXPECT_FALSE (file.getSiblingFile ("VorlinSkin.json.bak").exists());
    EXPECT_NE (fileText().find ("\"Studio Light\""), std::string::npos);
}

TEST_F (SkinFolder, WhatIsNotAFileStaysAndNothingIsWritten)
{
    // A folder takes the skin's file name.
    file.createDirectory();   // a folder where the skin should be
    auto skin = start();
    EXPECT_EQ (skin.canvasWidth, 1544);
    skin.changeTheme ("Studio Light");
    EXPECT_TRUE (file.isDirectory());
    // The folder's only entry is that directory: no backup or new file was left beside it.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (SkinFolder, ALinkedSkinIsKeptAsideBesideItsTarget)
{
    const auto target = home.root.getChildFile ("dotfiles/skin.json");
    target.getParentDirectory().createDirectory();
    target.replaceWithText ("{oops");
    file.getParentDirectory().createDirectory();
    // The skin path is a symbolic link to a broken file outside the config folder.
    ASSERT_TRUE (juce::File::createSymbolicLink (file, target.getFullPathName(), true));

    start().changeTheme ("Studio Light");

    // The backup is made in the target's folder, under the target's own name.
    EXPECT_EQ (fileText (target.getSiblingFile ("skin.json.bak")), "{oops");
    EXPECT_TRUE (file.isSymbolicLink()) << "the link stays a link";
    // The new text goes into the target, through the link.
    EXPECT_NE (fileText (target).find ("\"Studio Light\""), std::string::npos);
}

//==============================================================================
TEST_F (SkinFolder, HugeNumbersAreClamped)
{
    // Canvas sizes are clamped to 0..8192. Fractions are truncated (12.9 gives 12), and strings
    // are parsed.
    const struct { const char* json; int expected; } canvas[] = {
        { "1544", 1544 }, { "1", 1 }, { "8192", 8192 }, { "8193", 8192 }, { "100000000000", 8192 },
        { "1e300", 8192 }, { "0", 0 }, { "-5", 0 }, { "-1e300", 0 }, { "12.9", 12 }, { "\"640\"", 640 },
    };
    for (const auto& c : canvas)
    {
        write (std::string (R"({"version": 3, "canvasWidth": )") + c.json + R"(, "canvasHeight": )" + c.json + "}");
        VorlinSkin skin;
        skin.load();
        EXPECT_EQ (skin.canvasWidth, c.expected) << c.json;
        EXPECT_EQ (skin.canvasHeight, c.expected) << c.json;
    }

    // Section fields are clamped to -16384..16384, including values beyond int32 and int64 and a
    // number given as a string.
    const struct { const char* json; int expected; } coordinate[] = {
        { "16384", 16384 }, { "16385", 16384 }, { "-16385", -16384 }, { "2147483648", 16384 },
        { "-999999999999999999", -16384 }, { "1e19", 16384 }, { "\"-99999999999999999999999\"", -16384 },
    };
    for (const auto& c : coordinate)
    {
        write (std::string (R"({"version": 3, "sections": {"s": {"x": )") + c.json + R"(, "y": )" + c.json
               + R"(, "width": )" + c.json + R"(, "height": )" + c.json + "}}}");
        VorlinSkin skin;
        skin.load();
        // operator[] is used because the skin is not const here; the key "s" was loaded from the
        // file.
        EXPECT_EQ (skin.sections["s"], (VorlinSkin::Rect { c.expected, c.expected, c.expected, c.expected })) << c.json;
    }
}

TEST_F (SkinFolder, NestingIsLimitedBeforeJuceParsesIt)
{
    // For example, nested(3) gives {"version": 3, "canvasWidth": 77, "x": [[]]}.
    auto nested = [] (int levels)
    {
        // The skin object itself is the first level.
        return R"({"version": 3, "canvasWidth": 77, "x": )" + std::string ((size_t) levels - 1, '[')
               + std::string ((size_t) levels - 1, ']') + "}";
    };
    // Exactly maxNesting levels is still accepted, so the canvas of 77 shows.
    write (nested (VorlinSkin::maxNesting));
    EXPECT_EQ (start().canvasWidth, 77);

    // maxNesting + 1 levels is refused, and so is 100000 levels, which is checked before JUCE
    // parses it.
    for (const int levels : { VorlinSkin::maxNesting + 1, 100000 })
    {
        write (nested (levels));
        EXPECT_EQ (start().canvasWidth, 1544) << levels << " levels";
    }
}

TEST_F (SkinFolder, ObjectsWiderThanAnyLayoutAreRefused)
{
    // JUCE's reader is quadratic in an object's members: 100 000 sections
    // in 1 MiB would hold the editor up for seconds at every opening.
    auto sections = [] (int count)
    {
        // Members are named "0", "1", and so on, each an empty object that reads as a zero
        // rectangle.
        std::string text = R"({"version": 3, "canvasWidth": 77, "sections": {)";
        for (int i = 0; i < count; ++i)
            text += (i > 0 ? ", \"" : "\"") + std::to_string (i) + "\": {}";
        return text + "}}";
    };
    write (sections (VorlinSkin::maxMembers));
    const auto wide = start();
    EXPECT_EQ (wide.canvasWidth, 77);
    // The names are distinct, so every one of the maxMembers entries is kept.
    EXPECT_EQ (wide.sections.size(), (size_t) VorlinSkin::maxMembers);

    write (sections (VorlinSkin::maxMembers + 1));
    // A single member more and the whole file is refused, leaving the embedded 1544.
    EXPECT_EQ (start().canvasWidth, 1544);
}

TEST_F (SkinFolder, ByteOrderMarkAndTrailingTextAreTolerated)
{
    // A UTF-8 byte order mark before the object, and text after it, are both accepted, even a byte
    // 0xFF after the object. An invalid sequence inside a string within the object is refused, as
    // the kept-aside test shows.
    write ("\xef\xbb\xbf" + minimalSkin + "\n// edited by hand \xff");
    EXPECT_EQ (start().canvasWidth, 640);
}
