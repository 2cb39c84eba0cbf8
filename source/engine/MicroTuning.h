#pragma once

#include "engine/ScalaTuning.h"
#include "engine/TuningExchange.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>

// The instrument's tuning: a Scala scale and keyboard mapping, kept as the
// files' texts (the saved state carries them, not paths that may be gone on
// the next machine) and handed to the audio thread as a table of key
// pitches. Without a scale, twelve-tone equal temperament; without a
// mapping, Scala's default (degree 0 on middle C, A = 440 Hz).
//
// A performance setting like a host's tempo: presets do not carry it, so a
// tuning stays while presets change.
//
// A new tuning reaches new notes; sounding notes keep their pitch. Moving a
// ringing resonator bank to a new pitch mid-note would be a jump, not a
// retune, and a tuning is chosen between phrases.
class MicroTuning
{
public:
    struct Source
    {
        std::string text; // UTF-8; empty: none loaded
        std::string name; // the file's name as the user chose it
    };

    // Message thread. Each returns "" when the tuning changed, else the
    // reason naming the file and line, and the tuning stays as it was. A
    // scale keeps the current mapping and a mapping the current scale.
    std::string setScale (const Source& scale);
    std::string setMapping (const Source& mapping);
    void setStandard();

    // Reads a file (bounded, regular files only) and sets it as above.
    // Text that is not UTF-8 is read as Latin-1, as old Scala files are.
    std::string loadScaleFile (const juce::File&);
    std::string loadMappingFile (const juce::File&);

    bool isStandard() const noexcept { return scale.text.empty() && mapping.text.empty(); }
    const Source& getScale() const noexcept { return scale; }
    const Source& getMapping() const noexcept { return mapping; }
    // "Standard", the scale's file name without extension, and " + " the
    // mapping's when there is one.
    juce::String displayName() const;
    // Counts changes (message thread): a view redraws when it moves.
    int getVersion() const noexcept { return version; }
    // The scale's description line, "" without a scale.
    const std::string& description() const noexcept { return scaleDescription; }

    // The saved-state element: invalid with standard tuning.
    juce::ValueTree toState() const;
    // From a saved state: an invalid tree means standard tuning, and so does
    // one whose texts do not parse (returns false then).
    bool restoreState (const juce::ValueTree&);
    static const juce::Identifier stateType;

    // Audio thread: the newest table, unchanged until the next call.
    const TuningTable& forAudio() noexcept { return exchange.current(); }

    // A file's bytes as text, or the reason it is none ("line 3: a control
    // character"); for the render tool too.
    static bool textOf (const juce::MemoryBlock& bytes, std::string& text, std::string& why);

private:
    std::string apply (const Source& newScale, const Source& newMapping);
    std::string loadFile (const juce::File&, bool isScale);

    Source scale, mapping;
    std::string scaleDescription;
    int version = 0;
    TuningExchange exchange;
};
