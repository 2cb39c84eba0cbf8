#include "engine/PluginProcessor.h"

#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr juce::uint32 noLength = 0xffffffffu - 1; // marker: use the text's own length

// Magic, little-endian length, text, zero byte; the length may be forced.
juce::MemoryBlock makeBlob (const juce::String& text, juce::uint32 length = noLength, juce::uint32 magic = 0x21324356)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeInt ((int) (length == noLength ? (juce::uint32) text.getNumBytesAsUTF8() : length));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::String stateText (const char* root, const char* rootAttributes, const char* params)
{
    return juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + root + rootAttributes + ">" + params + "</" + root + ">";
}

class SavedStateTest : public ::testing::Test
{
protected:
    void SetUp() override { processor = std::make_unique<VorlinV2AudioProcessor>(); }

    PresetManager& library() { return processor->getPresetManager(); }
    float value (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float v)
    {
        auto* p = processor->apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        return blob;
    }

    void restore (const juce::MemoryBlock& blob) { processor->setStateInformation (blob.getData(), (int) blob.getSize()); }

    // The preset name a blob carries; "<none>" when the attribute is missing.
    static juce::String storedName (const juce::MemoryBlock& blob)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        if (xml == nullptr || ! xml->hasAttribute ("vorlinCurrentPreset"))
            return "<none>";
        return xml->getStringAttribute ("vorlinCurrentPreset");
    }

    juce::File writeUserPreset (const juce::String& name, const juce::String& text)
    {
        auto file = juce::File (PresetManager::getPresetDirectory().getFullPathName() + "/" + name + ".xml");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    ScratchHome home { "vorlin-state" };
    std::unique_ptr<VorlinV2AudioProcessor> processor;
};
} // namespace

TEST_F (SavedStateTest, BlobIsMagicLengthSingleLineXmlAndZeroByte)
{
    writeUserPreset ("Versioned", "<PARAMETERS vorlinFilterRouteVersion=\"1\"><PARAM id=\"vibratoSpeed\" value=\"6.0\"/></PARAMETERS>");
    library().loadPreset ("Versioned");
    const auto blob = save();
    const auto* bytes = static_cast<const juce::uint8*> (blob.getData());
    ASSERT_GT (blob.getSize(), 9u);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    const juce::uint32 length = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | ((juce::uint32) bytes[7] << 24);
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), length);
    EXPECT_EQ (text.find_first_of (std::string ("\r\n\0", 3)), std::string::npos) << "one line, no zero byte inside";
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS vorlinFilterRouteVersion=\"1\" vorlinCurrentPreset=\"Versioned\">", 0), 0u)
        << text.substr (0, 120);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getNumChildElements(), Params::numParameters);
    for (const auto* param : xml->getChildIterator())
    {
        EXPECT_EQ (param->getTagName(), juce::String ("PARAM"));
        EXPECT_TRUE (param->hasAttribute ("id") && param->hasAttribute ("value"));
    }
    EXPECT_EQ (xml->getChildByAttribute ("id", "vibratoSpeed")->getStringAttribute ("value"), juce::String ("6.0"));
    EXPECT_FALSE (processor->apvts.state.hasProperty ("vorlinCurrentPreset")) << "only the blob carries the name";
}

TEST_F (SavedStateTest, NamesThePresetOnlyWhileTheSoundEqualsIt)
{
    EXPECT_EQ (storedName (save()), juce::String ()) << "no preset: empty name";

    set ("peakShape", 0.25f);
    library().savePreset ("Bass/Kick 01");
    EXPECT_EQ (storedName (save()), juce::String ("Bass/Kick 01"));

    set ("peakShape", 0.75f);
    EXPECT_EQ (storedName (save()), juce::String ());

    // Compared by value, not by a change counter.
    set ("peakShape", 0.25f);
    ASSERT_EQ (value ("peakShape"), 0.25f);
    EXPECT_EQ (storedName (save()), juce::String ("Bass/Kick 01"));

    // A value written by hand as a short decimal equals the float a control
    // writes back when it returns to it.
    writeUserPreset ("Hand", "<PARAMETERS><PARAM id=\"b1_f1_res\" value=\"0.93\"/><PARAM id=\"peakShape\" value=\"0.3\"/></PARAMETERS>");
    library().loadPreset ("Hand");
    EXPECT_EQ (storedName (save()), juce::String ("Hand"));
    set ("b1_f1_res", 0.5f);
    set ("peakShape", 0.6f);
    EXPECT_EQ (storedName (save()), juce::String ());
    set ("b1_f1_res", 0.93f);
    set ("peakShape", 0.3f);
    EXPECT_EQ (storedName (save()), juce::String ("Hand"));

    // "Default" is never stored, even when the sound is unchanged.
    library().setCurrentPresetName ("Default");
    EXPECT_EQ (storedName (save()), juce::String ());
}

