#pragma once

#include <juce_core/juce_core.h>

// What the preset header may save under a name, and why a save failed, in
// words short enough for the Save As dialog. Message thread only.
namespace PresetSaveRules
{
// The name the Save As dialog starts from: the current name, without
// "Factory/" (a "Factory/" name always loads the embedded preset, so a user
// file under it could never be loaded).
juce::String prefill (const juce::String& currentName);

// Empty when the library may save under `name`; otherwise why not. Refused:
// "Factory/..." names, names the library would refuse (leaving the preset
// folder), and names a factory preset holds in any case, since the list
// hides a user file there.
juce::String refusal (const juce::String& name);

// Why a save under an allowed `name` failed, judged after the fact from the
// preset folder: not writable, the disk full, or the write itself.
juce::String writeFailure (const juce::String& name);

// Minimum free space below which a failed write is put down to a full disk.
constexpr juce::int64 fullDiskBytes = 1 << 20;
} // namespace PresetSaveRules
