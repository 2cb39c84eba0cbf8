#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
enum class Kind { Float, Int, Choice, Bool };

struct Expected
{
    std::string id, name;
    Kind kind;
    float min, max, def;
    float interval = 0.0f, skew = 1.0f;
    int versionHint = 0;
    std::vector<std::string> choices {};
};

// The whole set, written out from the table of the parameter layout rather
// than from the code that builds it.
std::vector<Expected> expectedParameters()
{
    std::vector<Expected> p;
    auto f = [&] (std::string id, std::string name, float mn, float mx, float def, float interval = 0.0f, float skew = 1.0f, int hint = 0)
    { p.push_back ({ id, name, Kind::Float, mn, mx, def, interval, skew, hint }); };
    auto c = [&] (std::string id, std::string name, std::vector<std::string> choices, int def)
    { p.push_back ({ id, name, Kind::Choice, 0.0f, (float) choices.size() - 1, (float) def, 1.0f, 1.0f, 0, choices }); };
    auto i = [&] (std::string id, std::string name, int mn, int mx, int def)
    { p.push_back ({ id, name, Kind::Int, (float) mn, (float) mx, (float) def, 1.0f }); };
    auto b = [&] (std::string id, std::string name, bool def)
    { p.push_back ({ id, name, Kind::Bool, 0.0f, 1.0f, def ? 1.0f : 0.0f, 1.0f }); };
    auto s = [] (int n) { return std::to_string (n); };

    f ("vibratoSpeed", "Vibrato Rate", 0.1f, 20.0f, 5.0f);
    f ("vibratoAttack", "Vibrato Attack", 0.0f, 10.0f, 0.0f, 0.001f, 0.333f, 1);
    c ("modRouteMode", "Mod Route Mode", { "RING 1 > 2 > 3", "RING 1 + 2 > 3", "FM 1 > 2 > 3", "FM 1 + 2 > 3" }, 0);
    f ("modRouteAmountA", "Mod Route A", 0.0f, 1.0f, 0.0f);
    f ("modRouteAmountB", "Mod Route B", 0.0f, 1.0f, 0.0f);
    f ("peakAttack", "Peak Exciter Attack", 0.0f, 0.5f, 0.0f);
    f ("peakDecay", "Peak Exciter Decay", 0.001f, 0.5f, 0.01f);
    f ("peakShape", "Peak Exciter Shape", 0.0f, 1.0f, 0.5f);
    f ("noiseCutoff", "Noise Filter Cutoff", 100.0f, 12000.0f, 5000.0f, 0.1f, 0.3f, 1);
    f ("noiseRes", "Noise Filter Resonance", 0.0f, 1.0f, 0.0f);

    for (int n = 1; n <= 2; ++n)
    {
        const auto id = "sharedFilter" + s (n) + "_", name = "Output Filter " + s (n);
        f (id + "cutoff", name + " Cutoff", 20.0f, 18000.0f, 4000.0f, 0.01f, 0.3f);
        f (id + "resonance", name + " Resonance", 1.0f, 20.0f, 1.0f);
        f (id + "pan", name + " Pan", -1.0f, 1.0f, 0.0f);
        c (id + "type", name + " Type", { "Low Pass", "Band Pass", "High Pass", "Notch", "Peak" }, 0);
    }
    c ("sharedFilterTopology", "Output Filter Topology", { "Parallel", "Series" }, 0);

    const float times[] = { 0.01f, 0.12f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.3f };
    const float levels[] = { 1.0f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.0f };
    for (int e = 0; e < 4; ++e)
        for (int k = 1; k <= 8; ++k)
        {
            const auto id = "env" + s (e) + "_stage" + s (k);
            const auto name = (e == 0 ? std::string ("Volume Envelope") : "Envelope " + s (e)) + " Stage " + s (k);
            f (id + "Time", name + " Time", 0.0005f, 10.0f, times[k - 1]);
            f (id + "Level", name + " Level", 0.0f, 1.0f, levels[k - 1]);
            f (id + "Curve", name + " Curve", -1.0f, 1.0f, 0.0f);
        }

    for (int l = 1; l <= 4; ++l)
    {
        const auto id = "lfo" + s (l) + "_", name = "LFO " + s (l);
        c (id + "waveform", name + " Waveform", { "Sine", "Triangle", "Square" }, 0);
        f (id + "rate", name + " Rate", 0.01f, 30.0f, 1.0f);
        b (id + "sync", name + " Sync", false);
        c (id + "division", name + " Division", { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "2/1", "4/1" }, 2);
        f (id + "shape", name + " Shape", -1.0f, 1.0f, 0.0f);
        b (id + "global", name + " Free Running", false);
    }

    const std::vector<std::string> sources { "Vol Env", "Env 1", "Env 2", "Env 3", "LFO 1", "LFO 2",
                                             "LFO 3", "LFO 4", "Velocity", "Pitch Bend", "Mod Wheel",
                                             "Aftertouch", "Key", "Timbre" };
    const std::vector<std::string> destinations { "Bank 1 Pitch", "Bank 2 Pitch", "Bank 3 Pitch", "Bank 1 Volume",
                                                  "Bank 2 Volume", "Bank 3 Volume", "Mod A", "Mod B",
                                                  "Filter 1 Cutoff", "Filter 2 Cutoff", "Noise Vol",
                                                  "Bank 1 Fine Tune", "Bank 2 Fine Tune", "Bank 3 Fine Tune",
                                                  "Bank 1 Vibrato Depth", "Bank 2 Vibrato Depth", "Bank 3 Vibrato Depth" };
    for (int m = 1; m <= 8; ++m)
    {
        const auto id = "mod" + s (m) + "_", name = "Mod Matrix " + s (m);
        b (id + "enabled", name + " Enabled", false);
        c (id + "source", name + " Source", sources, 0);
        c (id + "destination", name + " Destination", destinations, 0);
        f (id + "amount", name + " Amount", -1.0f, 1.0f, 0.0f);
    }

    f ("masterVol", "Master Level", -60.0f, 12.0f, 0.0f);
    b ("limiterEnabled", "Safety Limiter", true);
    f ("delayTime", "Delay Time", 1.0f, 1200.0f, 250.0f);
    f ("delayFeedback", "Delay Feedback", 0.0f, 0.95f, 0.35f);
    f ("delayMix", "Delay Mix", 0.0f, 1.0f, 0.25f);
    f ("delaySpread", "Delay Spread", 0.0f, 1.0f, 0.25f);

    for (int bank = 1; bank <= 3; ++bank)
    {
        const auto id = "b" + s (bank) + "_", name = "Bank " + s (bank);
        i (id + "octave", name + " Octave", -4, 4, 0);
        i (id + "semi", name + " Semitone", -11, 11, 0);
        f (id + "fine", name + " Fine Tune", -100.0f, 100.0f, 0.0f);
        f (id + "peakNoise", name + " Exciter Blend", 0.0f, 1.0f, 0.5f);
        f (id + "dist", name + " Distortion", 0.0f, 1.0f, 0.0f);
        f (id + "pan", name + " Pan", -1.0f, 1.0f, 0.0f);
        f (id + "vol", name + " Output Level", 0.0f, 1.0f, 0.8f);
        f (id + "sharedFilter", name + " Filter Route", -1.0f, 1.0f, 0.0f);
        f (id + "velVol", name + " Velocity to Level", -1.0f, 1.0f, 0.0f);
        f (id + "vibrato", name + " Vibrato Depth", -1.0f, 1.0f, 0.0f);
        for (int r = 1; r <= 4; ++r)
        {
            const auto rid = id + "f" + s (r) + "_", rname = name + " Resonator " + s (r);
            i (rid + "overtone", rname + " Overtone", 0, 10, r - 1);
            f (rid + "fine", rname + " Fine Tune", -100.0f, 100.0f, 0.0f);
            f (rid + "res", rname + " Resonance", 0.0f, 1.0f, 0.9283178f);
            f (rid + "gain", rname + " Level", -72.0f, 0.0f, 0.0f);
        }
    }

    // Appended after the first release's 255.
    i ("pitchBendRange", "Pitch Bend Range", 0, 48, 2);
    b ("mpeEnabled", "MPE", false);
    return p;
}

