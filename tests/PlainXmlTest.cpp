#include "presets/PlainXml.h"

#include <gtest/gtest.h>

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
