#pragma once

// The gallery: one picture per preset with the spectrograms of C2, C4 and C6
// as heard, and an index page that shows them with the measured figures.

#include "check/Rules.h"

namespace check
{
// Three spectrograms side by side under a header with the preset's name.
juce::Image spectrogramSheet (const PresetFile& preset, const std::array<Take, 3>& notes, const PresetFigures& figures);

juce::String galleryImageName (const PresetFile& preset);

// Writes the picture through a temporary file; false if that failed.
bool writePng (const juce::Image& image, const juce::File& file);

// index.html in `folder`, by category in the order of `results`.
bool writeGalleryIndex (const juce::File& folder, const std::vector<Result>& results, const SetFigures& set);
} // namespace check
