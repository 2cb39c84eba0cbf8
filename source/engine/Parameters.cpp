#include "engine/Parameters.h"

#include <cmath>

namespace Params
{
namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using Group = juce::AudioProcessorParameterGroup;

    juce::NormalisableRange<float> range (float start, float end, float interval = 0.0f, float skew = 1.0f)
    {
        // Always an explicit range: JUCE's min/max convenience constructor
        // quantises to 0.01, which would move defaults such as 0.0005.
        return { start, end, interval, skew };
    }

    // Hosts ask for the name at the length they can show; below the full
    // name they get the short one, whose first eight characters tell every
    // parameter apart (a cut full name would not: "Output F").
    juce::String nameForLength (const juce::String& name, const juce::String& shortName, int maximumLength)
    {
        if (maximumLength <= 0 || name.length() <= maximumLength)
            return name;
        return shortName.substring (0, maximumLength);
    }

    template <typename Base>
    float clampedToRange (const Base& p, float plain)
    {
        const auto& r = p.getNormalisableRange();
        return juce::jlimit (r.start, r.end, plain);
    }

    class FloatParameter final : public juce::AudioParameterFloat,
                                 public HostFacing
    {
    public:
        FloatParameter (const juce::String& id, int versionHint, const juce::String& fullName, const char* shortName,
                        juce::NormalisableRange<float> r, float def, Unit textUnit)
            : juce::AudioParameterFloat (juce::ParameterID { id, versionHint }, fullName, r, def,
                                         juce::AudioParameterFloatAttributes()
                                             .withStringFromValueFunction ([textUnit] (float v, int) { return valueToText (textUnit, v); })
                                             .withValueFromStringFunction ([textUnit] (const juce::String& t)
                                                                           { return textToValue (textUnit, t).value_or (0.0f); })),
              unit (textUnit), abbreviation (shortName)
        {
        }

        std::optional<float> readText (const juce::String& text) const override { return textToValue (unit, text); }
        std::optional<Unit> getUnit() const override { return unit; }

        // Unreadable text leaves the value alone (the cutoff's fixed rule reads
        // it as 0, and so lands on the range's start).
        float getValueForText (const juce::String& text) const override
        {
            const auto plain = readText (text);
            return convertTo0to1 (plain ? clampedToRange (*this, *plain) : get());
        }

        juce::String getName (int maximumLength) const override { return nameForLength (name, abbreviation, maximumLength); }

    private:
        const Unit unit;
        const juce::String abbreviation;
    };

    class IntParameter final : public juce::AudioParameterInt,
                               public HostFacing
    {
    public:
        IntParameter (const juce::String& id, const juce::String& fullName, const char* shortName, int min, int max, int def, Unit textUnit)
            : juce::AudioParameterInt (juce::ParameterID { id, 0 }, fullName, min, max, def,
                                       juce::AudioParameterIntAttributes()
                                           .withStringFromValueFunction ([textUnit] (int v, int) { return valueToText (textUnit, (float) v); })
                                           .withValueFromStringFunction ([textUnit] (const juce::String& t)
                                                                         { return (int) textToValue (textUnit, t).value_or (0.0f); })),
              unit (textUnit), abbreviation (shortName)
        {
        }

        std::optional<float> readText (const juce::String& text) const override { return textToValue (unit, text); }
        std::optional<Unit> getUnit() const override { return unit; }

        float getValueForText (const juce::String& text) const override
        {
            const auto plain = readText (text);
            return convertTo0to1 (plain ? clampedToRange (*this, *plain) : (float) get());
        }

        juce::String getName (int maximumLength) const override { return nameForLength (name, abbreviation, maximumLength); }

    private:
        const Unit unit;
        const juce::String abbreviation;
    };

    class ChoiceParameter final : public juce::AudioParameterChoice,
                                  public HostFacing
    {
    public:
        ChoiceParameter (const juce::String& id, const juce::String& fullName, const char* shortName, const juce::StringArray& names, int def)
            : juce::AudioParameterChoice (juce::ParameterID { id, 0 }, fullName, names, def), abbreviation (shortName)
        {
        }

        std::optional<float> readText (const juce::String& text) const override
        {
            const int index = choices.indexOf (text.trim(), true);
            return index >= 0 ? std::optional<float> ((float) index) : std::nullopt;
        }

        std::optional<Unit> getUnit() const override { return std::nullopt; }

        float getValueForText (const juce::String& text) const override
        {
            const auto index = readText (text);
            return convertTo0to1 (index ? *index : (float) getIndex());
        }

        juce::String getName (int maximumLength) const override { return nameForLength (name, abbreviation, maximumLength); }

    private:
        const juce::String abbreviation;
    };

