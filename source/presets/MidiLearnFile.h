#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The standalone program's controller bindings between runs: one small XML
// file next to the skin file, replaced as a whole on every change.
namespace MidiLearnFile
{
    // "MidiLearn.xml" in the skin file's folder.
    juce::File file();

    // The bindings element, or an invalid tree when the file is missing or
    // unreadable (then there are none).
    juce::ValueTree load();

    // Writes the element (an invalid tree: no bindings); false when the
    // file could not be replaced.
    bool save (const juce::ValueTree& bindings);
}