Kind kindOf (juce::AudioProcessorParameter* p)
{
    if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr) return Kind::Float;
    if (dynamic_cast<juce::AudioParameterInt*> (p) != nullptr) return Kind::Int;
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) return Kind::Choice;
    return Kind::Bool;
}

class ParametersTest : public ::testing::Test
{
protected:
    VorlinV2AudioProcessor processor;
};
} // namespace

TEST_F (ParametersTest, LayoutMatchesTheTableInCreationOrder)
{
    const auto expected = expectedParameters();
    const auto& params = processor.getParameters();
    ASSERT_EQ (expected.size(), 257u);
    ASSERT_EQ (params.size(), 257);

    for (int n = 0; n < params.size(); ++n)
    {
        const auto& e = expected[(size_t) n];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[n]);
        SCOPED_TRACE ("position " + std::to_string (n + 1) + " " + e.id);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID().toStdString(), e.id);
        EXPECT_EQ (p->getName (100).toStdString(), e.name);
        EXPECT_EQ (p->getLabel(), juce::String());
        EXPECT_EQ (kindOf (p), e.kind);
        EXPECT_EQ (p->getVersionHint(), e.versionHint);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, e.min);
        EXPECT_FLOAT_EQ (range.end, e.max);
        EXPECT_FLOAT_EQ (range.interval, e.interval);
        EXPECT_FLOAT_EQ (range.skew, e.skew);

        // The default as the host and the audio thread see it: tight enough
        // to catch a default moved by a step of 0.01.
        const float def = p->convertFrom0to1 (p->getDefaultValue());
        EXPECT_NEAR (def, e.def, std::abs (e.def) * 1.0e-6f + 1.0e-7f);
        EXPECT_NEAR (processor.apvts.getRawParameterValue (e.id)->load(), e.def, std::abs (e.def) * 1.0e-6f + 1.0e-7f);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            ASSERT_EQ ((size_t) choice->choices.size(), e.choices.size());
            for (size_t k = 0; k < e.choices.size(); ++k)
                EXPECT_EQ (choice->choices[(int) k].toStdString(), e.choices[k]);
        }
    }
}