    class BoolParameter final : public juce::AudioParameterBool,
                                public HostFacing
    {
    public:
        BoolParameter (const juce::String& id, const juce::String& fullName, const char* shortName, bool def)
            : juce::AudioParameterBool (juce::ParameterID { id, 0 }, fullName, def), abbreviation (shortName)
        {
        }

        std::optional<float> readText (const juce::String& text) const override
        {
            const auto lower = text.trim().toLowerCase();
            for (const char* on : { "on", "yes", "true", "1" })
                if (lower == on)
                    return 1.0f;
            for (const char* off : { "off", "no", "false", "0" })
                if (lower == off)
                    return 0.0f;
            return std::nullopt;
        }

        std::optional<Unit> getUnit() const override { return std::nullopt; }

        float getValueForText (const juce::String& text) const override
        {
            const auto state = readText (text);
            return state ? *state : (get() ? 1.0f : 0.0f);
        }

        juce::String getName (int maximumLength) const override { return nameForLength (name, abbreviation, maximumLength); }

    private:
        const juce::String abbreviation;
    };

    std::unique_ptr<Group> group (const juce::String& id, const juce::String& name)
    {
        return std::make_unique<Group> (id, name, "|");
    }

    void addFloat (Group& g, const juce::String& id, const juce::String& name, const char* shortName,
                   juce::NormalisableRange<float> r, float def, Unit unit, int versionHint = 0)
    {
        g.addChild (std::make_unique<FloatParameter> (id, versionHint, name, shortName, r, def, unit));
    }

    void addInt (Group& g, const juce::String& id, const juce::String& name, const char* shortName, int min, int max, int def, Unit unit)
    {
        g.addChild (std::make_unique<IntParameter> (id, name, shortName, min, max, def, unit));
    }

    void addChoice (Group& g, const juce::String& id, const juce::String& name, const char* shortName,
                    const juce::StringArray& choices, int def)
    {
        g.addChild (std::make_unique<ChoiceParameter> (id, name, shortName, choices, def));
    }

    void addBool (Group& g, const juce::String& id, const juce::String& name, const char* shortName, bool def)
    {
        g.addChild (std::make_unique<BoolParameter> (id, name, shortName, def));
    }

    constexpr float stageTimeDefaults[numStages] = { 0.01f, 0.12f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.3f };
    constexpr float stageLevelDefaults[numStages] = { 1.0f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.0f };
} // namespace

std::optional<float> readValueText (const juce::AudioProcessorParameter& parameter, const juce::String& text)
{
    if (const auto* p = dynamic_cast<const HostFacing*> (&parameter))
        return p->readText (text);
    return std::nullopt;
}

std::optional<Unit> unitOf (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* p = dynamic_cast<const HostFacing*> (&parameter))
        return p->getUnit();
    return std::nullopt;
}

juce::String outputFilterId (int n, const char* suffix) { return "sharedFilter" + juce::String (n) + "_" + suffix; }
juce::String envelopeId (int e, int k, const char* suffix) { return "env" + juce::String (e) + "_stage" + juce::String (k) + suffix; }
juce::String lfoId (int n, const char* suffix) { return "lfo" + juce::String (n) + "_" + suffix; }
juce::String modSlotId (int n, const char* suffix) { return "mod" + juce::String (n) + "_" + suffix; }
juce::String bankId (int b, const char* suffix) { return "b" + juce::String (b) + "_" + suffix; }
juce::String resonatorId (int b, int r, const char* suffix) { return bankId (b, "f") + juce::String (r) + "_" + suffix; }

const juce::StringArray& modSourceNames()
{
    static const juce::StringArray names { "Vol Env", "Env 1", "Env 2", "Env 3", "LFO 1", "LFO 2",
                                           "LFO 3", "LFO 4", "Velocity", "Pitch Bend", "Mod Wheel",
                                           "Aftertouch", "Key", "Timbre" };
    return names;
}

