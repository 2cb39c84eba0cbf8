// Host-facing value text: every unit writes a readable text, reads it back
// with and without the unit, and settles (text, value, the same text).

#include "engine/ParameterText.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using Params::Unit;

struct TextCase
{
    Unit unit;
    float value;
    const char* text;     // what the value reads as
    const char* bare;     // the same text without its unit, or null when it has none to drop
};

void PrintTo (const TextCase& c, std::ostream* os) { *os << c.text; }

class UnitText : public ::testing::TestWithParam<TextCase>
{
};

// A tolerance of a quarter of the text's last digit around the value.
double tolerance (Unit unit, float value)
{
    switch (unit)
    {
        case Unit::percent:
        case Unit::signedPercent:  return 0.0005;
        case Unit::decibels:
        case Unit::cents:          return 0.05;
        case Unit::gainAsDecibels: return std::abs (value) * 0.006 + 1e-6;
        case Unit::quality:        return 0.005;
        case Unit::pan:
        case Unit::filterRoute:    return 0.005;
        default:                   return std::abs (value) * 0.005 + 1e-6;
    }
}

TEST_P (UnitText, WritesReadsAndSettles)
{
    const auto& c = GetParam();
    const auto text = Params::valueToText (c.unit, c.value);
    EXPECT_EQ (text, juce::String::fromUTF8 (c.text));

    const auto read = Params::textToValue (c.unit, text);
    ASSERT_TRUE (read.has_value());
    EXPECT_NEAR (*read, c.value, tolerance (c.unit, c.value));
    EXPECT_EQ (Params::valueToText (c.unit, *read), text) << "does not settle";

    if (c.bare != nullptr)
    {
        const auto bare = Params::textToValue (c.unit, juce::String::fromUTF8 (c.bare));
        ASSERT_TRUE (bare.has_value()) << c.bare;
        EXPECT_EQ (Params::valueToText (c.unit, *bare), text) << "without the unit: " << c.bare;
    }
}

INSTANTIATE_TEST_SUITE_P (
    EveryUnit, UnitText,
    ::testing::Values (
        TextCase { Unit::hertz, 5.0f, "5.00 Hz", "5.00" },
        TextCase { Unit::hertz, 0.015f, "0.015 Hz", "0.015" },
        TextCase { Unit::hertz, 12.5f, "12.5 Hz", "12.5" },
        TextCase { Unit::hertz, 9.996f, "10.0 Hz", "10.0" },   // the rounded value picks the precision
        TextCase { Unit::hertz, 5000.0f, "5000 Hz", "5000" },
        TextCase { Unit::seconds, 0.0005f, "0.50 ms", "0.50" },
        TextCase { Unit::seconds, 0.01f, "10.0 ms", "10.0" },
        TextCase { Unit::seconds, 0.25f, "250 ms", "250" },
        TextCase { Unit::seconds, 10.0f, "10000 ms", "10000" },
        TextCase { Unit::milliseconds, 1.5f, "1.50 ms", "1.50" },
        TextCase { Unit::milliseconds, 250.0f, "250 ms", "250" },
        TextCase { Unit::milliseconds, 1200.0f, "1200 ms", "1200" },
        TextCase { Unit::percent, 0.25f, "25.0 %", "25" },
        TextCase { Unit::percent, 0.9283178f, "92.8 %", "92.8" },
        TextCase { Unit::percent, 0.0f, "0.0 %", "0" },
        TextCase { Unit::signedPercent, 0.25f, "+25.0 %", "25" },
        TextCase { Unit::signedPercent, -0.5f, "-50.0 %", "-50" },
        TextCase { Unit::signedPercent, -0.0004f, "0.0 %", "0" },   // no "-0.0"
        TextCase { Unit::decibels, -12.5f, "-12.5 dB", "-12.5" },
        TextCase { Unit::decibels, 3.0f, "+3.0 dB", "3" },
        TextCase { Unit::decibels, 0.0f, "0.0 dB", "0" },
        TextCase { Unit::gainAsDecibels, 1.0f, "0.0 dB", "0" },
        TextCase { Unit::gainAsDecibels, 0.5f, "-6.0 dB", "-6" },
        TextCase { Unit::gainAsDecibels, 0.8f, "-1.9 dB", "-1.9" },
        TextCase { Unit::gainAsDecibels, 0.0f, "-inf dB", "-inf" },
        TextCase { Unit::cents, 12.5f, "+12.5 cents", "12.5" },
        TextCase { Unit::cents, -100.0f, "-100.0 cents", "-100" },
        TextCase { Unit::quality, 1.0f, "Q 1.00", "1" },
        TextCase { Unit::quality, 20.0f, "Q 20.00", "20" },
        TextCase { Unit::pan, -0.5f, "50 L", "-50" },
        TextCase { Unit::pan, 0.0f, "C", "0" },
        TextCase { Unit::pan, 1.0f, "100 R", "100" },
        TextCase { Unit::filterRoute, -1.0f, "F1 100 / F2 0", "100 / 0" },
        TextCase { Unit::filterRoute, 0.0f, "F1 50 / F2 50", "50 / 50" },
        TextCase { Unit::filterRoute, 0.5f, "F1 25 / F2 75", "25 / 75" },
        TextCase { Unit::octaves, 1.0f, "+1 oct", "1" },
        TextCase { Unit::octaves, -4.0f, "-4 oct", "-4" },
        TextCase { Unit::semitones, -7.0f, "-7 st", "-7" },
        TextCase { Unit::semitones, 0.0f, "0 st", "0" },
        TextCase { Unit::overtone, 0.0f, "\xc3\x97" "1", "1" },
        TextCase { Unit::overtone, 10.0f, "\xc3\x97" "11", "11" },
        TextCase { Unit::cutoff, 440.0f, "440.0 Hz", "440" },
        TextCase { Unit::cutoff, 4000.0f, "4.00 kHz", nullptr }));   // a bare 4.00 is 4 Hz by the cutoff's rule

