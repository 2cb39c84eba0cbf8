#include "skin/PlainJson.h"

#include "presets/Utf8.h"

#include <vector>

namespace PlainJson
{
namespace
{
    class Scanner
    {
    public:
        Scanner (const char* t, std::size_t n) : text (reinterpret_cast<const unsigned char*> (t)), size (n) {}

        bool atEnd() const noexcept { return pos >= size; }
        unsigned char peek() const noexcept { return atEnd() ? 0 : text[pos]; }
        void skip (std::size_t n = 1) noexcept { pos += n; }
        std::size_t position() const noexcept { return pos; }

        // What JUCE's skipWhitespace passes over, restricted to ASCII.
        void skipWhitespace() noexcept
        {
            while (! atEnd() && (text[pos] == ' ' || (text[pos] >= 9 && text[pos] <= 13)))
                ++pos;
        }

        static bool isDigit (unsigned char c) noexcept { return c >= '0' && c <= '9'; }

        static int hexValue (unsigned char c) noexcept
        {
            if (isDigit (c)) return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        // One well-formed UTF-8 sequence that is not NUL (overlong forms,
        // surrogates and code points above U+10FFFF refused).
        bool character() noexcept
        {
            const auto length = Utf8::sequenceLength (text + pos, size - pos);
            if (length == 0 || text[pos] == 0)
                return false;
            pos += length;
            return true;
        }

        // A string from its opening quote; `nonEmpty` for property names
        // (JUCE refuses an empty identifier).
        bool string (bool nonEmpty) noexcept
        {
            const unsigned char quote = text[pos++];
            bool empty = true;
            for (;;)
            {
                if (atEnd())
                    return false;
                if (text[pos] == quote)
                {
                    ++pos;
                    return ! (nonEmpty && empty);
                }
                empty = false;
                if (text[pos] == '\\')
                {
                    ++pos;
                    if (atEnd())
                        return false;
                    if (text[pos] == 'u')
                    {
                        // JUCE ends the string at a NUL, escaped or not.
                        int code = 0;
                        for (int i = 1; i <= 4; ++i)
                        {
                            const int digit = pos + (std::size_t) i < size ? hexValue (text[pos + (std::size_t) i]) : -1;
                            if (digit < 0)
                                return false;
                            code = code * 16 + digit;
                        }
                        if (code == 0)
                            return false;
                        pos += 5;
                        continue;
                    }
                    // Any other escaped character stands for itself (or a
                    // control character); JUCE takes a whole code point.
                }
                if (! character())
                    return false;
            }
        }

        // A number from its first digit, as JUCE's parseNumber reads it,
        // within the limits its arithmetic survives.
        bool number() noexcept
        {
            int significant = 0;
            while (! atEnd() && isDigit (text[pos]))
            {
                if (significant > 0 || text[pos] != '0')
                    if (++significant > 18)
                        return false;
                ++pos;
            }
            if (peek() == '.')
            {
                ++pos;
                while (! atEnd() && isDigit (text[pos]))
                    ++pos;
            }
            if (peek() == 'e' || peek() == 'E')
            {
                ++pos;
                if (peek() == '+' || peek() == '-')
                    ++pos;
                if (! isDigit (peek()))
                    return false;
                int exponentDigits = 0;
                while (! atEnd() && isDigit (text[pos]))
                {
                    if (exponentDigits > 0 || text[pos] != '0')
                        if (++exponentDigits > 9)
                            return false;
                    ++pos;
                }
            }
            return true;
        }

        bool word (const char* w) noexcept
        {
            for (; *w != 0; ++w, ++pos)
                if (atEnd() || text[pos] != (unsigned char) *w)
                    return false;
            return true;
        }

    private:
        const unsigned char* text;
        std::size_t size;
        std::size_t pos = 0;
    };
} // namespace

std::optional<std::size_t> valueLength (const char* text, std::size_t size, int maxDepth, int maxMembers)
{
    Scanner in (text, size);
    in.skipWhitespace();
    if (in.peek() != '{' && in.peek() != '[')
        return std::nullopt;

    // Open containers, innermost last, never deeper than maxDepth; and the
    // members each has so far.
    std::vector<unsigned char> open;
    std::vector<int> members;
    enum class Want { value, valueOrClose, key, keyOrClose, separator };
    Want want = Want::value;

    for (;;)
    {
        in.skipWhitespace();
        if (in.atEnd())
            return std::nullopt;
        const unsigned char c = in.peek();

        switch (want)
        {
            case Want::valueOrClose:
                if (c == ']')
                {
                    in.skip();
                    open.pop_back();
                    members.pop_back();
                    want = Want::separator;
                    break;
                }
                [[fallthrough]];

            case Want::value:
                want = Want::separator;
                if (c == '{' || c == '[')
                {
                    if ((int) open.size() >= maxDepth)
                        return std::nullopt;
                    open.push_back (c);
                    members.push_back (0);
                    in.skip();
                    want = c == '{' ? Want::keyOrClose : Want::valueOrClose;
                }
                else if (c == '"' || c == '\'')
                {
                    if (! in.string (false))
                        return std::nullopt;
                }
                else if (c == '-' || Scanner::isDigit (c))
                {
                    if (c == '-')
                    {
                        // JUCE allows whitespace after the sign.
                        in.skip();
                        in.skipWhitespace();
                        if (! Scanner::isDigit (in.peek()))
                            return std::nullopt;
                    }
                    if (! in.number())
                        return std::nullopt;
                }
                else if (! ((c == 't' && in.word ("true")) || (c == 'f' && in.word ("false")) || (c == 'n' && in.word ("null"))))
                {
                    return std::nullopt;
                }
                break;

            case Want::keyOrClose:
                if (c == '}')
                {
                    in.skip();
                    open.pop_back();
                    members.pop_back();
                    want = Want::separator;
                    break;
                }
                [[fallthrough]];

            case Want::key:
                if (c != '"' || ! in.string (true) || ++members.back() > maxMembers)
                    return std::nullopt;
                in.skipWhitespace();
                if (in.peek() != ':')
                    return std::nullopt;
                in.skip();
                want = Want::value;
                break;

            case Want::separator:
            {
                const bool inObject = open.back() == '{';
                if (c == ',')
                {
                    in.skip();
                    want = inObject ? Want::keyOrClose : Want::valueOrClose;
                }
                else if (c == (inObject ? '}' : ']'))
                {
                    in.skip();
                    open.pop_back();
                    members.pop_back();
                }
                else
                    return std::nullopt;
                break;
            }
        }

        if (open.empty())
            return in.position();
    }
}
} // namespace PlainJson
