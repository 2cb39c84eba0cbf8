#include "engine/Parameters.h"

namespace Params
{
namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    juce::NormalisableRange<float> range (float start, float end, float interval = 0.0f, float skew = 1.0f)
    {
        // Always an explicit range: JUCE's min/max convenience constructor
        // quantises to 0.01, which would move defaults such as 0.0005.
        return { start, end, interval, skew };
    }

    void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
                   juce::NormalisableRange<float> r, float def, int versionHint = 0,
                   juce::AudioParameterFloatAttributes attributes = {})
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, versionHint }, name, r, def, attributes));
    }

    void addInt (Layout& layout, const juce::String& id, const juce::String& name, int min, int max, int def)
    {
        layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 0 }, name, min, max, def));
    }

    void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices, int def)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 0 }, name, choices, def));
    }

    void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool def)
    {
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, def));
    }

    constexpr float stageTimeDefaults[numStages] = { 0.01f, 0.12f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.3f };
    constexpr float stageLevelDefaults[numStages] = { 1.0f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.0f };
} // namespace

juce::String outputFilterId (int n, const char* suffix) { return "sharedFilter" + juce::String (n) + "_" + suffix; }
juce::String envelopeId (int e, int k, const char* suffix) { return "env" + juce::String (e) + "_stage" + juce::String (k) + suffix; }
juce::String lfoId (int n, const char* suffix) { return "lfo" + juce::String (n) + "_" + suffix; }
juce::String modSlotId (int n, const char* suffix) { return "mod" + juce::String (n) + "_" + suffix; }
juce::String bankId (int b, const char* suffix) { return "b" + juce::String (b) + "_" + suffix; }
juce::String resonatorId (int b, int r, const char* suffix) { return bankId (b, "f") + juce::String (r) + "_" + suffix; }

