#include "check/Character.h"

#include <cmath>
#include <limits>

namespace check
{
namespace
{
bool readRange (const juce::var& v, Range& range)
{
    if (v.isVoid())
        return true;
    const auto* list = v.getArray();
    if (list == nullptr || list->size() != 2)
        return false;
    for (int i = 0; i < 2; ++i)
    {
        const auto& end = list->getReference (i);
        if (end.isVoid())
            continue;
        if (! (end.isDouble() || end.isInt() || end.isInt64()))
            return false;
        (i == 0 ? range.low : range.high) = (double) end;
    }
    return true;
}

juce::String figure (double v, int places)
{
    if (std::isnan (v))
        return "none";
    return std::isinf (v) ? juce::String ("over 8 s") : juce::String (v, places);
}
} // namespace

bool Range::contains (double v) const
{
    if (std::isnan (v))
        return ! isSet();
    return (! low || v >= *low) && (! high || v <= *high);
}

juce::String Range::text (int places) const
{
    if (low && high)
        return juce::String (*low, places) + ".." + juce::String (*high, places);
    if (low)
        return ">= " + juce::String (*low, places);
    if (high)
        return "<= " + juce::String (*high, places);
    return "any";
}

Characters readCharacters (const juce::File& file, juce::String& error)
{
    Characters result;
    juce::var root;
    const auto parsed = juce::JSON::parse (file.loadFileAsString(), root);
    if (parsed.failed() || root.getDynamicObject() == nullptr)
    {
        error = file.getFullPathName() + ": not a JSON object" + (parsed.failed() ? " (" + parsed.getErrorMessage() + ")" : "");
        return {};
    }

    for (const auto& entry : root.getDynamicObject()->getProperties())
    {
        const auto title = entry.name.toString();
        const auto& v = entry.value;
        Character c;
        const auto pitch = v["pitch"].toString();
        if (pitch == "octave below")
            c.pitch = Character::Pitch::octaveBelow;
        else if (pitch == "none")
            c.pitch = Character::Pitch::none;
        else if (pitch.isNotEmpty() && pitch != "note")
        {
            error = title + ": pitch must be \"note\", \"octave below\" or \"none\"";
            return {};
        }
        c.bass = (bool) v["bass"];
        c.mono = (bool) v["mono"];
        if (const auto* ratios = v["partials"].getArray())
            for (const auto& r : *ratios)
                c.partials.push_back ((double) r);

        const bool ok = readRange (v["decay40"], c.decay40) && readRange (v["sustain"], c.sustainDb)
                        && readRange (v["noise"], c.noiseShare) && readRange (v["movement"], c.movement)
                        && readRange (v["width"], c.widthDb);
        if (! ok)
        {
            error = title + ": a range must be [low, high] with numbers or null";
            return {};
        }
        result[title] = c;
    }
    return result;
}

juce::StringArray brokenPromises (const Character& character, const PresetFigures& figures)
{
    juce::StringArray broken;
    const auto check = [&] (const Range& range, double value, const char* what, int places)
    {
        if (range.isSet() && ! range.contains (value))
            broken.add (juce::String (what) + " " + figure (value, places) + " (wanted " + range.text (places) + ")");
    };
    // A sound that never falls 40 dB within the held 8 s decays longer than that.
    check (character.decay40, std::isnan (figures.decay40) ? std::numeric_limits<double>::infinity() : figures.decay40,
           "decay to -40 dB", 2);
    check (character.sustainDb, figures.sustainDb, "sustain", 1);
    check (character.noiseShare, figures.noiseShare, "noise share", 2);
    check (character.movement, figures.movement, "movement over 8 s", 2);
    check (character.widthDb, figures.widthDb(), "stereo width", 1);

    const double c4Hz = noteFrequency (noteNumbers[(size_t) c4]);
    for (double ratio : character.partials)
    {
        bool found = false;
        for (const auto& p : figures.earlyPeaks)
            found = found || (std::abs (p.frequency / (ratio * c4Hz) - 1.0) <= partialToleranceRatio && p.db >= -partialRangeDb);
        if (! found)
            broken.add ("no partial at " + juce::String (ratio, 3) + " x the note");
    }
    return broken;
}
} // namespace check
