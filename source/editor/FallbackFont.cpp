#include "editor/FallbackFont.h"

#include <fontconfig/fontconfig.h>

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