TEST_F (SavedStateTest, RoundTripRestoresEveryParameterAndTheName)
{
    set ("vibratoSpeed", 7.25f);
    set ("modRouteMode", 2.0f);
    set ("limiterEnabled", 0.0f);
    set ("b3_f4_gain", -30.0f);
    library().savePreset ("Leads/Mine");
    processor->apvts.state.appendChild (juce::ValueTree ("PARAM", { { "id", "retiredId" }, { "value", 0.5 } }), nullptr);
    EXPECT_EQ (storedName (save()), juce::String ()) << "an extra child makes the state differ from the preset";
    library().setCurrentPresetName ("Leads/Mine");
    const auto namedBlob = save();
    ASSERT_EQ (storedName (namedBlob), juce::String ("Leads/Mine"));

    VorlinV2AudioProcessor other;
    other.setStateInformation (namedBlob.getData(), (int) namedBlob.getSize());
    for (auto* p : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->paramID;
        EXPECT_EQ (other.apvts.getRawParameterValue (id)->load(), processor->apvts.getRawParameterValue (id)->load()) << id;
    }
    EXPECT_EQ (other.getPresetManager().getCurrentPresetName(), juce::String ("Leads/Mine"));
    EXPECT_TRUE (other.getPresetManager().getReferenceState().isValid());
    EXPECT_FALSE (other.apvts.state.hasProperty ("vorlinCurrentPreset"));
    EXPECT_TRUE (other.apvts.state.getChildWithProperty ("id", "retiredId").isValid()) << "unknown IDs are kept and saved again";

    juce::MemoryBlock again;
    other.getStateInformation (again);
    EXPECT_EQ (again, namedBlob);
}

TEST_F (SavedStateTest, RestoredNameAndParameterRules)
{
    set ("vibratoSpeed", 9.0f);
    set ("env0_stage4Curve", 0.5f);
    library().savePreset ("Start");

    // Lower-case root, no name attribute, one PARAM without value, no PARAM
    // for vibratoSpeed.
    restore (makeBlob (stateText ("parameters", "", "<PARAM id=\"peakShape\" value=\"0.2\"/><PARAM id=\"env0_stage4Curve\"/>")));
    EXPECT_FLOAT_EQ (value ("peakShape"), 0.2f);
    EXPECT_FLOAT_EQ (value ("env0_stage4Curve"), 0.0f) << "no value: the default";
    EXPECT_FLOAT_EQ (value ("vibratoSpeed"), 9.0f) << "no element: kept";
    EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Default"));
    EXPECT_FALSE (library().getReferenceState().isValid());
    EXPECT_EQ (processor->apvts.state.getType().toString(), juce::String ("PARAMETERS"));
    EXPECT_EQ (storedName (save()), juce::String ());

    restore (makeBlob (stateText ("PARAMETERS", " vorlinCurrentPreset=\"\"", "<PARAM id=\"peakShape\" value=\"0.4\"/>")));
    EXPECT_FLOAT_EQ (value ("peakShape"), 0.4f);
    EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Default"));

    restore (makeBlob (stateText ("PARAMETERS", " vorlinCurrentPreset=\"Keys/Soft\"", "<PARAM id=\"peakShape\" value=\"0.6\"/>")));
    EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Keys/Soft"));
    EXPECT_FALSE (processor->apvts.state.hasProperty ("vorlinCurrentPreset"));
    EXPECT_EQ (storedName (save()), juce::String ("Keys/Soft"));
}

TEST_F (SavedStateTest, LengthBeyondTheDataIsCut)
{
    const auto text = stateText ("PARAMETERS", " vorlinCurrentPreset=\"Cut\"", "<PARAM id=\"peakShape\" value=\"0.7\"/>");
    const auto textBytes = (juce::uint32) text.getNumBytesAsUTF8();
    for (const juce::uint32 length : { textBytes + 1, textBytes + 1000, 0x80000000u, 0xffffffffu })
    {
        set ("peakShape", 0.5f);
        library().setCurrentPresetName ({});
        restore (makeBlob (text, length));
        EXPECT_FLOAT_EQ (value ("peakShape"), 0.7f) << length;
        EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Cut")) << length;
    }

    // Without the closing zero byte.
    set ("peakShape", 0.5f);
    auto blob = makeBlob (text);
    blob.setSize (blob.getSize() - 1);
    restore (blob);
    EXPECT_FLOAT_EQ (value ("peakShape"), 0.7f);
}