// What people type besides the written form.
TEST (UnitTextReading, OtherSpellings)
{
    struct Case
    {
        Unit unit;
        const char* text;
        float value;
    };
    const Case cases[] = {
        { Unit::hertz, "2.5 kHz", 2500.0f },       { Unit::hertz, "2.5k", 2500.0f },
        { Unit::seconds, "1.5 s", 1.5f },          { Unit::seconds, "1.5", 0.0015f },      // bare: the shown ms
        { Unit::seconds, "2 sec", 2.0f },          { Unit::milliseconds, "1.2 s", 1200.0f },
        { Unit::decibels, "\xe2\x88\x92" "6 dB", -6.0f },                                  // a typographic minus
        { Unit::pan, "L 30", -0.3f },              { Unit::pan, "30l", -0.3f },
        { Unit::pan, "right 20", 0.2f },           { Unit::pan, "center", 0.0f },
        { Unit::filterRoute, "F2 75 / F1 25", 0.5f }, { Unit::filterRoute, "both", 0.0f },
        { Unit::filterRoute, "F2 100", 1.0f },     { Unit::filterRoute, "-50", -0.5f },
        { Unit::overtone, "x3", 2.0f },            { Unit::percent, "1e1 %", 0.1f },
        { Unit::cutoff, "2.5 kHz", 2500.0f },      { Unit::cutoff, "1.2k", 1.2f },         // a lone k does not scale
        { Unit::cutoff, "no digits", 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto v = Params::textToValue (c.unit, juce::String::fromUTF8 (c.text));
        ASSERT_TRUE (v.has_value()) << c.text;
        EXPECT_NEAR (*v, c.value, 1e-5f) << c.text;
    }

    EXPECT_EQ (Params::textToValue (Unit::decibels, "-inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ (Params::textToValue (Unit::decibels, "+inf dB"), std::numeric_limits<float>::infinity());
}

// Text without a number means nothing (the cutoff's fixed rule reads it as 0).
TEST (UnitTextReading, UnreadableTextIsNothing)
{
    for (const auto unit : { Unit::hertz, Unit::milliseconds, Unit::seconds, Unit::percent, Unit::signedPercent,
                             Unit::decibels, Unit::gainAsDecibels, Unit::cents, Unit::quality, Unit::pan,
                             Unit::filterRoute, Unit::octaves, Unit::semitones, Unit::overtone })
        for (const char* text : { "", "abc", "dB", "  " })
            EXPECT_FALSE (Params::textToValue (unit, text).has_value()) << (int) unit << " '" << text << "'";
    EXPECT_FALSE (Params::textToValue (Unit::pan, "L R 5").has_value());
    EXPECT_FALSE (Params::textToValue (Unit::filterRoute, "F1 0 / F2 0").has_value());
}

//==============================================================================
// The layout's parameters as a host sees their text.

class LayoutText : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }

    juce::String textAt (const char* id, float plain)
    {
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (plain), 64);
    }

    VorlinV2AudioProcessor processor;
};

