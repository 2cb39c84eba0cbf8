#pragma once

#include <cstddef>

// One rule for well-formed UTF-8, shared by the readers of presets, states
// and skins.
namespace Utf8
{
// The length of the well-formed sequence at `s`, with `available` bytes
// readable there; 0 when it is malformed (a stray or missing continuation
// byte, an overlong form, a surrogate, a code point above U+10FFFF). A zero
// byte is a sequence of one.
inline std::size_t sequenceLength (const unsigned char* s, std::size_t available) noexcept
{
    if (available == 0)
        return 0;
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return 1;
    // Lead bytes and the range of the byte after them that rules out
    // overlong forms, surrogates and code points above U+10FFFF.
    std::size_t more = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf)
        more = 1;
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        more = 2;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        more = 3;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    else
        return 0;

    if (available - 1 < more || s[1] < low || s[1] > high)
        return 0;
    for (std::size_t i = 2; i <= more; ++i)
        if ((s[i] & 0xc0) != 0x80)
            return 0;
    return more + 1;
}
} // namespace Utf8
