// What the editor shows of modulation and of controller bindings: the marks
// the matrix puts on its destinations' controls (where the sum takes each
// value, from the published display values only, redrawn only when they
// move), and the learn items of a control's menu and the bindings list.

#include "PanelFixture.h"

#include "editor/MidiLearnMenu.h"
#include "editor/MidiMappingsButton.h"
#include "editor/ModulationDisplay.h"
#include "editor/ModulationMark.h"

#include <optional>

namespace
{
using Effect = ModulationDisplay::Effect;

struct Item
{
    juce::String text;
    bool enabled, ticked;
    std::function<void()> action;
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator && ! item.isSectionHeader)
            items.push_back ({ item.text, item.isEnabled, item.isTicked, item.action });
    }
    return items;
}
} // namespace

class ModulationDisplayTest : public PanelFixture
{
protected:
    ModulationDisplayTest()
    {
        processor.prepareToPlay (44100.0, 512);
        midi.ensureSize (1024);
    }

    void run (int blocks = 1)
    {
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }

    void route (int slot, int source, int destination, float amount)
    {
        const auto id = [slot] (const char* s) { return "mod" + juce::String (slot) + "_" + s; };
        hostSets (id ("enabled"), 1.0f);
        hostSets (id ("source"), (float) source);
        hostSets (id ("destination"), (float) destination);
        hostSets (id ("amount"), amount);
    }

    static ModulationDisplay::Target targetFor (VorlinV2AudioProcessor& p, const char* id, std::vector<ModulationDisplay::Route> routes)
    {
        ModulationDisplay::Target t;
        t.parameter = p.apvts.getParameter (id);
        t.routes = std::move (routes);
        return t;
    }

    juce::MidiBuffer midi;
};

// Each destination moves its control's value as the voice applies it.
TEST_F (ModulationDisplayTest, MarksSitWhereTheSumTakesTheValue)
{
    const auto norm = [this] (const char* id, float plain) { return processor.apvts.getParameter (id)->convertTo0to1 (plain); };

    const auto tune = targetFor (processor, "b1_fine", { { Mod::bankPitch (0), Effect::addCents1200 }, { Mod::bankFineTune (0), Effect::addCents100 } });
    const auto level = targetFor (processor, "b2_vol", { { Mod::bankVolume (1), Effect::scaleGain } });
    const auto cutoff = targetFor (processor, "sharedFilter2_cutoff", { { Mod::filterCutoff (1), Effect::octaves4 } });
    const auto noise = targetFor (processor, "b3_peakNoise", { { Mod::noiseVolume, Effect::scaleNoise } });
    const auto vibrato = targetFor (processor, "b3_vibrato", { { Mod::bankVibratoDepth (2), Effect::addUnits } });

    using Sums = std::vector<std::pair<Mod::Destination, float>>;
    const struct
    {
        const char* what;
        const ModulationDisplay::Target& target;
        float value;
        Sums routed;
        std::optional<float> expected;
    } cases[] = {
        { "pitch: a twentieth of an octave is 60 cents", tune, 0.0f, { { Mod::bankPitch (0), 0.05f } }, 0.8f },
        { "pitch and fine add", tune, 20.0f, { { Mod::bankFineTune (0), -0.5f }, { Mod::bankPitch (0), 0.05f } }, 0.65f },
        { "tune: past the range end", tune, 90.0f, { { Mod::bankFineTune (0), 1.0f } }, 1.0f },
        { "another bank's pitch is not this one's", tune, 0.0f, { { Mod::bankPitch (1), 0.5f } }, std::nullopt },
        { "level: scaled by 1 + m", level, 0.8f, { { Mod::bankVolume (1), -0.5f } }, 0.4f },
        { "level: not below silence", level, 0.8f, { { Mod::bankVolume (1), -3.0f } }, 0.0f },
        { "cutoff: 4 octaves a unit", cutoff, 1000.0f, { { Mod::filterCutoff (1), 0.25f } }, norm ("sharedFilter2_cutoff", 2000.0f) },
        { "noise level: the blend's noise side scaled", noise, 0.5f, { { Mod::noiseVolume, 1.5f } }, 0.75f },
        { "noise level: at most doubled", noise, 0.4f, { { Mod::noiseVolume, 9.0f } }, 0.8f },
        { "vibrato depth: one unit a unit", vibrato, -0.5f, { { Mod::bankVibratoDepth (2), 0.25f } }, norm ("b3_vibrato", -0.25f) },
        { "nothing routed", level, 0.8f, {}, std::nullopt },
    };
    for (const auto& c : cases)
    {
        std::array<float, Mod::numDestinations> sums {};
        std::uint32_t routed = 0;
        for (const auto& [d, m] : c.routed)
        {
            sums[(size_t) d] = m;
            routed |= 1u << d;
        }
        const auto position = ModulationDisplay::positionFor (c.target, c.value, routed, sums.data());
        ASSERT_EQ (position.has_value(), c.expected.has_value()) << c.what;
        if (c.expected)
            EXPECT_NEAR (*position, *c.expected, 1e-4f) << c.what;
    }
}