TEST_F (ParametersTest, IdsAreUniqueAndIndicesAddressThem)
{
    std::set<juce::String> ids;
    for (auto* p : processor.getParameters())
        EXPECT_TRUE (ids.insert (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()).second);

    auto idAt = [&] (int index) { return dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->getParameterID(); };
    using namespace Params;
    EXPECT_EQ (idAt (Index::outputFilter (1, 3)), outputFilterId (2, "type"));
    EXPECT_EQ (idAt (Index::envelope (3, 7, 2)), envelopeId (3, 8, "Curve"));
    EXPECT_EQ (idAt (Index::lfo (1, 3)), lfoId (2, "division"));
    EXPECT_EQ (idAt (Index::modSlot (4, 1)), modSlotId (5, "source"));
    EXPECT_EQ (idAt (Index::bank (1, 7)), bankId (2, "sharedFilter"));
    EXPECT_EQ (idAt (Index::resonator (1, 2, 3)), resonatorId (2, 3, "gain"));
    EXPECT_EQ (idAt (Index::delaySpread), juce::String ("delaySpread"));
    EXPECT_EQ (idAt (254), juce::String ("b3_f4_gain"));
    EXPECT_EQ (idAt (Index::pitchBendRange), juce::String ("pitchBendRange"));
    EXPECT_EQ (idAt (Index::mpeEnabled), juce::String ("mpeEnabled"));
    EXPECT_EQ (Index::pitchBendRange, numFirstReleaseParameters);
}

TEST_F (ParametersTest, CutoffValueTextBothWays)
{
    auto* cutoff = processor.apvts.getParameter ("sharedFilter1_cutoff");
    struct { float value; const char* text; } toText[] = {
        { 440.0f, "440.0 Hz" }, { 999.94f, "999.9 Hz" }, { 1000.0f, "1.00 kHz" },
        { 4000.0f, "4.00 kHz" }, { 18000.0f, "18.00 kHz" }, { 20.0f, "20.0 Hz" },
    };
    for (const auto& c : toText)
        EXPECT_EQ (cutoff->getText (cutoff->convertTo0to1 (c.value), 3), juce::String (c.text)) << c.value;

    struct { const char* text; float value; } fromText[] = {
        { "2.5 kHz", 2500.0f }, { "440 Hz", 440.0f }, { "1.2k", 1.2f }, { "3kHz", 3000.0f },
        { "3KHZ", 3000.0f }, { "no digits", 0.0f }, { "  12.25  ", 12.25f },
    };
    for (const auto& c : fromText)
        EXPECT_FLOAT_EQ (Params::cutoffFromText (c.text), c.value) << c.text;

    // The host's text entry goes through the same rule, then the range.
    EXPECT_FLOAT_EQ (cutoff->convertFrom0to1 (cutoff->getValueForText ("2.5 kHz")), 2500.0f);
    EXPECT_FLOAT_EQ (cutoff->convertFrom0to1 (cutoff->getValueForText ("none")), 20.0f);
}

