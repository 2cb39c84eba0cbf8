#pragma once

#include <cstddef>
#include <optional>

// The JSON a skin file may hold, checked before JUCE's parser sees it.
// JUCE 7's parser recurses once per level without limit, adds integer digits
// up in 64 bits and exponent digits in an int without overflow checks, takes
// any character after a "-" as a digit, reads text that is not UTF-8 past
// its end, and looks up every new member of an object among all before it
// (100 000 members in 1 MiB take seconds). Text outside this subset is
// refused; inside it, JUCE's parser and this check read the same tokens, so
// the limits hold.
//
// The subset is JSON as JUCE reads it: objects and arrays (a trailing comma
// allowed), strings in double quotes, or single quotes as values, with any
// escape JUCE takes, numbers with at most 18 significant integer digits and
// 9 significant exponent digits, true, false, null; whitespace is ASCII;
// strings are well-formed UTF-8 without NUL.
namespace PlainJson
{
    // The length of the object or array that `text` (size bytes, no
    // terminator needed) starts with, leading whitespace included: JUCE
    // ignores what follows it. Nothing when that value is outside the
    // subset, nests deeper than maxDepth or has an object of more than
    // maxMembers members.
    std::optional<std::size_t> valueLength (const char* text, std::size_t size, int maxDepth, int maxMembers);
}
