#pragma once

#include <juce_core/juce_core.h>

// What the preset header may save under a name, and why a save failed, in
// words short enough for the Save As dialog. Message thread only.
namespace PresetSaveRules
{
// The name the Save As dialog starts from: the current name. For a factory
// preset, its category and name with the first free number after it
// ("Keys & Mallets/Marimba 2"): the factory name itself would be refused,
// and no existing preset is suggested for overwriting.
juce::String prefill (const juce::String& currentName);

// The longest folder or file name, in UTF-8 bytes, a preset may have: the
// file system's 255 less ".xml" and the temporary file written beside it.
constexpr int maxSegmentBytes = 229;

// True when saving under `name` would replace a user preset that exists.
bool wouldOverwrite (const juce::String& name);

// Empty when the library may save under `name`; otherwise why not. Refused:
// "Factory/..." names, names the library would refuse (leaving the preset
// folder), names a factory preset holds in any case, since the list hides
// a user file there, and parts longer than maxSegmentBytes.
juce::String refusal (const juce::String& name);

// Why a save under an allowed `name` failed, judged after the fact from the
// preset folder: not writable, the disk full, or the write itself.
juce::String writeFailure (const juce::String& name);

// Minimum free space below which a failed write is put down to a full disk.
constexpr juce::int64 fullDiskBytes = 1 << 20;
} // namespace PresetSaveRules
