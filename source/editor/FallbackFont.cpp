#include "editor/FallbackFont.h"

#include <fontconfig/fontconfig.h>

#include <map>

namespace FallbackFont
{
juce::String familyFor (const char* language)
{
    if (FcInit() == FcFalse)
        return {};

    juce::String family;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    FcPatternAddString (pattern, FC_LANG, reinterpret_cast<const FcChar8*> (language));
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch (nullptr, pattern, &result))
    {
        // The best match may be a font without the language at all.
        FcLangSet* languages = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetLangSet (match, FC_LANG, 0, &languages) == FcResultMatch
            && FcLangSetHasLang (languages, reinterpret_cast<const FcChar8*> (language)) != FcLangDifferentLang
            && FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch)
            family = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));
        FcPatternDestroy (match);
    }
    FcPatternDestroy (pattern);
    return family;
}

namespace
{
// The family Fontconfig picks for sans-serif text holding every character
// of `text`, or empty when no installed font holds them all.
juce::String familyCovering (const juce::String& text)
{
    if (FcInit() == FcFalse)
        return {};
    FcCharSet* wanted = FcCharSetCreate();
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        FcCharSetAddChar (wanted, (FcChar32) *p);

    juce::String family;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcCharSet* has = nullptr;
        FcChar8* name = nullptr;
        if (FcPatternGetCharSet (match, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetIsSubset (wanted, has) == FcTrue
            && FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch)
            family = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));
        FcPatternDestroy (match);
    }
    FcPatternDestroy (pattern);
    FcCharSetDestroy (wanted);
    return family;
}
} // namespace

juce::Font fontFor (const juce::String& text, float height)
{
    // Latin text stays in the look-and-feel's default font.
    bool beyondLatin = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty() && ! beyondLatin; ++p)
        beyondLatin = *p > 0x24f;
    if (! beyondLatin)
        return juce::Font (height);

    static std::map<juce::String, juce::String> chosen;
    auto found = chosen.find (text);
    if (found == chosen.end())
    {
        auto family = familyCovering (text);
        static const auto installed = juce::Font::findAllTypefaceNames();
        if (! installed.contains (family))
            family.clear();
        if (chosen.size() > 512)
            chosen.clear();
        found = chosen.emplace (text, family).first;
    }
    return found->second.isEmpty() ? juce::Font (height) : juce::Font (found->second, height, juce::Font::plain);
}

void install()
{
    static bool done = false;
    if (done || juce::Font::getFallbackFontName().isNotEmpty())
        return;
    done = true;

    const auto installed = juce::Font::findAllTypefaceNames();
    for (const char* language : { "ja", "zh-cn", "ko" })
        if (const auto family = familyFor (language); family.isNotEmpty() && installed.contains (family))
        {
            juce::Font::setFallbackFontName (family);
            return;
        }
}
} // namespace FallbackFont
