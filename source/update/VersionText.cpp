#include "update/VersionText.h"

#include <cstdint>
#include <limits>

namespace VersionText
{
namespace
{
    bool isDigit (char c)      { return c >= '0' && c <= '9'; }
    bool isSpace (char c)      { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
    bool isSuffixChar (char c) { return isDigit (c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '+'; }

    std::string_view trimmed (std::string_view s)
    {
        while (! s.empty() && isSpace (s.front())) s.remove_prefix (1);
        while (! s.empty() && isSpace (s.back()))  s.remove_suffix (1);
        return s;
    }

    // The numeric part: everything before the first character that is
    // neither a digit nor a dot.
    std::string_view numericPart (std::string_view s)
    {
        size_t n = 0;
        while (n < s.size() && (isDigit (s[n]) || s[n] == '.'))
            ++n;
        return s.substr (0, n);
    }

    // Reads the component that starts at `pos` and moves past its dot.
    uint64_t nextComponent (std::string_view s, size_t& pos)
    {
        constexpr auto most = std::numeric_limits<uint64_t>::max();
        uint64_t value = 0;
        for (; pos < s.size() && s[pos] != '.'; ++pos)
        {
            const auto digit = (uint64_t) (s[pos] - '0');
            value = value > (most - digit) / 10 ? most : value * 10 + digit;
        }
        if (pos < s.size())
            ++pos;
        return value;
    }
}

std::optional<std::string> validate (std::string_view body)
{
    const auto text = trimmed (body);
    if (text.empty() || text.size() > maxLength)
        return std::nullopt;

    size_t pos = 0;
    for (;;)
    {
        const auto start = pos;
        while (pos < text.size() && isDigit (text[pos]))
            ++pos;
        if (pos == start)
            return std::nullopt;
        if (pos < text.size() && text[pos] == '.')
        {
            ++pos;
            continue;
        }
        break;
    }

    if (pos < text.size())
    {
        if (text[pos] != '-' && text[pos] != '+')
            return std::nullopt;
        if (++pos == text.size())
            return std::nullopt;
        for (; pos < text.size(); ++pos)
            if (! isSuffixChar (text[pos]))
                return std::nullopt;
    }

    return std::string (text);
}

bool isNewer (std::string_view candidate, std::string_view running)
{
    const auto a = numericPart (candidate);
    const auto b = numericPart (running);

    size_t posA = 0, posB = 0;
    while (posA < a.size() || posB < b.size())
    {
        const auto x = nextComponent (a, posA);
        const auto y = nextComponent (b, posB);
        if (x != y)
            return x > y;
    }
    return false;
}
}
