// A new instance (what the plug-in factory makes: a host inserting the
// plug-in, the standalone starting or resetting) opens on the Init preset.
// Everything saved before keeps meaning what it meant over the raw defaults.

#include "engine/InitSound.h"
#include "engine/PluginProcessor.h"

#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
std::unique_ptr<VorlinV2AudioProcessor> newInstance()
{
    return std::unique_ptr<VorlinV2AudioProcessor> (static_cast<VorlinV2AudioProcessor*> (createPluginFilter()));
}

std::map<juce::String, float> valuesOf (VorlinV2AudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->paramID] = p.apvts.getRawParameterValue (ranged->paramID)->load();
    return values;
}

// Peak of one held C4 (velocity 100) over a second, limiter off.
float notePeak (VorlinV2AudioProcessor& p)
{
    auto* limiter = p.apvts.getParameter ("limiterEnabled");
    limiter->setValueNotifyingHost (0.0f);
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int block = 0; block < 188; ++block)
    {
        midi.clear();
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        p.processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 256));
    }
    return juce::Decibels::gainToDecibels (peak);
}

juce::MemoryBlock blobOf (const juce::String& params)
{
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS vorlinCurrentPreset=\"\">" + params + "</PARAMETERS>";
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return blob;
}
} // namespace

class NewInstanceTest : public ::testing::Test
{
protected:
    ScratchHome home { "vorlin-new-instance" };
};

TEST_F (NewInstanceTest, OpensOnInitAtAPresetLevel)
{
    auto fresh = newInstance();
    EXPECT_EQ (fresh->getPresetManager().getCurrentPresetName(), InitSound::presetName);

    // The raw defaults put one note near full scale; the factory set plays
    // its notes 12 to 20 dB under it.
    auto raw = std::make_unique<VorlinV2AudioProcessor>();
    EXPECT_GT (notePeak (*raw), -3.0f);
    const auto initPeak = notePeak (*fresh);
    EXPECT_LT (initPeak, -8.0f);
    EXPECT_GT (initPeak, -24.0f);
}

TEST_F (NewInstanceTest, SavedStateNamesInitUntilTheSoundChanges)
{
    auto fresh = newInstance();
    juce::MemoryBlock blob;
    const auto textOf = [] (const juce::MemoryBlock& b) { return juce::String::fromUTF8 (static_cast<const char*> (b.getData()) + 8, (int) b.getSize() - 9); };
    fresh->getStateInformation (blob);
    EXPECT_TRUE (textOf (blob).contains ("vorlinCurrentPreset=\"Factory/Init\""));

    auto* p = fresh->apvts.getParameter ("masterVol");
    p->setValueNotifyingHost (p->getValue() * 0.5f);
    fresh->getStateInformation (blob);
    EXPECT_TRUE (textOf (blob).contains ("vorlinCurrentPreset=\"\""));
}

// A host restores what it saved into a new instance: the result must be the
// one a raw instance gave, whichever entries the state carries.
TEST_F (NewInstanceTest, RestoredStatesReadAsOverTheRawDefaults)
{
    struct Case
    {
        const char* what;
        juce::String params;
    };
    juce::String complete;
    {
        auto raw = std::make_unique<VorlinV2AudioProcessor>();
        raw->getPresetManager().loadPreset ("Factory/Synthwave/15 OB Brass");
        juce::MemoryBlock blob;
        raw->getStateInformation (blob);
        complete = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9)
                       .fromFirstOccurrenceOf (">", false, false)
                       .fromFirstOccurrenceOf (">", false, false)
                       .upToLastOccurrenceOf ("</PARAMETERS>", false, false);
    }
    const Case cases[] = {
        { "nothing but one value", "<PARAM id=\"b1_vol\" value=\"0.3\"/>" },
        { "entries without values", "<PARAM id=\"masterVol\"/><PARAM id=\"b2_f1_gain\"/>" },
        { "an older state without the limiter", "<PARAM id=\"b1_f2_overtone\" value=\"3\"/><PARAM id=\"env0_stage2Time\" value=\"0.9\"/>" },
        { "a complete state", complete },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto blob = blobOf (c.params);
        auto raw = std::make_unique<VorlinV2AudioProcessor>();
        raw->setStateInformation (blob.getData(), (int) blob.getSize());
        auto fresh = newInstance();
        fresh->setStateInformation (blob.getData(), (int) blob.getSize());

        const auto expected = valuesOf (*raw), got = valuesOf (*fresh);
        for (const auto& [id, value] : expected)
            EXPECT_EQ (got.at (id), value) << id;
        EXPECT_EQ (fresh->getPresetManager().getCurrentPresetName(), "Default");
    }
}

// Older factory files carry no limiter entry and keep the switch as it was:
// opened on Init, every preset must still load exactly as it did.
TEST_F (NewInstanceTest, EveryPresetLoadsAsOverTheRawDefaults)
{
    for (const auto& name : PresetManager::getFactoryPresetNames())
    {
        auto raw = std::make_unique<VorlinV2AudioProcessor>();
        raw->getPresetManager().loadPreset (name);
        auto fresh = newInstance();
        fresh->getPresetManager().loadPreset (name);
        EXPECT_EQ (valuesOf (*raw), valuesOf (*fresh)) << name;
    }
}
