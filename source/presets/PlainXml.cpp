#include "presets/PlainXml.h"
#include "presets/Utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <initializer_list>

namespace
{
class Scan
{
public:
    explicit Scan (const char* text) : s (text) {}

    bool document (int maxDepth)
    {
        skipSpace();
        if (startsWith ("<?xml"))
        {
            const char* end = std::strstr (s, "?>");
            if (end == nullptr)
                return false;
            s = end + 2;
        }
        return skipMisc() && element (maxDepth) && skipMisc() && *s == 0;
    }

private:
    const char* s;

    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isNameStart (char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
    static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    static bool isDigit (char c) { return c >= '0' && c <= '9'; }
    static bool isHexDigit (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

    bool startsWith (const char* prefix) const { return std::strncmp (s, prefix, std::strlen (prefix)) == 0; }
    void skipSpace()
    {
        while (isSpace (*s))
            ++s;
    }

    bool skipName()
    {
        if (! isNameStart (*s))
            return false;
        while (isNameChar (*s))
            ++s;
        return true;
    }

    // At "<!--".
    bool skipComment()
    {
        const char* end = std::strstr (s + 4, "-->");
        if (end == nullptr)
            return false;
        s = end + 3;
        return true;
    }

    // White space and comments between elements.
    bool skipMisc()
    {
        for (skipSpace(); startsWith ("<!--"); skipSpace())
            if (! skipComment())
                return false;
        return true;
    }

    // At '&': "&amp;" "&lt;" "&gt;" "&quot;" "&apos;", "&#" 1 to 12 digits,
    // "&#x" 1 to 8 hex digits, each ending in ';' (the reader's own limits).
    bool reference()
    {
        ++s;
        for (const char* named : { "amp;", "lt;", "gt;", "quot;", "apos;" })
            if (startsWith (named))
            {
                s += std::strlen (named);
                return true;
            }
        if (*s++ != '#')
            return false;
        const bool hex = *s == 'x';
        if (hex)
            ++s;
        int digits = 0;
        for (; hex ? isHexDigit (*s) : isDigit (*s); ++s)
            ++digits;
        if (digits == 0 || digits > (hex ? 8 : 12) || *s != ';')
            return false;
        ++s;
        return true;
    }

    // At '<': the element, its content and its end tag.
    bool element (int depthLeft)
    {
        if (depthLeft <= 0 || *s != '<')
            return false;
        ++s;
        const char* const tag = s;
        if (! skipName())
            return false;
        const auto tagLength = (size_t) (s - tag);

        for (;;)
        {
            const bool spaced = isSpace (*s);
            skipSpace();
            if (startsWith ("/>"))
            {
                s += 2;
                return true;
            }
            if (*s == '>')
            {
                ++s;
                break;
            }
            // name = "value" or name = 'value'
            if (! spaced || ! skipName())
                return false;
            skipSpace();
            if (*s++ != '=')
                return false;
            skipSpace();
            const char quote = *s;
            if (quote != '"' && quote != '\'')
                return false;
            for (++s; *s != quote;)
            {
                if (*s == 0 || *s == '<')
                    return false;
                if (*s != '&')
                    ++s;
                else if (! reference())
                    return false;
            }
            ++s;
        }

        for (;;)
        {
            if (*s == 0)
                return false;
            if (startsWith ("</"))
            {
                s += 2;
                if (std::strncmp (s, tag, tagLength) != 0 || isNameChar (s[tagLength]))
                    return false;
                s += tagLength;
                skipSpace();
                if (*s != '>')
                    return false;
                ++s;
                return true;
            }
            if (startsWith ("<!--"))
            {
                if (! skipComment())
                    return false;
            }
            else if (*s == '<')
            {
                if (! element (depthLeft - 1))
                    return false;
            }
            else if (*s == '&')
            {
                if (! reference())
                    return false;
            }
            else
                ++s;
        }
    }
};
} // namespace

bool isPlainXml (const char* text, int maxDepth)
{
    return text != nullptr && Scan (text).document (maxDepth);
}

bool isWellFormedUtf8 (const char* text, size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    const auto* const end = s + size;
    while (s < end && *s != 0)
    {
        const auto length = Utf8::sequenceLength (s, (size_t) (end - s));
        if (length == 0)
            return false;
        s += length;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    if (! isWellFormedUtf8 (bytes, std::strlen (bytes)) || ! isPlainXml (bytes, maxXmlNesting))
        return {};
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size)
{
    const auto* text = static_cast<const char*> (data);
    if (text == nullptr)
        return {};
    if (size >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        size -= 3;
    }
    // Checked before JUCE decodes it: its decoder is not safe on bytes that
    // are not UTF-8.
    size = (size_t) (std::find (text, text + size, '\0') - text);
    if (! isWellFormedUtf8 (text, size) || size > (size_t) std::numeric_limits<int>::max())
        return {};
    return parseXml (juce::String::fromUTF8 (text, (int) size));
}