TEST_F (ParametersTest, StoredChoiceIndexKeepsItsMeaning)
{
    auto* division = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("lfo1_division"));
    division->setValueNotifyingHost (division->convertTo0to1 (6.0f));
    EXPECT_EQ (division->getCurrentChoiceName(), juce::String ("2/1"));
    EXPECT_EQ (division->getIndex(), 6);
}

// Groups order the hosts' lists; the flat creation order is untouched (the
// layout test above walks it).
TEST_F (ParametersTest, GroupsFileEveryParameter)
{
    struct Case
    {
        const char* id;
        std::vector<std::string> path;
    };
    const Case cases[] = {
        { "vibratoSpeed", { "Vibrato" } },
        { "modRouteAmountB", { "Routes" } },
        { "peakDecay", { "Peak Exciter" } },
        { "noiseRes", { "Noise Exciter" } },
        { "sharedFilter2_type", { "Output Filters", "Filter 2" } },
        { "sharedFilterTopology", { "Output Filters" } },
        { "env0_stage1Time", { "Envelopes", "Volume Envelope" } },
        { "env3_stage8Curve", { "Envelopes", "Envelope 3" } },
        { "lfo3_rate", { "LFOs", "LFO 3" } },
        { "mod8_amount", { "Mod Matrix", "Slot 8" } },
        { "masterVol", { "Output" } },
        { "limiterEnabled", { "Output" } },
        { "delayMix", { "Delay" } },
        { "b2_vibrato", { "Bank 2" } },
        { "b2_f3_gain", { "Bank 2", "Resonator 3" } },
        { "b3_f4_overtone", { "Bank 3", "Resonator 4" } },
    };
    const auto& tree = processor.getParameterTree();
    for (const auto& c : cases)
    {
        std::vector<std::string> path;
        for (const auto* g : tree.getGroupsForParameter (processor.apvts.getParameter (c.id)))
            path.push_back (g->getName().toStdString());
        EXPECT_EQ (path, c.path) << c.id;
    }

    // Every parameter sits in a group; group IDs key VST3 units and LV2
    // port groups, so they are unique.
    for (auto* p : processor.getParameters())
        EXPECT_FALSE (tree.getGroupsForParameter (p).isEmpty()) << p->getName (64);
    std::set<juce::String> groupIds;
    for (const auto* g : tree.getSubgroups (true))
        EXPECT_TRUE (groupIds.insert (g->getID()).second) << g->getID();
}

// Hosts that show eight characters (VST3) get names that tell the
// parameters apart; a wider host gets the full name.
TEST_F (ParametersTest, ShortNamesAreDistinctAndReadable)
{
    std::set<juce::String> seen;
    for (auto* p : processor.getParameters())
    {
        const auto full = p->getName (100);
        const auto brief = p->getName (Params::shortNameLength);
        EXPECT_LE (brief.length(), Params::shortNameLength) << full;
        EXPECT_TRUE (seen.insert (brief).second) << "\"" << brief << "\" twice, again for " << full;
        EXPECT_EQ (p->getName (1024), full);
    }

    struct Case
    {
        const char* id;
        const char* brief;
    };
    for (const auto& c : { Case { "masterVol", "Master" }, Case { "sharedFilter1_cutoff", "F1 Cut" },
                           Case { "sharedFilter2_cutoff", "F2 Cut" }, Case { "env0_stage3Time", "VE S3 Tm" },
                           Case { "env2_stage8Curve", "E2 S8 Cv" }, Case { "mod5_destination", "M5 Dest" },
                           Case { "b3_f4_gain", "B3 R4 Lv" }, Case { "b1_velVol", "B1 VelLv" },
                           Case { "delaySpread", "Dly Sprd" } })
        EXPECT_EQ (processor.apvts.getParameter (c.id)->getName (8), juce::String (c.brief)) << c.id;
}
