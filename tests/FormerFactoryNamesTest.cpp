// Factory presets that moved (merged categories, renamed duplicates) keep
// answering to their former names: a saved state, a host session or a CLAP
// load key written before the move finds the same sound.

#include "engine/PluginProcessor.h"
#include "presets/FormerFactoryNames.h"
#include "presets/PresetManager.h"

#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Every former name the table knows, each with its present name: one per
// renamed preset, and one per preset of each merged category.
std::vector<std::pair<juce::String, juce::String>> formerAndPresent()
{
    std::vector<std::pair<juce::String, juce::String>> pairs;
    int n = 0;
    const auto* presets = FormerFactoryNames::presetEntries (n);
    for (int i = 0; i < n; ++i)
        pairs.emplace_back (juce::String ("Factory/") + presets[i].former, juce::String ("Factory/") + presets[i].current);

    const auto* categories = FormerFactoryNames::categoryEntries (n);
    for (const auto& present : PresetManager::getFactoryPresetNames())
        for (int i = 0; i < n; ++i)
        {
            const auto prefix = juce::String ("Factory/") + categories[i].current + "/";
            if (present.startsWith (prefix))
            {
                const auto former = juce::String ("Factory/") + categories[i].former + "/" + present.substring (prefix.length());
                // Only presets that really were there: their former name
                // leads here (a renamed one's former name is in the first part).
                if (FormerFactoryNames::currentName (former) == present)
                    pairs.emplace_back (former, present);
            }
        }
    return pairs;
}

std::map<juce::String, float> valuesOf (VorlinV2AudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->paramID] = p.apvts.getRawParameterValue (ranged->paramID)->load();
    return values;
}
} // namespace

class FormerFactoryNamesTest : public ::testing::Test
{
protected:
    ScratchHome home { "vorlin-former-names" };
};

TEST_F (FormerFactoryNamesTest, EveryFormerNameLeadsToAPresentPresetAndNoneIsInUse)
{
    const auto present = PresetManager::getFactoryPresetNames();
    const auto pairs = formerAndPresent();
    // The table leads these, among others, to their present places.
    const std::pair<const char*, const char*> known[] = {
        { "Factory/Basses/24 Rubber Bass", "Factory/Bass/24 Rubber Bass" },
        { "Factory/Keys/Marimba", "Factory/Keys & Mallets/Marimba" },
        { "Factory/Pad/Dark", "Factory/Pads & Atmospheres/Dark" },
        { "Factory/Wind/Flute", "Factory/Winds & Glass/Flute" },
        { "Factory/Experimental/08 Resonant Percussion", "Factory/Experimental/08 Ring Tongue Drum" },
        { "Factory/Winds & Glass/05 Airy Wind", "Factory/Winds & Glass/05 Breathing Pipe" },
    };
    for (const auto& [former, now] : known)
        EXPECT_EQ (FormerFactoryNames::currentName (former), juce::String (now));
    for (const auto& [former, now] : pairs)
    {
        EXPECT_TRUE (present.contains (now)) << former << " -> " << now;
        EXPECT_FALSE (present.contains (former)) << former << " is still a name in use";
    }

    // Names in use, user names and unknown factory names stay as they are.
    for (const auto& name : present)
        EXPECT_EQ (FormerFactoryNames::currentName (name), name);
    for (const char* name : { "Basses/Kick", "Default", "Factory/Basses", "Factory/Nowhere/X", "factory/Basses/12 Minimoog Ember" })
        EXPECT_EQ (FormerFactoryNames::currentName (name), juce::String (name));
}

TEST_F (FormerFactoryNamesTest, LoadingAFormerNameLoadsThePresentPresetUnderItsPresentName)
{
    for (const auto& [former, now] : formerAndPresent())
    {
        SCOPED_TRACE (former);
        auto byOld = std::make_unique<VorlinV2AudioProcessor>();
        byOld->getPresetManager().loadPreset (former);
        EXPECT_EQ (byOld->getPresetManager().getCurrentPresetName(), now);

        auto byNew = std::make_unique<VorlinV2AudioProcessor>();
        byNew->getPresetManager().loadPreset (now);
        EXPECT_EQ (valuesOf (*byOld), valuesOf (*byNew));
    }
}

TEST_F (FormerFactoryNamesTest, AStateNamingAFormerPlaceRestoresUnderThePresentName)
{
    // A session saved while "Factory/Basses/24 Rubber Bass" was loaded.
    auto before = std::make_unique<VorlinV2AudioProcessor>();
    before->getPresetManager().loadPreset ("Factory/Bass/24 Rubber Bass");
    juce::MemoryBlock blob;
    before->getStateInformation (blob);
    auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
    ASSERT_TRUE (text.contains ("vorlinCurrentPreset=\"Factory/Bass/24 Rubber Bass\""));
    text = text.replace ("Factory/Bass/24 Rubber Bass", "Factory/Basses/24 Rubber Bass");
    juce::MemoryBlock old;
    juce::MemoryOutputStream out (old, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);

    auto after = std::make_unique<VorlinV2AudioProcessor>();
    after->setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (after->getPresetManager().getCurrentPresetName(), "Factory/Bass/24 Rubber Bass");
    // Still the unedited preset: the next save names it.
    juce::MemoryBlock again;
    after->getStateInformation (again);
    EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (again.getData()) + 8, (int) again.getSize() - 9)
                     .contains ("vorlinCurrentPreset=\"Factory/Bass/24 Rubber Bass\""));
}
