// The gate in front of JUCE's JSON parser: what it lets through JUCE reads
// the same way (and survives); what JUCE would choke on, or read past the
// end of, it refuses.

#include "skin/PlainJson.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
std::optional<std::size_t> check (const std::string& text, int maxDepth = 8, int maxMembers = 4096)
{
    return PlainJson::valueLength (text.data(), text.size(), maxDepth, maxMembers);
}
} // namespace

TEST (PlainJson, TakesJsonAsJuceReadsIt)
{
    const char* const accepted[] = {
        R"({})",
        R"([])",
        R"(  {"a": 1, "b": [true, false, null], "c": {"d": "e"}}  )",
        R"({"a": -0.5e-3, "b": 1E+9, "c": 007, "d": 1., "e": - 4})",   // JUCE's leniency on numbers
        R"({"a": 'single', "b": "esc \" \\ \/ \b \f \n \r \t \u00e9 \a \q \' \é"})",
        R"({"trailing": [1, 2,], "comma": 3,})",
        "{\"utf8\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9\", \"\xc3\xa9\": 1}",
        R"({"big": 999999999999999999, "exp": 1e999999999, "frac": 0.123456789012345678901234567890})",
        "{\"ws\":\t\n\r\x0b\x0c 1}",
    };
    for (const char* text : accepted)
    {
        const std::string s (text);
        const auto length = check (s);
        ASSERT_TRUE (length.has_value()) << s;
        EXPECT_EQ (s.substr (*length).find_first_not_of (" "), std::string::npos) << s;
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (s.data(), (int) *length), parsed).wasOk()) << s;
        EXPECT_TRUE (parsed.isObject() || parsed.isArray()) << s;
    }
}

TEST (PlainJson, RefusesWhatJuceMisreadsOrChokesOn)
{
    const struct { const char* why; std::string text; } refused[] = {
        { "not a container", R"("text")" },
        { "a number", "42" },
        { "nothing", "   " },
        { "unterminated object", R"({"a": 1)" },
        { "unterminated string", R"({"a": "b)" },
        { "single-quoted name", R"({'a': 1})" },
        { "empty name", R"({"": 1})" },
        { "missing colon", R"({"a" 1})" },
        { "missing comma", R"({"a": 1 "b": 2})" },
        { "minus before a bracket", R"([-{}, -}, -]])" },
        { "minus before a letter", R"({"a": -x})" },
        { "19 integer digits", R"({"a": 9999999999999999999})" },
        { "19 digits before a fraction", R"({"a": 1234567890123456789.5})" },
        { "10 exponent digits", R"({"a": 1e1234567890})" },
        { "exponent without digits", R"({"a": 1e})" },
        { "number run into a letter", R"({"a": 12x})" },
        { "escaped NUL", R"({"a": "\u0000"})" },
        { "short unicode escape", R"({"a": "\u12"})" },
        { "raw NUL", std::string ("{\"a\": \"x\0y\"}", 13) },
        { "NUL between tokens", std::string ("{\"a\": 1\0}", 9) },
        { "overlong slash", "{\"a\": \"\xc0\xaf\"}" },
        { "surrogate", "{\"a\": \"\xed\xa0\x80\"}" },
        { "beyond U+10FFFF", "{\"a\": \"\xf4\x90\x80\x80\"}" },
        { "truncated sequence", "{\"a\": \"\xe2\x82\"}" },
        { "stray continuation", "{\"a\": \"\x80\"}" },
        { "sequence cut by the end", "{\"a\": \"\xf0\x9f" },
        { "non-ASCII space", "{\"a\":\xc2\xa0" "1}" },
        { "bare word", R"({"a": nul})" },
        { "NaN", R"({"a": NaN})" },
    };
    for (const auto& c : refused)
        EXPECT_FALSE (check (c.text).has_value()) << c.why;
}

TEST (PlainJson, NestingStopsAtTheLimitWithoutRecursing)
{
    auto nested = [] (int levels) { return std::string ((size_t) levels, '[') + std::string ((size_t) levels, ']'); };
    EXPECT_TRUE (check (nested (8), 8).has_value());
    EXPECT_FALSE (check (nested (9), 8).has_value());
    EXPECT_TRUE (check (R"({"a": {"b": [[{}]]}})", 5).has_value());
    EXPECT_FALSE (check (R"({"a": {"b": [[{}]]}})", 4).has_value());
    // Far beyond any stack: refused by counting.
    EXPECT_FALSE (check (nested (1000000), 8).has_value());
    EXPECT_FALSE (check (std::string (1000000, '['), 8).has_value());
}

TEST (PlainJson, LengthEndsWithTheValue)
{
    const std::string text = "  {\"a\": [1]} trailing \xff bytes {";
    const auto length = check (text);
    ASSERT_TRUE (length.has_value());
    EXPECT_EQ (text.substr (0, *length), "  {\"a\": [1]}");
}

TEST (PlainJson, ObjectsHoldAtMostMaxMembers)
{
    auto object = [] (int members)
    {
        std::string text = "{";
        for (int i = 0; i < members; ++i)
            text += (i > 0 ? ", \"" : "\"") + std::to_string (i) + "\": 1";
        return text + "}";
    };
    EXPECT_TRUE (check (object (3), 8, 3).has_value());
    EXPECT_FALSE (check (object (4), 8, 3).has_value());
    // Counted per object: two objects of three in one of two.
    EXPECT_TRUE (check ("{\"a\": " + object (3) + ", \"b\": " + object (3) + "}", 8, 3).has_value());
    // Arrays are not limited: JUCE appends to them.
    std::string many = "[0";
    for (int i = 0; i < 9999; ++i)
        many += ",0";
    EXPECT_TRUE (check (many + "]", 8, 3).has_value());
}