TEST_F (LayoutText, EachKindShowsItsUnit)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "vibratoSpeed", 5.0f, "5.00 Hz" },         { "vibratoAttack", 0.5f, "500 ms" },
        { "modRouteMode", 2.0f, "FM 1 > 2 > 3" },     { "modRouteAmountA", 0.5f, "50.0 %" },
        { "peakDecay", 0.01f, "10.0 ms" },            { "noiseCutoff", 5000.0f, "5000 Hz" },
        { "sharedFilter1_cutoff", 4000.0f, "4.00 kHz" }, { "sharedFilter1_resonance", 2.5f, "Q 2.50" },
        { "sharedFilter2_pan", -0.25f, "25 L" },      { "env0_stage1Time", 0.01f, "10.0 ms" },
        { "env2_stage4Level", 0.72f, "72.0 %" },      { "env3_stage8Curve", -0.5f, "-50.0 %" },
        { "lfo1_rate", 1.0f, "1.00 Hz" },             { "lfo1_sync", 1.0f, "On" },
        { "lfo4_division", 6.0f, "2/1" },             { "mod5_amount", 0.3f, "+30.0 %" },
        { "masterVol", 0.0f, "0.0 dB" },              { "masterVol", 12.0f, "+12.0 dB" },
        { "delayTime", 250.0f, "250 ms" },            { "delayFeedback", 0.35f, "35.0 %" },
        { "b1_octave", -4.0f, "-4 oct" },             { "b2_semi", 7.0f, "+7 st" },
        { "b3_fine", -12.5f, "-12.5 cents" },         { "b1_vol", 0.8f, "-1.9 dB" },
        { "b1_sharedFilter", 1.0f, "F1 0 / F2 100" }, { "b2_pan", 0.0f, "C" },
        { "b2_f3_overtone", 2.0f, "\xc3\x97" "3" },   { "b1_f1_res", 0.9283178f, "92.8 %" },
        { "b3_f4_gain", -72.0f, "-72.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textAt (c.id, c.value), juce::String::fromUTF8 (c.text)) << c.id;
}

// No continuous parameter shows a bare number, and every text a parameter
// writes reads back to itself, at the ends, the default and the middle.
TEST_F (LayoutText, EveryParameterReadsWhatItWrites)
{
    for (auto* base : processor.getParameters())
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (base);
        SCOPED_TRACE (p.getParameterID().toStdString());
        const auto& r = p.getNormalisableRange();
        for (const float plain : { r.start, r.end, r.convertFrom0to1 (p.getDefaultValue()), 0.5f * (r.start + r.end) })
        {
            const auto text = p.getText (p.convertTo0to1 (plain), 64);
            EXPECT_TRUE (text.containsAnyOf ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%/" "\xc3\x97")) << text;

            const auto read = Params::readValueText (p, text);
            ASSERT_TRUE (read.has_value()) << text;
            EXPECT_EQ (p.getText (p.convertTo0to1 (*read), 64), text);
            EXPECT_EQ (p.getText (p.getValueForText (text), 64), text);
        }
    }
}

// Text the host cannot have meant leaves the value where it is; the cutoff
// keeps its fixed rule (no digits reads 0, so the range's start).
TEST_F (LayoutText, UnreadableTextKeepsTheValue)
{
    for (const char* id : { "masterVol", "b1_octave", "modRouteMode", "lfo1_sync", "b1_vol", "b1_pan" })
    {
        auto& p = param (id);
        p.setValueNotifyingHost (1.0f);
        const float before = p.getValue();
        EXPECT_FLOAT_EQ (p.getValueForText ("abc"), before) << id;
        EXPECT_FALSE (Params::readValueText (p, "abc").has_value()) << id;
    }
    EXPECT_FLOAT_EQ (param ("sharedFilter1_cutoff").getValueForText ("none"), 0.0f);
    EXPECT_FLOAT_EQ (param ("masterVol").getValueForText ("+inf dB"), 1.0f);
    EXPECT_FLOAT_EQ (param ("masterVol").getValueForText ("-inf dB"), 0.0f);
    EXPECT_FLOAT_EQ (param ("b1_octave").getValueForText ("+9 oct"), 1.0f);
    EXPECT_EQ (Params::readValueText (param ("lfo1_waveform"), " triangle "), 1.0f);
    EXPECT_EQ (Params::readValueText (param ("limiterEnabled"), "off"), 0.0f);
}
} // namespace