// From the published values of the followed voice to the control, and
// nothing redrawn while nothing moves.
TEST_F (ModulationDisplayTest, LiveMarksFollowTheFollowedVoiceAndCostNothingWhenStill)
{
    juce::Slider knob;
    ModulationDisplay display (context);
    display.add (knob, knob, "sharedFilter1_cutoff", { { Mod::filterCutoff (0), Effect::octaves4 } });

    // Nothing plays, nothing is routed: no mark, nothing redrawn.
    run();
    EXPECT_FALSE (display.refresh (context.representativeVoice()));
    EXPECT_FALSE (ModulationMark::get (knob).has_value());

    // A note without a route to the cutoff.
    route (1, Mod::lfo1, Mod::bankPitch (0), 0.3f);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    run (2);
    ASSERT_GE (context.representativeVoice(), 0);
    EXPECT_FALSE (display.refresh (context.representativeVoice()));
    EXPECT_FALSE (ModulationMark::get (knob).has_value());

    // LFO 1 on the cutoff: the mark appears and moves with the LFO.
    hostSets ("lfo1_rate", 5.0f);
    route (2, Mod::lfo1, Mod::filterCutoff (0), 0.5f);
    std::vector<float> marks;
    for (int tick = 0; tick < 8; ++tick)
    {
        run (2);
        const int v = context.representativeVoice();
        ASSERT_GE (v, 0);
        const float m = context.display.voices[(size_t) v].modulation[(size_t) Mod::filterCutoff (0)].load();
        EXPECT_LE (std::abs (m), 0.5f + 1e-6f);
        display.refresh (v);
        const auto mark = ModulationMark::get (knob);
        ASSERT_TRUE (mark.has_value());
        const float cutoff = context.raw ("sharedFilter1_cutoff");
        const auto& range = context.parameter ("sharedFilter1_cutoff")->getNormalisableRange();
        EXPECT_NEAR (*mark, range.convertTo0to1 (juce::jlimit (range.start, range.end, cutoff * std::exp2 (4.0f * m))), 2e-3f);
        marks.push_back (*mark);
    }
    EXPECT_GT (*std::max_element (marks.begin(), marks.end()) - *std::min_element (marks.begin(), marks.end()), 0.05f);

    // No new block: the same values, so nothing to redraw.
    EXPECT_FALSE (display.refresh (context.representativeVoice()));

    // The route switched off: the mark goes once.
    hostSets ("mod2_enabled", 0.0f);
    run (2);
    EXPECT_TRUE (display.refresh (context.representativeVoice()));
    EXPECT_FALSE (ModulationMark::get (knob).has_value());
    EXPECT_FALSE (display.refresh (context.representativeVoice()));
}

TEST_F (ModulationDisplayTest, LearnItemsOfAControlsMenu)
{
    auto& learn = processor.getMidiLearn();
    const int index = context.parameter ("b1_vol")->getParameterIndex();
    const auto menuFor = [this] (const char* id)
    {
        juce::PopupMenu menu;
        addMidiLearnItems (menu, context, id);
        return itemsOf (menu);
    };

    auto items = menuFor ("b1_vol");
    ASSERT_EQ (items.size(), 2u);
    EXPECT_EQ (items[0].text, "Learn MIDI CC");
    EXPECT_EQ (items[1].text, "Forget MIDI CC");
    EXPECT_FALSE (items[0].ticked);
    EXPECT_FALSE (items[1].enabled) << "nothing to forget";

    items[0].action();
    EXPECT_EQ (learn.learningParameter(), index);
    items = menuFor ("b1_vol");
    EXPECT_TRUE (items[0].ticked) << "waiting for a controller";
    EXPECT_TRUE (items[1].enabled);

    // A controller arrives: bound; Forget unbinds.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 3), 0);
    run();
    EXPECT_EQ (learn.parameterFor (21), index);
    items = menuFor ("b1_vol");
    EXPECT_FALSE (items[0].ticked);
    ASSERT_TRUE (items[1].enabled);
    items[1].action();
    EXPECT_EQ (learn.parameterFor (21), -1);

    EXPECT_TRUE (menuFor ("noSuchParameter").empty());
}

TEST_F (ModulationDisplayTest, BindingsListForgetsEach)
{
    auto& learn = processor.getMidiLearn();
    MidiMappingsButton button (context);
    EXPECT_EQ (button.getButtonText(), "MIDI CC");
    auto items = itemsOf (button.buildMenu());
    ASSERT_EQ (items.size(), 1u);
    EXPECT_FALSE (items[0].enabled);

    const std::pair<const char*, int> bindings[] = { { "b1_vol", 21 }, { "sharedFilter2_cutoff", 74 } };
    for (const auto& [id, controller] : bindings)
    {
        learn.learn (context.parameter (id)->getParameterIndex());
        button.refresh();
        EXPECT_EQ (button.getButtonText(), "MIDI CC ...");
        midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, 3), 0);
        run();
    }
    button.refresh();
    EXPECT_EQ (button.getButtonText(), "MIDI CC 2");

    const auto menu = button.buildMenu();
    juce::StringArray texts;
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID > 0)
        {
            texts.add (it.getItem().text);
            ids.push_back (it.getItem().itemID);
        }
    ASSERT_EQ (texts.size(), 3);
    EXPECT_TRUE (texts[0].startsWith ("CC 21")) << texts[0];
    EXPECT_TRUE (texts[0].contains (context.parameter ("b1_vol")->getName (64))) << texts[0];
    EXPECT_TRUE (texts[1].startsWith ("CC 74")) << texts[1];
    EXPECT_EQ (texts[2], "Forget all");

    button.choose (ids[0]);
    EXPECT_EQ (learn.parameterFor (21), -1);
    EXPECT_EQ (learn.parameterFor (74), context.parameter ("sharedFilter2_cutoff")->getParameterIndex());
    EXPECT_EQ (button.getButtonText(), "MIDI CC 1");

    learn.learn (3);
    button.refresh();
    button.choose (MidiMappingsButton::cancelLearnId);
    EXPECT_EQ (learn.learningParameter(), -1);
    button.choose (MidiMappingsButton::forgetAllId);
    EXPECT_TRUE (learn.mappings().empty());
    EXPECT_EQ (button.getButtonText(), "MIDI CC");
}