const juce::StringArray& modSourceNames()
{
    static const juce::StringArray names { "Vol Env", "Env 1", "Env 2", "Env 3", "LFO 1", "LFO 2",
                                           "LFO 3", "LFO 4", "Velocity", "Pitch Bend", "Mod Wheel" };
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
    Layout layout;

    // Global voice parameters.
    addFloat (layout, "vibratoSpeed", "Vibrato Rate", range (0.1f, 20.0f), 5.0f);
    addFloat (layout, "vibratoAttack", "Vibrato Attack", range (0.0f, 10.0f, 0.001f, 0.333f), 0.0f, 1);
    addChoice (layout, "modRouteMode", "Mod Route Mode",
               { "RING 1 > 2 > 3", "RING 1 + 2 > 3", "FM 1 > 2 > 3", "FM 1 + 2 > 3" }, 0);
    addFloat (layout, "modRouteAmountA", "Mod Route A", range (0.0f, 1.0f), 0.0f);
    addFloat (layout, "modRouteAmountB", "Mod Route B", range (0.0f, 1.0f), 0.0f);
    addFloat (layout, "peakAttack", "Peak Exciter Attack", range (0.0f, 0.5f), 0.0f);
    addFloat (layout, "peakDecay", "Peak Exciter Decay", range (0.001f, 0.5f), 0.01f);
    addFloat (layout, "peakShape", "Peak Exciter Shape", range (0.0f, 1.0f), 0.5f);
    addFloat (layout, "noiseCutoff", "Noise Filter Cutoff", range (100.0f, 12000.0f, 0.1f, 0.3f), 5000.0f, 1);
    addFloat (layout, "noiseRes", "Noise Filter Resonance", range (0.0f, 1.0f), 0.0f);

    // Output filters.
    const auto cutoffText = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([] (float v, int) { return cutoffToText (v); })
                                .withValueFromStringFunction ([] (const juce::String& t) { return cutoffFromText (t); });
    for (int i = 1; i <= numOutputFilters; ++i)
    {
        const auto name = "Output Filter " + juce::String (i);
        addFloat (layout, outputFilterId (i, "cutoff"), name + " Cutoff", range (20.0f, 18000.0f, 0.01f, 0.3f), 4000.0f, 0, cutoffText);
        addFloat (layout, outputFilterId (i, "resonance"), name + " Resonance", range (1.0f, 20.0f), 1.0f);
        addFloat (layout, outputFilterId (i, "pan"), name + " Pan", range (-1.0f, 1.0f), 0.0f);
        addChoice (layout, outputFilterId (i, "type"), name + " Type",
                   { "Low Pass", "Band Pass", "High Pass", "Notch", "Peak" }, 0);
    }
    addChoice (layout, "sharedFilterTopology", "Output Filter Topology", { "Parallel", "Series" }, 0);

    // Envelopes; envelope 0 is the volume envelope.
    for (int e = 0; e < numEnvelopes; ++e)
    {
        const juce::String envName = e == 0 ? juce::String ("Volume Envelope") : "Envelope " + juce::String (e);
        for (int k = 1; k <= numStages; ++k)
        {
            const auto name = envName + " Stage " + juce::String (k);
            addFloat (layout, envelopeId (e, k, "Time"), name + " Time", range (0.0005f, 10.0f), stageTimeDefaults[k - 1]);
            addFloat (layout, envelopeId (e, k, "Level"), name + " Level", range (0.0f, 1.0f), stageLevelDefaults[k - 1]);
            addFloat (layout, envelopeId (e, k, "Curve"), name + " Curve", range (-1.0f, 1.0f), 0.0f);
        }
    }

    // LFOs.
    for (int l = 1; l <= numLfos; ++l)
    {
        const auto name = "LFO " + juce::String (l);
        addChoice (layout, lfoId (l, "waveform"), name + " Waveform", { "Sine", "Triangle", "Square" }, 0);
        addFloat (layout, lfoId (l, "rate"), name + " Rate", range (0.01f, 30.0f), 1.0f);
        addBool (layout, lfoId (l, "sync"), name + " Sync", false);
        addChoice (layout, lfoId (l, "division"), name + " Division", lfoDivisionNames(), 2);
        addFloat (layout, lfoId (l, "shape"), name + " Shape", range (-1.0f, 1.0f), 0.0f);
        addBool (layout, lfoId (l, "global"), name + " Free Running", false);
    }

    // Modulation matrix.
    for (int m = 1; m <= numSlots; ++m)
    {
        const auto name = "Mod Matrix " + juce::String (m);
        addBool (layout, modSlotId (m, "enabled"), name + " Enabled", false);
        addChoice (layout, modSlotId (m, "source"), name + " Source", modSourceNames(), 0);
        addChoice (layout, modSlotId (m, "destination"), name + " Destination", modDestinationNames(), 0);
        addFloat (layout, modSlotId (m, "amount"), name + " Amount", range (-1.0f, 1.0f), 0.0f);
    }

    // Master and delay.
    addFloat (layout, "masterVol", "Master Level", range (-60.0f, 12.0f), 0.0f);
    addBool (layout, "limiterEnabled", "Safety Limiter", true);
    addFloat (layout, "delayTime", "Delay Time", range (1.0f, 1200.0f), 250.0f);
    addFloat (layout, "delayFeedback", "Delay Feedback", range (0.0f, 0.95f), 0.35f);
    addFloat (layout, "delayMix", "Delay Mix", range (0.0f, 1.0f), 0.25f);
    addFloat (layout, "delaySpread", "Delay Spread", range (0.0f, 1.0f), 0.25f);

    // Banks, each followed by its four resonators.
    for (int b = 1; b <= numBanks; ++b)
    {
        const auto name = "Bank " + juce::String (b);
        addInt (layout, bankId (b, "octave"), name + " Octave", -4, 4, 0);
        addInt (layout, bankId (b, "semi"), name + " Semitone", -11, 11, 0);
        addFloat (layout, bankId (b, "fine"), name + " Fine Tune", range (-100.0f, 100.0f), 0.0f);
        addFloat (layout, bankId (b, "peakNoise"), name + " Exciter Blend", range (0.0f, 1.0f), 0.5f);
        addFloat (layout, bankId (b, "dist"), name + " Distortion", range (0.0f, 1.0f), 0.0f);
        addFloat (layout, bankId (b, "pan"), name + " Pan", range (-1.0f, 1.0f), 0.0f);
        addFloat (layout, bankId (b, "vol"), name + " Output Level", range (0.0f, 1.0f), 0.8f);
        addFloat (layout, bankId (b, "sharedFilter"), name + " Filter Route", range (-1.0f, 1.0f), 0.0f);
        addFloat (layout, bankId (b, "velVol"), name + " Velocity to Level", range (-1.0f, 1.0f), 0.0f);
        addFloat (layout, bankId (b, "vibrato"), name + " Vibrato Depth", range (-1.0f, 1.0f), 0.0f);

        for (int r = 1; r <= numResonators; ++r)
        {
            const auto resName = name + " Resonator " + juce::String (r);
            addInt (layout, resonatorId (b, r, "overtone"), resName + " Overtone", 0, 10, r - 1);
            addFloat (layout, resonatorId (b, r, "fine"), resName + " Fine Tune", range (-100.0f, 100.0f), 0.0f);
            addFloat (layout, resonatorId (b, r, "res"), resName + " Resonance", range (0.0f, 1.0f), 0.9283178f);
            addFloat (layout, resonatorId (b, r, "gain"), resName + " Level", range (-72.0f, 0.0f), 0.0f);
        }
    }

    return layout;
}
} // namespace Params
