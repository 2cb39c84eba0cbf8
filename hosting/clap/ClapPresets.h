#pragma once

#include "ClapAbi.h"

#include <juce_core/juce_core.h>

#include <optional>

// The preset library as a CLAP host's browser sees it. Factory presets live
// inside the plug-in (location kind "plugin", load key = preset name); user
// presets are the files of the user's preset folder (kind "file"). Both are
// addressed by the names the plug-in's own menus use.
namespace vorlinclap::presets
{
// The preset-discovery factory behind clap_entry.
const clapabi::PresetDiscoveryFactory* discoveryFactory() noexcept;

// The preset name a location stands for; nothing when it names no preset
// the library lists (or a file outside the preset folder).
std::optional<juce::String> presetNameFor (std::uint32_t locationKind, const char* location, const char* loadKey);
} // namespace vorlinclap::presets
