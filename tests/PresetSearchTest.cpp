// Finding presets as a user types, and the starred presets kept between
// sessions.

#include "presets/Favourites.h"
#include "presets/PresetManager.h"
#include "presets/PresetSearch.h"

#include "ScratchHome.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray found (const PresetSearch& search, const juce::String& query, const juce::String& category = {})
{
    juce::StringArray names;
    for (int i : search.find (query, category))
        names.add (search.entries()[(size_t) i].presetName);
    return names;
}

juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }
} // namespace

TEST (PresetSearch, FindsByNameOrCategoryIgnoringCaseAndAccents)
{
    const PresetSearch search ({ "Factory/Keys & Mallets/43 Glass Piano", "Factory/Keys & Mallets/Marimba",
                                 "Factory/Foundations/03 Bell Mallet", utf8 ("Mine/Caf\xc3\xa9 Bells"),
                                 utf8 ("Mine/\xe6\x97\xa5\xe6\x9c\xac Bell"), "Factory/Init", "Loose" });

    const struct { juce::String query, category; juce::StringArray expected; } cases[] = {
        { "", "", { "Factory/Keys & Mallets/43 Glass Piano", "Factory/Keys & Mallets/Marimba", "Factory/Foundations/03 Bell Mallet",
                    utf8 ("Mine/Caf\xc3\xa9 Bells"), utf8 ("Mine/\xe6\x97\xa5\xe6\x9c\xac Bell"), "Factory/Init", "Loose" } },
        { "bell", "", { "Factory/Foundations/03 Bell Mallet", utf8 ("Mine/Caf\xc3\xa9 Bells"), utf8 ("Mine/\xe6\x97\xa5\xe6\x9c\xac Bell") } },
        { "BELL", "", { "Factory/Foundations/03 Bell Mallet", utf8 ("Mine/Caf\xc3\xa9 Bells"), utf8 ("Mine/\xe6\x97\xa5\xe6\x9c\xac Bell") } },
        { "cafe", "", { utf8 ("Mine/Caf\xc3\xa9 Bells") } },                       // the accent typed without
        { utf8 ("CAF\xc3\x89"), "", { utf8 ("Mine/Caf\xc3\xa9 Bells") } },         // and with, in capitals
        { utf8 ("cafe\xcc\x81"), "", { utf8 ("Mine/Caf\xc3\xa9 Bells") } },        // a combining accent
        { utf8 ("\xe6\x97\xa5\xe6\x9c\xac"), "", { utf8 ("Mine/\xe6\x97\xa5\xe6\x9c\xac Bell") } },
        { "mallets", "", { "Factory/Keys & Mallets/43 Glass Piano", "Factory/Keys & Mallets/Marimba" } }, // the category
        { "mallet", "", { "Factory/Keys & Mallets/43 Glass Piano", "Factory/Keys & Mallets/Marimba", "Factory/Foundations/03 Bell Mallet" } },
        { "glass keys", "", { "Factory/Keys & Mallets/43 Glass Piano" } },          // every word
        { "43", "", { "Factory/Keys & Mallets/43 Glass Piano" } },                   // the number the menu hides
        { "bell", "Foundations", { "Factory/Foundations/03 Bell Mallet" } },
        { "", "Mine", { utf8 ("Mine/Caf\xc3\xa9 Bells"), utf8 ("Mine/\xe6\x97\xa5\xe6\x9c\xac Bell") } },
        { "factory", "", {} },                                                       // "Factory/" is no category
        { "zzz", "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (found (search, c.query, c.category), c.expected) << c.query << " in " << c.category;

    EXPECT_EQ (search.categories(), juce::StringArray ({ "Keys & Mallets", "Foundations", "Mine" }));
    for (const auto& [name, category] : { std::pair { "Factory/Init", "" }, std::pair { "Loose", "" }, std::pair { "A/B/C", "A/B" },
                                          std::pair { "Factory/Bass/FM 01", "Bass" }, std::pair { "factory/Bass/X", "factory/Bass" } })
        EXPECT_EQ (PresetSearch::categoryOf (name), juce::String (category)) << name;
}

TEST (PresetSearch, FoldingDropsCaseAndLatinAccentsOnly)
{
    EXPECT_EQ (PresetSearch::fold (utf8 ("\xc3\x89lan \xc3\x91 \xc3\x85r \xc5\x81\xc3\xb3" "d\xc5\xba")), U"elan n ar lodz");
    EXPECT_EQ (PresetSearch::fold (utf8 ("\xc3\x86\xc3\x98\xc3\x9f")), U"\u00e6o\u00df"); // not letters with an accent
    EXPECT_EQ (PresetSearch::fold (utf8 ("\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a")), U"\u0639\u0631\u0628\u064a");
}

class FavouritesTest : public ::testing::Test
{
protected:
    ScratchHome home { "vorlin-favourites" };
    juce::File file() const { return Favourites::file(); }
};

TEST_F (FavouritesTest, StarsAreKeptAndMergedWithWhatAnotherInstanceWrote)
{
    Favourites mine, theirs;
    mine.load();
    EXPECT_TRUE (mine.all().empty()) << "a missing file is no favourites";

    EXPECT_TRUE (mine.set ("Factory/Keys & Mallets/Marimba", true));
    EXPECT_TRUE (theirs.set (utf8 ("Mine/\xe6\x97\xa5\xe6\x9c\xac"), true)); // never loaded: merges with the file

    Favourites later;
    later.load();
    EXPECT_EQ (later.all(), (std::set<juce::String> { "Factory/Keys & Mallets/Marimba", utf8 ("Mine/\xe6\x97\xa5\xe6\x9c\xac") }));
    EXPECT_TRUE (file().loadFileAsString().startsWith (Favourites::header));

    EXPECT_TRUE (later.set ("Factory/Keys & Mallets/Marimba", false));
    mine.load();
    EXPECT_FALSE (mine.contains ("Factory/Keys & Mallets/Marimba"));
    EXPECT_TRUE (mine.contains (utf8 ("Mine/\xe6\x97\xa5\xe6\x9c\xac")));

    // Written through a temporary file: nothing else is left in the folder.
    EXPECT_EQ (file().getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST_F (FavouritesTest, AFileThatIsNotOursIsIgnoredAndNeverWrittenOver)
{
    const struct { const char* what; std::string bytes; } cases[] = {
        { "another format", "favourites=Marimba\n" },
        { "not UTF-8", std::string (Favourites::header) + "\n\xff\xfe broken\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file().getParentDirectory().createDirectory();
        ASSERT_TRUE (file().replaceWithData (c.bytes.data(), c.bytes.size()));

        Favourites f;
        f.load();
        EXPECT_TRUE (f.all().empty());
        EXPECT_FALSE (f.set ("Factory/Init", true));
        EXPECT_TRUE (f.contains ("Factory/Init")) << "kept for the session";
        juce::MemoryBlock after;
        file().loadFileAsData (after);
        EXPECT_EQ (after, juce::MemoryBlock (c.bytes.data(), c.bytes.size()));
    }
}
