#include "presets/PresetSearch.h"

#include "presets/PresetManager.h"

#include <algorithm>
#include <set>

namespace
{
// The base letter of a Latin letter with a diacritic (Latin-1 Supplement and
// Latin Extended-A), or the character itself.
char32_t baseLetter (char32_t c)
{
    static const char* const latin1 = // U+00C0 to U+00FF
        "AAAAAAACEEEEIIII" "DNOOOOO*OUUUUYTs"
        "aaaaaaaceeeeiiii" "dnooooo/ouuuuyty";
    static const char* const extendedA = // U+0100 to U+017F, in pairs
        "AaAaAaCcCcCcCcDd" "DdEeEeEeEeEeGgGg" "GgGgHhHhIiIiIiIi" "IiJjJjKkkLlLlLlL"
        "lLlNnNnNnnNnOoOo" "OoOoRrRrRrSsSsSs" "SsTtTtTtUuUuUuUu" "UuUuWwYyYZzZzZzs";
    // Letters of their own, not letters with a mark: kept.
    if (c == 0xc6 || c == 0xe6 || c == 0xd0 || c == 0xf0 || c == 0xde || c == 0xfe || c == 0xdf)
        return c;
    if (c >= 0xc0 && c <= 0xff && c != 0xd7 && c != 0xf7)
        return (char32_t) (unsigned char) latin1[c - 0xc0];
    if (c >= 0x100 && c <= 0x17f)
        return (char32_t) (unsigned char) extendedA[c - 0x100];
    return c;
}

bool contains (const std::u32string& text, const std::u32string& word)
{
    return std::search (text.begin(), text.end(), word.begin(), word.end()) != text.end();
}
} // namespace

std::u32string PresetSearch::fold (const juce::String& text)
{
    std::u32string folded;
    folded.reserve ((size_t) text.length());
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = baseLetter ((char32_t) *p);
        // Combining accents (U+0300 to U+036F) that follow a letter are dropped.
        if (c >= 0x300 && c <= 0x36f)
            continue;
        // By hand: the library's lower case follows the C locale, ASCII only.
        if ((c >= 'A' && c <= 'Z') || c == 0xc6 || c == 0xd0 || c == 0xde)
            c += 0x20;
        else if (c > 0x7f)
            c = (char32_t) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) c);
        folded.push_back (c);
    }
    return folded;
}

juce::String PresetSearch::categoryOf (const juce::String& presetName)
{
    if (! presetName.containsChar ('/'))
        return {};
    auto folder = presetName.upToLastOccurrenceOf ("/", false, false);
    if (presetName.startsWith ("Factory/"))
        folder = folder.fromFirstOccurrenceOf ("/", false, false);
    return folder;
}

PresetSearch::PresetSearch (const juce::StringArray& presetNames)
{
    all.reserve ((size_t) presetNames.size());
    std::set<juce::String> seenCategories;
    for (const auto& name : presetNames)
    {
        Entry e;
        e.presetName = name;
        e.shown = PresetManager::getDisplayName (name);
        e.factory = name.startsWith ("Factory/");
        const auto folder = categoryOf (name);
        e.category = folder;
        // The whole name, so that a number or a folder of it finds it too.
        e.folded = fold (name.fromLastOccurrenceOf ("/", false, false) + "\n" + folder);
        if (folder.isNotEmpty() && seenCategories.insert (folder).second)
            categoryNames.add (folder);
        all.push_back (std::move (e));
    }
}

std::vector<int> PresetSearch::find (const juce::String& query, const juce::String& category) const
{
    std::vector<std::u32string> words;
    for (const auto& word : juce::StringArray::fromTokens (query, " \t", {}))
        if (word.isNotEmpty())
            words.push_back (fold (word));

    std::vector<int> found;
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& e = all[i];
        if (category.isNotEmpty() && e.category != category)
            continue;
        if (std::all_of (words.begin(), words.end(), [&] (const auto& w) { return contains (e.folded, w); }))
            found.push_back ((int) i);
    }
    return found;
}
