#pragma once

#include <cstdint>
#include <string_view>

// The CLAP id of a parameter is a hash of its ID string, never its index.
// The ID strings are the keys of every stored sound and never change, while
// the creation order may grow or move in a later version; hosts keep CLAP ids
// in projects and automation, so the id must follow the string. FNV-1a over
// the UTF-8 bytes, top bit cleared (some hosts keep ids in signed integers;
// it also keeps clear of the invalid id 0xffffffff). Fixed here, not taken
// from a library whose hash might change.
namespace vorlinclap
{
constexpr std::uint32_t paramIdFor (std::string_view idString) noexcept
{
    std::uint32_t h = 2166136261u;
    for (const char c : idString)
    {
        h ^= static_cast<std::uint8_t> (c);
        h *= 16777619u;
    }
    return h & 0x7fffffffu;
}
} // namespace vorlinclap