const juce::StringArray& modDestinationNames()
{
    static const juce::StringArray names { "Bank 1 Pitch", "Bank 2 Pitch", "Bank 3 Pitch",
                                           "Bank 1 Volume", "Bank 2 Volume", "Bank 3 Volume",
                                           "Mod A", "Mod B", "Filter 1 Cutoff", "Filter 2 Cutoff",
                                           "Noise Vol", "Bank 1 Fine Tune", "Bank 2 Fine Tune",
                                           "Bank 3 Fine Tune", "Bank 1 Vibrato Depth",
                                           "Bank 2 Vibrato Depth", "Bank 3 Vibrato Depth" };
    return names;
}

const juce::StringArray& lfoDivisionNames()
{
    // Stored order: "2/1" and "4/1" come last, whatever order a menu shows.
    static const juce::StringArray names { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "2/1", "4/1" };
    return names;
}

juce::String cutoffToText (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 2) + " kHz";
    return juce::String (hz, 1) + " Hz";
}

float cutoffFromText (const juce::String& text)
{
    const auto value = text.retainCharacters ("0123456789.-").getFloatValue();
    return text.containsIgnoreCase ("khz") ? value * 1000.0f : value;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // Groups only order the host's lists (VST3 units, LV2 port groups, CLAP
    // module paths); the creation order, which is the index order hosts
    // see, is the order in which the groups below add their parameters.
    // Long on purpose: one declarative list, read top to bottom in the
    // order hosts number the parameters.
    Layout layout;

    {
        auto g = group ("vibrato", "Vibrato");
        addFloat (*g, "vibratoSpeed", "Vibrato Rate", "Vib Rate", range (0.1f, 20.0f), 5.0f, Unit::hertz);
        addFloat (*g, "vibratoAttack", "Vibrato Attack", "Vib Att", range (0.0f, 10.0f, 0.001f, 0.333f), 0.0f, Unit::seconds, 1);
        layout.add (std::move (g));
    }
    {
        auto g = group ("routes", "Routes");
        addChoice (*g, "modRouteMode", "Mod Route Mode", "Route",
                   { "RING 1 > 2 > 3", "RING 1 + 2 > 3", "FM 1 > 2 > 3", "FM 1 + 2 > 3" }, 0);
        addFloat (*g, "modRouteAmountA", "Mod Route A", "Route A", range (0.0f, 1.0f), 0.0f, Unit::percent);
        addFloat (*g, "modRouteAmountB", "Mod Route B", "Route B", range (0.0f, 1.0f), 0.0f, Unit::percent);
        layout.add (std::move (g));
    }
    {
        auto g = group ("peakExciter", "Peak Exciter");
        addFloat (*g, "peakAttack", "Peak Exciter Attack", "Peak Att", range (0.0f, 0.5f), 0.0f, Unit::seconds);
        addFloat (*g, "peakDecay", "Peak Exciter Decay", "Peak Dec", range (0.001f, 0.5f), 0.01f, Unit::seconds);
        addFloat (*g, "peakShape", "Peak Exciter Shape", "Peak Shp", range (0.0f, 1.0f), 0.5f, Unit::percent);
        layout.add (std::move (g));
    }
    {
        auto g = group ("noiseExciter", "Noise Exciter");
        addFloat (*g, "noiseCutoff", "Noise Filter Cutoff", "NoiseCut", range (100.0f, 12000.0f, 0.1f, 0.3f), 5000.0f, Unit::hertz, 1);
        addFloat (*g, "noiseRes", "Noise Filter Resonance", "NoiseRes", range (0.0f, 1.0f), 0.0f, Unit::percent);
        layout.add (std::move (g));
    }

    {
        auto filters = group ("outputFilters", "Output Filters");
        for (int i = 1; i <= numOutputFilters; ++i)
        {
            const auto n = juce::String (i);
            const auto name = "Output Filter " + n;
            const auto brief = "F" + n + " ";
            auto g = group ("outputFilter" + n, "Filter " + n);
            addFloat (*g, outputFilterId (i, "cutoff"), name + " Cutoff", (brief + "Cut").toRawUTF8(),
                      range (20.0f, 18000.0f, 0.01f, 0.3f), 4000.0f, Unit::cutoff);
            addFloat (*g, outputFilterId (i, "resonance"), name + " Resonance", (brief + "Res").toRawUTF8(), range (1.0f, 20.0f), 1.0f, Unit::quality);
            addFloat (*g, outputFilterId (i, "pan"), name + " Pan", (brief + "Pan").toRawUTF8(), range (-1.0f, 1.0f), 0.0f, Unit::pan);
            addChoice (*g, outputFilterId (i, "type"), name + " Type", (brief + "Type").toRawUTF8(),
                       { "Low Pass", "Band Pass", "High Pass", "Notch", "Peak" }, 0);
            filters->addChild (std::move (g));
        }
        addChoice (*filters, "sharedFilterTopology", "Output Filter Topology", "Flt Topo", { "Parallel", "Series" }, 0);
        layout.add (std::move (filters));
    }

    // Envelope 0 is the volume envelope.
    {
        auto envelopes = group ("envelopes", "Envelopes");
        for (int e = 0; e < numEnvelopes; ++e)
        {
            const juce::String envName = e == 0 ? juce::String ("Volume Envelope") : "Envelope " + juce::String (e);
            auto g = group ("envelope" + juce::String (e), envName);
            for (int k = 1; k <= numStages; ++k)
            {
                const auto name = envName + " Stage " + juce::String (k);
                const auto brief = (e == 0 ? juce::String ("VE") : "E" + juce::String (e)) + " S" + juce::String (k) + " ";
                addFloat (*g, envelopeId (e, k, "Time"), name + " Time", (brief + "Tm").toRawUTF8(),
                          range (0.0005f, 10.0f), stageTimeDefaults[k - 1], Unit::seconds);
                addFloat (*g, envelopeId (e, k, "Level"), name + " Level", (brief + "Lv").toRawUTF8(),
                          range (0.0f, 1.0f), stageLevelDefaults[k - 1], Unit::percent);
                addFloat (*g, envelopeId (e, k, "Curve"), name + " Curve", (brief + "Cv").toRawUTF8(),
                          range (-1.0f, 1.0f), 0.0f, Unit::signedPercent);
            }
            envelopes->addChild (std::move (g));
        }
        layout.add (std::move (envelopes));
    }

    {
        auto lfos = group ("lfos", "LFOs");
        for (int l = 1; l <= numLfos; ++l)
        {
            const auto name = "LFO " + juce::String (l);
            const auto brief = "L" + juce::String (l) + " ";
            auto g = group ("lfo" + juce::String (l), name);
            addChoice (*g, lfoId (l, "waveform"), name + " Waveform", (brief + "Wave").toRawUTF8(), { "Sine", "Triangle", "Square" }, 0);
            addFloat (*g, lfoId (l, "rate"), name + " Rate", (brief + "Rate").toRawUTF8(), range (0.01f, 30.0f), 1.0f, Unit::hertz);
            addBool (*g, lfoId (l, "sync"), name + " Sync", (brief + "Sync").toRawUTF8(), false);
            addChoice (*g, lfoId (l, "division"), name + " Division", (brief + "Div").toRawUTF8(), lfoDivisionNames(), 2);
            addFloat (*g, lfoId (l, "shape"), name + " Shape", (brief + "Shape").toRawUTF8(), range (-1.0f, 1.0f), 0.0f, Unit::signedPercent);
            addBool (*g, lfoId (l, "global"), name + " Free Running", (brief + "Free").toRawUTF8(), false);
            lfos->addChild (std::move (g));
        }
        layout.add (std::move (lfos));
    }

    {
        auto matrix = group ("modMatrix", "Mod Matrix");
        for (int m = 1; m <= numSlots; ++m)
        {
            const auto name = "Mod Matrix " + juce::String (m);
            const auto brief = "M" + juce::String (m) + " ";
            auto g = group ("modSlot" + juce::String (m), "Slot " + juce::String (m));
            addBool (*g, modSlotId (m, "enabled"), name + " Enabled", (brief + "On").toRawUTF8(), false);
            addChoice (*g, modSlotId (m, "source"), name + " Source", (brief + "Src").toRawUTF8(), modSourceNames(), 0);
            addChoice (*g, modSlotId (m, "destination"), name + " Destination", (brief + "Dest").toRawUTF8(), modDestinationNames(), 0);
            addFloat (*g, modSlotId (m, "amount"), name + " Amount", (brief + "Amt").toRawUTF8(), range (-1.0f, 1.0f), 0.0f, Unit::signedPercent);
            matrix->addChild (std::move (g));
        }
        layout.add (std::move (matrix));
    }

    {
        auto g = group ("output", "Output");
        addFloat (*g, "masterVol", "Master Level", "Master", range (-60.0f, 12.0f), 0.0f, Unit::decibels);
        addBool (*g, "limiterEnabled", "Safety Limiter", "Limiter", true);
        layout.add (std::move (g));
    }
    {
        auto g = group ("delay", "Delay");
        addFloat (*g, "delayTime", "Delay Time", "Dly Time", range (1.0f, 1200.0f), 250.0f, Unit::milliseconds);
        addFloat (*g, "delayFeedback", "Delay Feedback", "Dly Fdbk", range (0.0f, 0.95f), 0.35f, Unit::percent);
        addFloat (*g, "delayMix", "Delay Mix", "Dly Mix", range (0.0f, 1.0f), 0.25f, Unit::percent);
        addFloat (*g, "delaySpread", "Delay Spread", "Dly Sprd", range (0.0f, 1.0f), 0.25f, Unit::percent);
        layout.add (std::move (g));
    }

    // Banks, each followed by its four resonators.
    for (int b = 1; b <= numBanks; ++b)
    {
        const auto name = "Bank " + juce::String (b);
        const auto brief = "B" + juce::String (b) + " ";
        auto g = group ("bank" + juce::String (b), name);
        auto add = [&] (const char* suffix, const juce::String& label, const char* shortLabel, float mn, float mx, float def, Unit unit)
        { addFloat (*g, bankId (b, suffix), name + " " + label, (brief + shortLabel).toRawUTF8(), range (mn, mx), def, unit); };

        addInt (*g, bankId (b, "octave"), name + " Octave", (brief + "Oct").toRawUTF8(), -4, 4, 0, Unit::octaves);
        addInt (*g, bankId (b, "semi"), name + " Semitone", (brief + "Semi").toRawUTF8(), -11, 11, 0, Unit::semitones);
        add ("fine", "Fine Tune", "Fine", -100.0f, 100.0f, 0.0f, Unit::cents);
        add ("peakNoise", "Exciter Blend", "Blend", 0.0f, 1.0f, 0.5f, Unit::percent);
        add ("dist", "Distortion", "Dist", 0.0f, 1.0f, 0.0f, Unit::percent);
        add ("pan", "Pan", "Pan", -1.0f, 1.0f, 0.0f, Unit::pan);
        add ("vol", "Output Level", "Level", 0.0f, 1.0f, 0.8f, Unit::gainAsDecibels);
        add ("sharedFilter", "Filter Route", "Route", -1.0f, 1.0f, 0.0f, Unit::filterRoute);
        add ("velVol", "Velocity to Level", "VelLv", -1.0f, 1.0f, 0.0f, Unit::signedPercent);
        add ("vibrato", "Vibrato Depth", "Vib", -1.0f, 1.0f, 0.0f, Unit::signedPercent);

        for (int r = 1; r <= numResonators; ++r)
        {
            const auto resName = name + " Resonator " + juce::String (r);
            const auto resBrief = brief + "R" + juce::String (r) + " ";
            auto rg = group ("bank" + juce::String (b) + "Resonator" + juce::String (r), "Resonator " + juce::String (r));
            addInt (*rg, resonatorId (b, r, "overtone"), resName + " Overtone", (resBrief + "Ov").toRawUTF8(), 0, 10, r - 1, Unit::overtone);
            addFloat (*rg, resonatorId (b, r, "fine"), resName + " Fine Tune", (resBrief + "Fn").toRawUTF8(),
                      range (-100.0f, 100.0f), 0.0f, Unit::cents);
            addFloat (*rg, resonatorId (b, r, "res"), resName + " Resonance", (resBrief + "Rs").toRawUTF8(),
                      range (0.0f, 1.0f), 0.9283178f, Unit::percent);
            addFloat (*rg, resonatorId (b, r, "gain"), resName + " Level", (resBrief + "Lv").toRawUTF8(),
                      range (-72.0f, 0.0f), 0.0f, Unit::decibels);
            g->addChild (std::move (rg));
        }
        layout.add (std::move (g));
    }

    // How the instrument is played; appended, so every earlier index stays.
    {
        auto g = group ("playing", "Playing");
        addInt (*g, "pitchBendRange", "Pitch Bend Range", "Bend Rng", 0, 48, 2, Unit::semitones);
        addBool (*g, "mpeEnabled", "MPE", "MPE", false);
        layout.add (std::move (g));
    }

    return layout;
}
} // namespace Params