TEST_F (SavedStateTest, UnreadableBlobsChangeNothing)
{
    set ("vibratoSpeed", 9.0f);
    library().savePreset ("Kept");
    set ("peakShape", 0.9f);

    const auto good = stateText ("PARAMETERS", " vorlinCurrentPreset=\"Other\"", "<PARAM id=\"vibratoSpeed\" value=\"3.0\"/>");
    auto shortBlob = makeBlob (good);
    shortBlob.setSize (8);
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", {} },
        { "header only", shortBlob },
        { "wrong magic", makeBlob (good, noLength, 0x21324357) },
        { "magic byte-swapped", makeBlob (good, noLength, 0x56433221) },
        { "zero length", makeBlob (good, 0) },
        { "not XML", makeBlob ("vibratoSpeed=3.0") },
        { "cut-off XML", makeBlob (good.dropLastCharacters (20)) },
        { "length cuts the XML", makeBlob (good, 40) },
        { "other root", makeBlob (stateText ("PRESET", " vorlinCurrentPreset=\"Other\"", "<PARAM id=\"vibratoSpeed\" value=\"3.0\"/>")) },
        { "root with a prefix", makeBlob (stateText ("XPARAMETERS", "", "<PARAM id=\"vibratoSpeed\" value=\"3.0\"/>")) },
    };

    for (const auto& [what, blob] : cases)
    {
        const auto state = processor->apvts.copyState();
        const auto reference = library().getReferenceState().createCopy();
        restore (blob);
        EXPECT_TRUE (processor->apvts.copyState().isEquivalentTo (state)) << what;
        EXPECT_TRUE (library().getReferenceState().isEquivalentTo (reference)) << what;
        EXPECT_EQ (library().getCurrentPresetName(), juce::String ("Kept")) << what;
    }

    const auto state = processor->apvts.copyState();
    processor->setStateInformation (nullptr, 100);
    EXPECT_TRUE (processor->apvts.copyState().isEquivalentTo (state));
}

// JUCE's number reader overflows on exponents of ten digits or more and
// would wrap them (2^32 reads as 0, so "0.5e4294967296" as 0.5): such values
// mean 0 or an infinity, which the parameter clamps to its range.
TEST_F (SavedStateTest, HugeExponentsMeanZeroOrInfinity)
{
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    const Case cases[] {
        { "delayMix", "0.5e4294967296", 1.0f },
        { "delayMix", "0.5e+4294967296", 1.0f },
        { "delayMix", " 0.5E4294967296", 1.0f },
        { "delayMix", "0.5e-4294967296", 0.0f },
        { "delayMix", "0e99999999999", 0.0f },
        { "masterVol", "-5e4294967296", -60.0f },
        { "masterVol", "-5e-4294967296", 0.0f },
        { "masterVol", "0.5e0000000000001", 5.0f }, // leading zeros are no digits
        { "masterVol", "5e999999999", 12.0f },      // nine digits: JUCE's own reader
        { "masterVol", "5x4294967296", 5.0f },      // no exponent at all
    };
    for (const auto& c : cases)
    {
        set (c.id, 0.5f);
        const juce::String param = juce::String ("<PARAM id=\"") + c.id + "\" value=\"" + c.text + "\"/>";
        restore (makeBlob (stateText ("PARAMETERS", "", param.toRawUTF8())));
        EXPECT_FLOAT_EQ (value (c.id), c.expected) << c.text;

        // What is saved reads back as itself.
        const auto saved = save();
        restore (saved);
        EXPECT_EQ (save(), saved) << c.text;
    }
}

TEST_F (SavedStateTest, RestoringKeepsPlayingVoices)
{
    processor->prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    processor->processBlock (buffer, midi);

    set ("peakShape", 0.1f);
    restore (save());
    midi.clear();
    processor->processBlock (buffer, midi);

    bool held = false;
    for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
        held = held || (processor->getVoiceNote (v) == 64 && ! processor->getVoice (v).isFading());
    EXPECT_TRUE (held) << "a host restore is no preset load: no fade";
}

// An edited sound comes back from a restart as an edit of its preset: the
// preset is current again, the sound is the edited one, and it still reads
// as edited (the blob names no preset as such, only where the edit began).
TEST_F (SavedStateTest, AnEditedSoundComesBackAsAnEditOfItsPreset)
{
    library().loadPreset ("Factory/Keys & Mallets/Marimba");
    set ("peakShape", 0.8f);
    const auto blob = save();
    EXPECT_EQ (storedName (blob), juce::String());
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    EXPECT_TRUE (text.contains ("vorlinEditedPreset=\"Factory/Keys &amp; Mallets/Marimba\"")) << text.substring (0, 300);

    auto restarted = std::make_unique<VorlinV2AudioProcessor>();
    restarted->setStateInformation (blob.getData(), (int) blob.getSize());
    auto& presets = restarted->getPresetManager();
    EXPECT_EQ (presets.getCurrentPresetName(), "Factory/Keys & Mallets/Marimba");
    EXPECT_FLOAT_EQ (restarted->apvts.getRawParameterValue ("peakShape")->load(), 0.8f);
    EXPECT_FALSE (PresetManager::statesMatch (restarted->apvts.copyState(), presets.getReferenceState()));
    EXPECT_FALSE (restarted->apvts.state.hasProperty ("vorlinEditedPreset"));

    // Saved again, it is the same blob: nothing drifts from restart to restart.
    juce::MemoryBlock again;
    restarted->getStateInformation (again);
    EXPECT_EQ (again, blob);

    // A preset that no longer exists leaves the sound without a preset.
    const auto goneBlob = makeBlob (text.replace ("Factory/Keys &amp; Mallets/Marimba", "Nowhere/Gone"));
    auto third = std::make_unique<VorlinV2AudioProcessor>();
    third->setStateInformation (goneBlob.getData(), (int) goneBlob.getSize());
    EXPECT_EQ (third->getPresetManager().getCurrentPresetName(), "Default");
    EXPECT_FLOAT_EQ (third->apvts.getRawParameterValue ("peakShape")->load(), 0.8f);
}
