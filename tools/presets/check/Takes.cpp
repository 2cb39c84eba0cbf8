#include "check/Takes.h"

#include "check/Spectrum.h"
#include "presets/PlainXml.h"
#include "presets/PresetManager.h"
#include "presets/UserFile.h"

#include <cmath>

namespace check
{
namespace
{
constexpr int blockSize = 256;
constexpr int velocityByte = 100;
constexpr double chordTailSeconds = 1.0;
constexpr double noteTailSeconds = 2.5;

void setParameter (VorlinV2AudioProcessor& engine, const char* id, float plainValue)
{
    if (auto* p = engine.apvts.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

void resetParameters (VorlinV2AudioProcessor& engine)
{
    for (auto* p : engine.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());
}

// What the file holds, checked against the parameter set.
juce::String describeContents (const juce::ValueTree& state, const juce::AudioProcessorValueTreeState& apvts,
                               const juce::String& generation)
{
    int unknown = 0, withoutValue = 0, outOfRange = 0;
    juce::StringArray seen;
    for (const auto& child : state)
    {
        const auto id = child.getProperty ("id").toString();
        seen.add (id);
        auto* parameter = apvts.getParameter (id);
        if (parameter == nullptr)
        {
            ++unknown;
            continue;
        }
        if (! child.hasProperty ("value"))
        {
            ++withoutValue;
            continue;
        }
        const auto value = (float) (double) child.getProperty ("value");
        const auto& range = parameter->getNormalisableRange();
        // Older files keep the routes in the old 0..3 encoding.
        if (! std::isfinite (value) || value < range.start || value > range.end)
            if (! id.matchesWildcard ("b?_sharedFilter", false) || generation != "older")
                ++outOfRange;
    }
    int missing = 0;
    for (auto* p : apvts.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (! seen.contains (withId->paramID))
                ++missing;

    juce::StringArray notes;
    notes.add ("params=" + juce::String (state.getNumChildren()));
    if (withoutValue > 0)
        notes.add ("novalue=" + juce::String (withoutValue));
    if (unknown > 0)
        notes.add ("retired=" + juce::String (unknown));
    if (missing > 0)
        notes.add ("missing=" + juce::String (missing));
    if (outOfRange > 0)
        notes.add ("OUT-OF-RANGE=" + juce::String (outOfRange));
    return notes.joinIntoString (",");
}

// The engine's own preset-load fade ends every voice within about 20 ms;
// preparing again clears the echo.
void silence (VorlinV2AudioProcessor& engine)
{
    engine.notifyPresetLoaded();
    juce::AudioBuffer<float> scratch (2, blockSize);
    juce::MidiBuffer none;
    for (int i = 0; i < 8; ++i)
        engine.processBlock (scratch, none);
    engine.prepareToPlay (sampleRate, blockSize);
}

Take renderSegment (VorlinV2AudioProcessor& engine, const std::vector<int>& notes, double hold, double maxTail)
{
    silence (engine);

    const int release = (int) std::lround (hold * sampleRate);
    const int maxLength = release + (int) std::lround (maxTail * sampleRate);
    const auto delayMix = engine.apvts.getRawParameterValue ("delayMix")->load();
    const auto delayTime = engine.apvts.getRawParameterValue ("delayTime")->load();
    // Quiet for this long after the release means the tail is over (an echo
    // may still come back after a gap as long as the delay).
    const int quietNeeded = (int) ((0.1 + (delayMix > 0.0f ? delayTime / 1000.0 : 0.0)) * sampleRate);

    Take take;
    take.releaseSample = release;
    take.audio.setSize (2, maxLength + blockSize);
    take.audio.clear();

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0, quietRun = 0;
    while (position < maxLength || (maxTail <= 0.0 && position < release))
    {
        midi.clear();
        for (int note : notes)
        {
            if (position == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocityByte), 0);
            if (release >= position && release < position + blockSize)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), release - position);
        }
        engine.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            take.audio.copyFrom (ch, position, block, ch, 0, blockSize);
        position += blockSize;

        if (position > release)
        {
            const float peak = std::max (block.getMagnitude (0, 0, blockSize), block.getMagnitude (1, 0, blockSize));
            quietRun = peak < 3.2e-5f ? quietRun + blockSize : 0;
            if (quietRun >= quietNeeded)
                break;
        }
    }
    take.audio.setSize (2, std::min (position, take.audio.getNumSamples()), true);
    return take;
}
} // namespace

double noteFrequency (int noteNumber) { return 440.0 * std::pow (2.0, (noteNumber - 69) / 12.0); }

PresetFile loadPresetFile (VorlinV2AudioProcessor& engine, const juce::File& file)
{
    PresetFile preset;
    preset.file = file;
    const auto title = PresetManager::factoryNameOfFile (file.getFileName());
    preset.category = title.upToFirstOccurrenceOf ("/", false, false);
    preset.name = title.fromFirstOccurrenceOf ("/", false, false);
    if (preset.name.isEmpty())
        std::swap (preset.category, preset.name);

    juce::String whyNot;
    const auto bytes = UserFile::read (file, UserFile::maxReadSize, &whyNot);
    if (! bytes)
    {
        preset.problems = "cannot read it: " + whyNot;
        return preset;
    }
    const auto xml = parseXml (bytes->getData(), bytes->getSize());
    if (xml == nullptr)
    {
        preset.problems = "unreadable XML";
        return preset;
    }
    auto& library = engine.getPresetManager();
    auto state = library.stateTreeFromXml (*xml);
    if (! state.isValid())
    {
        preset.problems = "unusable XML";
        return preset;
    }

    const bool routeVersion = state.hasProperty ("vorlinFilterRouteVersion");
    const bool labVersion = state.hasProperty ("vorlinPresetLabVersion");
    preset.generation = labVersion ? "newer" : (routeVersion ? "trans" : "older");
    preset.problems = describeContents (state, engine.apvts, preset.generation);

    resetParameters (engine);
    PresetManager::migrateFilterRoutes (state);
    library.replaceParameterState (state);
    engine.notifyPresetLoaded();
    // Measure what the limiter would have to do, not what it did.
    setParameter (engine, "limiterEnabled", 0.0f);
    preset.loaded = true;
    return preset;
}

Take renderNote (VorlinV2AudioProcessor& engine, int noteNumber, double hold, double maxTail)
{
    return renderSegment (engine, { noteNumber }, hold, maxTail);
}

std::array<Take, 3> renderHeardNotes (VorlinV2AudioProcessor& engine)
{
    std::array<Take, 3> notes;
    for (size_t n = 0; n < noteNumbers.size(); ++n)
        notes[n] = renderNote (engine, noteNumbers[n], holdSeconds, noteTailSeconds);
    return notes;
}

Takes renderTakes (VorlinV2AudioProcessor& engine)
{
    Takes takes;
    takes.notes = renderHeardNotes (engine);
    takes.chord = renderSegment (engine, { 48, 55, 64, 71 }, holdSeconds, chordTailSeconds);

    // Pitch and partials without the echo: a delayed copy pulls the peak of
    // a decaying partial by a few cents.
    const auto mix = engine.apvts.getRawParameterValue ("delayMix")->load();
    setParameter (engine, "delayMix", 0.0f);
    for (size_t n = 0; n < noteNumbers.size(); ++n)
        takes.dry[n] = renderNote (engine, noteNumbers[n], (int) n == c4 ? longHoldSeconds : holdSeconds, 0.0);
    setParameter (engine, "delayMix", mix);
    return takes;
}
} // namespace check
