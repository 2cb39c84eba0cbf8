#pragma once

// What the preset generator asks of the engine instead of knowing it
// itself: the parameter set, the factory file-name rule and how the preset
// loader reads a file. All answers are JSON or plain lines on stdout.

#include "engine/PluginProcessor.h"

namespace check
{
// {"parameters": [{"id", "name", "kind" (float, int, choice, bool), "min",
// "max", "default", "step", "choices"}, ...]} in the engine's order.
juce::String parameterSetJson (const VorlinV2AudioProcessor& engine);

// The resource file name of each "Category/Name" line, one per line.
juce::String factoryFileNames (const juce::StringArray& categoryAndNames);

// {"<file name>": {"<parameter id>": value, ...}, ...}: the values the
// engine reads after the preset library has loaded each file (every
// parameter first at its default); a file that does not load maps to null.
juce::String loadedValuesJson (VorlinV2AudioProcessor& engine, const juce::Array<juce::File>& files);
} // namespace check
