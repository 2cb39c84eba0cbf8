#include "presets/PlainXml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace
{
std::string nested (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}
} // namespace

// What the files and saved states hold is taken; each refused case is a way
// hostile text gets JUCE's reader to see another tree than this check, or to
// loop or overflow.
TEST (PlainXml, TakesWhatTheFilesHoldAndRefusesTheRest)
{
    const std::pair<const char*, bool> cases[] {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS vorlinFilterRouteVersion=\"1\">\r\n"
          "  <PARAM id=\"b1_attack\" value=\"0.002\"/>\r\n  <PARAM id=\"b1_dist\"/>\r\n</PARAMETERS>\r\n",
          true },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS vorlinCurrentPreset=\"Keys/Soft &amp; &quot;warm&quot;\"/>", true },
        { "<a b='x' c = \"y\">text &lt;&gt;&apos;&#10;&#x1F3B9; more</a>", true },
        { "<!-- made by hand --><a><!-- <a><a> --></a><!-- end -->", true },
        { "<a x=\"\xc3\xa9\">\xe2\x82\xac</a>", true },
        { "  <a/>  ", true },

        { "", false },
        { "text", false },
        { "<a>", false },                               // never closed
        { "<a></b>", false },                           // end tag of another element
        { "<a></ab>", false },
        { "<a/><b/>", false },                          // two roots
        { "<a/> junk", false },
        { "<a><?x?>b</a>", false },                     // processing instruction inside
        { "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>", false },
        { "<a><![CDATA[x]]></a>", false },
        { "<a>&e;</a>", false },                        // no entities but the five
        { "<a>&#x</a>", false },                        // the reader would skip the '<'
        { "<a>&#xZ;</a>", false },
        { "<a>&#1234567890123;</a>", false },
        { "<a>&#X41;</a>", false },
        { "<a>&AMP;</a>", false },
        { "<a>&amp</a>", false },
        { "<a b=\"&#x\"</a></a>\"/>", false },          // a quote the reader would step over
        { "<a b=c/>", false },                          // unquoted value
        { "<a b=\"x\"c=\"y\"/>", false },               // no space between attributes
        { "<a b/>", false },
        { "<a =\"<a>\"/>", false },
        { "<a b=\"<\"/>", false },
        { "<a b=\"x/>", false },
        { "< a/>", false },
        { "<1a/>", false },
        { "<a\v/>", false },
        { "<\xc3\xa9/>", false },                       // names are ASCII
        { "<a><!-- open </a>", false },
    };
    for (const auto& [text, plain] : cases)
        EXPECT_EQ (isPlainXml (text, 32), plain) << testing::PrintToString (std::string (text));

    EXPECT_FALSE (isPlainXml (nullptr, 32));
}

TEST (PlainXml, DepthLimitCountsEveryLevel)
{
    EXPECT_TRUE (isPlainXml (nested (32).c_str(), 32));
    EXPECT_FALSE (isPlainXml (nested (33).c_str(), 32));
    EXPECT_FALSE (isPlainXml (nested (100000).c_str(), 32)); // refused without recursing that deep
    EXPECT_TRUE (isPlainXml ("<a><b/><b><c/></b></a>", 3));
    EXPECT_FALSE (isPlainXml ("<a><b/><b><c/></b></a>", 2));
}

// Text from files and hosts is taken only as well-formed UTF-8: JUCE steps
// past the end of a cut sequence and writes overlong forms back as other bytes.
TEST (PlainXml, OnlyWellFormedUtf8IsTaken)
{
    const std::pair<std::string, bool> cases[] {
        { "", true },
        { "plain", true },
        { "\xc3\xa9", true },                   // U+00E9
        { "\xe2\x82\xac", true },               // U+20AC
        { "\xed\x9f\xbf", true },               // U+D7FF, below the surrogates
        { "\xee\x80\x80", true },               // U+E000, above them
        { "\xf0\x9d\x84\x9e", true },           // U+1D11E
        { "\xf4\x8f\xbf\xbf", true },           // U+10FFFF
        { std::string ("a\0\xff", 3), true },  // ends at the zero byte
        { "\x80", false },                      // stray continuation byte
        { "\xc3", false },                      // cut short
        { "\xe2\x82", false },
        { "\xc3\x41", false },                  // bad continuation byte
        { std::string ("\xe2\0\xac", 3), false },
        { "\xc0\x80", false },                  // overlong forms
        { "\xc1\xa5", false },
        { "\xe0\x9f\xbf", false },
        { "\xf0\x8f\xbf\xbf", false },
        { "\xed\xa0\x80", false },              // surrogate
        { "\xf4\x90\x80\x80", false },          // above U+10FFFF
        { "\xf5\x80\x80\x80", false },
        { "\xff", false },
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ (isWellFormedUtf8 (bytes.data(), bytes.size()), valid) << testing::PrintToString (bytes);

    const char cut[] = "\xc3\xa9";
    EXPECT_FALSE (isWellFormedUtf8 (cut, 1)) << "the size ends the text";
}

// Files and blobs arrive as bytes: checked as bytes before JUCE decodes them.
TEST (PlainXml, BytesOfAFileOrBlob)
{
    const struct
    {
        std::string bytes;
        const char* root; // nullptr: refused
    } cases[] {
        { "<a/>", "a" },
        { "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<PARAMETERS/>", "PARAMETERS" }, // a byte-order mark, as editors write
        { std::string ("<a/>\0<b", 7), "a" },                                          // the zero byte ends the text
        { std::string ("<a/>\0\xff", 6), "a" },
        { "\xef\xbb\xbf\xef\xbb\xbf<a/>", nullptr },                                   // one mark, not two
        { std::string ("\xff\xfe<\0a\0/\0>\0", 10), nullptr },                     // UTF-16
        { "<a x=\"\xc0\xbc\"/>", nullptr },                                           // an overlong "<"
        { "<a>\xe2\x82</a>", nullptr },                                               // cut short
        { "", nullptr },
        { "<a><?x?></a>", nullptr },
    };
    for (const auto& c : cases)
    {
        const auto xml = parseXml (c.bytes.data(), c.bytes.size());
        ASSERT_EQ (xml != nullptr, c.root != nullptr) << testing::PrintToString (c.bytes);
        if (xml != nullptr)
            EXPECT_EQ (xml->getTagName(), juce::String (c.root)) << testing::PrintToString (c.bytes);
    }
    EXPECT_EQ (parseXml (nullptr, 4), nullptr);

    // The text form takes the same subset.
    EXPECT_NE (parseXml (juce::String ("<a b='1'/>")), nullptr);
    EXPECT_EQ (parseXml (juce::String ("<a><![CDATA[x]]></a>")), nullptr);
    std::string deep;
    for (int i = 0; i < maxXmlNesting + 1; ++i)
        deep = "<a>" + deep + "</a>";
    EXPECT_EQ (parseXml (deep.data(), deep.size()), nullptr);
}
