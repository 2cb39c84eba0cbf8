// MIDI learn: a learnt controller drives its parameter over the whole range,
// at its own sample, without allocating; the controllers that keep their
// own meaning never bind; MPE member channels never bind; bindings travel
// in the saved state (and, for the standalone program, in a file); and a
// host automating the same parameter keeps its values.

#include "AllocationCounter.h"
#include "ScratchHome.h"
#include "engine/PluginProcessor.h"
#include "presets/MidiLearnFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;

int indexOf (const VorlinV2AudioProcessor& processor, const juce::String& id)
{
    const auto& all = processor.getParameters();
    for (int i = 0; i < all.size(); ++i)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]); p != nullptr && p->paramID == id)
            return i;
    return -1;
}

class MidiLearnTest : public ::testing::Test
{
protected:
    MidiLearnTest()
    {
        processor.prepareToPlay (rate, blockSize);
        processor.setNoiseSeed (77);
        midi.ensureSize (4096);
        run(); // the first block fills the snapshot
    }

    void cc (int controller, int value, int sample = 0, int channel = 1)
    {
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), sample);
    }

    void run()
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    float raw (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    // Arms the parameter and teaches it the controller.
    void teach (const char* id, int controller)
    {
        processor.getMidiLearn().learn (indexOf (processor, id));
        cc (controller, 0);
        run();
    }

    VorlinV2AudioProcessor processor;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer { 2, blockSize };
};
} // namespace

TEST_F (MidiLearnTest, LearntControllerDrivesTheParameterOverItsRange)
{
    // A float in dB, a skewed float, an int, a choice and a switch.
    struct Case
    {
        const char* id;
        int controller;
    };
    const Case cases[] = { { "b1_vol", 21 }, { "sharedFilter1_cutoff", 74 }, { "b2_octave", 30 },
                           { "sharedFilter2_type", 7 }, { "limiterEnabled", 119 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& learn = processor.getMidiLearn();
        const int index = indexOf (processor, c.id);
        ASSERT_GE (index, 0);
        auto* parameter = processor.apvts.getParameter (c.id);
        const float before = raw (c.id);

        teach (c.id, c.controller);
        EXPECT_EQ (learn.parameterFor (c.controller), index);
        EXPECT_EQ (learn.controllerFor (index), c.controller);
        EXPECT_EQ (learn.learningParameter(), -1);
        EXPECT_EQ (raw (c.id), before) << "the teaching message only binds";

        const auto& range = parameter->getNormalisableRange();
        for (const int value : { 0, 127, 64, 1 })
        {
            cc (c.controller, value, 100);
            run();
            const float expected = parameter->convertFrom0to1 ((float) value / 127.0f);
            EXPECT_FLOAT_EQ (raw (c.id), expected) << "value " << value;
            EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), expected) << "value " << value;
        }
        cc (c.controller, 0);
        run();
        EXPECT_FLOAT_EQ (raw (c.id), range.start);
        cc (c.controller, 127);
        run();
        EXPECT_FLOAT_EQ (raw (c.id), range.end);
    }

    // A new controller for a bound parameter replaces the old one, and a
    // bound controller taught to another parameter leaves the first.
    auto& learn = processor.getMidiLearn();
    teach ("b1_vol", 22);
    EXPECT_EQ (learn.parameterFor (21), -1);
    teach ("b2_vol", 22);
    EXPECT_EQ (learn.controllerFor (indexOf (processor, "b1_vol")), -1);
    EXPECT_EQ (learn.parameterFor (22), indexOf (processor, "b2_vol"));

    learn.forget (indexOf (processor, "b2_vol"));
    const float held = raw ("b2_vol");
    cc (22, 0);
    run();
    EXPECT_EQ (raw ("b2_vol"), held) << "a forgotten controller moves nothing";
}

// The same notes twice: once with a bound controller at sample 300 of a
// block, once with the block cut there and the parameter set between the
// halves. Bit for bit the same, so the controller acted at its sample.
TEST (MidiLearnTiming, ControllerActsAtItsSample)
{
    enum class Way { unchanged, cutBlock, controller };
    const auto render = [] (Way way)
    {
        auto processor = std::make_unique<VorlinV2AudioProcessor>();
        processor->prepareToPlay (rate, blockSize);
        processor->setNoiseSeed (1234);
        juce::MidiBuffer midi;
        std::vector<float> out;
        const auto block = [&] (int samples)
        {
            juce::AudioBuffer<float> buffer (2, samples);
            processor->processBlock (buffer, midi);
            midi.clear();
            for (int i = 0; i < samples; ++i)
                out.push_back (buffer.getSample (0, i));
        };

        if (way == Way::controller)
            processor->getMidiLearn().learn (indexOf (*processor, "b1_f1_gain"));
        // Teaches in the controller's render, passes unbound in the others.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
        block (blockSize);
        block (blockSize);
        if (way == Way::cutBlock)
        {
            block (300);
            processor->apvts.getParameter ("b1_f1_gain")->setValueNotifyingHost (0.0f);
            block (blockSize - 300);
        }
        else
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 0), 300);
            block (blockSize);
        }
        block (blockSize);
        return out;
    };

    const auto cut = render (Way::cutBlock);
    const auto controlled = render (Way::controller);
    const auto unchanged = render (Way::unchanged);
    ASSERT_EQ (cut.size(), controlled.size());
    EXPECT_EQ (std::memcmp (cut.data(), controlled.data(), cut.size() * sizeof (float)), 0);

    // The change is audible from sample 300 of the third block on, and
    // nowhere before it.
    const size_t at = 2 * blockSize + 300;
    EXPECT_EQ (std::memcmp (unchanged.data(), controlled.data(), at * sizeof (float)), 0);
    int differing = 0;
    for (size_t i = at; i < unchanged.size(); ++i)
        differing += unchanged[i] != controlled[i] ? 1 : 0;
    EXPECT_GT (differing, blockSize);
}

TEST_F (MidiLearnTest, RefusedControllersKeepTheirMeaning)
{
    auto& learn = processor.getMidiLearn();
    const int index = indexOf (processor, "b3_fine");
    for (const int controller : { 1, 64, 66, 120, 121, 122, 123, 124, 125, 126, 127 })
    {
        SCOPED_TRACE (controller);
        EXPECT_FALSE (MidiLearn::isLearnable (controller));
        learn.learn (index);
        cc (controller, 0);
        run();
        EXPECT_EQ (learn.parameterFor (controller), -1);
        EXPECT_EQ (learn.learningParameter(), index) << "still waiting for a learnable one";
    }

    // The mod wheel still is the mod wheel while a learn waits.
    cc (1, 127);
    run();
    EXPECT_FLOAT_EQ (processor.getModWheel(), 1.0f);

    for (const int controller : { 0, 2, 63, 65, 67, 74, 119 })
        EXPECT_TRUE (MidiLearn::isLearnable (controller)) << controller;
    cc (2, 10);
    run();
    EXPECT_EQ (learn.parameterFor (2), index);
}

TEST_F (MidiLearnTest, MpeMemberChannelsNeverBind)
{
    processor.apvts.getParameter ("mpeEnabled")->setValueNotifyingHost (1.0f);
    run();
    ASSERT_TRUE (processor.isMpeActive());

    auto& learn = processor.getMidiLearn();
    const int index = indexOf (processor, "b1_pan");
    learn.learn (index);
    for (int channel = 2; channel <= 16; ++channel)
        cc (40, 5, 0, channel);
    run();
    EXPECT_EQ (learn.parameterFor (40), -1);
    EXPECT_EQ (learn.learningParameter(), index);

    cc (40, 5, 0, 1); // the manager channel
    run();
    EXPECT_EQ (learn.parameterFor (40), index);

    const float before = raw ("b1_pan");
    cc (40, 127, 0, 5);
    run();
    EXPECT_EQ (raw ("b1_pan"), before) << "a member channel's controller is the note's own";
    cc (40, 127, 0, 1);
    run();
    EXPECT_FLOAT_EQ (raw ("b1_pan"), 1.0f);

    // With MPE off every channel is a plain channel again.
    processor.apvts.getParameter ("mpeEnabled")->setValueNotifyingHost (0.0f);
    run();
    cc (40, 0, 0, 5);
    run();
    EXPECT_FLOAT_EQ (raw ("b1_pan"), -1.0f);
}

TEST_F (MidiLearnTest, BindingsTravelInTheSavedState)
{
    teach ("b1_vol", 21);
    teach ("lfo2_rate", 74);
    cc (21, 0);
    run();
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // The tree knows the value the controller set (preset comparison, saves).
    EXPECT_FLOAT_EQ ((float) processor.apvts.copyState().getChildWithProperty ("id", "b1_vol").getProperty ("value"),
                     processor.apvts.getParameter ("b1_vol")->getNormalisableRange().start);

    VorlinV2AudioProcessor restored;
    ASSERT_TRUE (restored.restoreState (saved.getData(), (int) saved.getSize()));
    EXPECT_EQ (restored.getMidiLearn().parameterFor (21), indexOf (restored, "b1_vol"));
    EXPECT_EQ (restored.getMidiLearn().parameterFor (74), indexOf (restored, "lfo2_rate"));
    EXPECT_EQ (restored.getMidiLearn().mappings().size(), 2u);
    EXPECT_FLOAT_EQ (restored.apvts.getRawParameterValue ("b1_vol")->load(), raw ("b1_vol"));
    EXPECT_FALSE (restored.apvts.state.getChildWithName (MidiLearn::stateType).isValid()) << "not a parameter";

    // A state from before bindings existed: parameters load as ever, and a
    // plug-in then has no bindings.
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    xml->deleteAllChildElementsWithTagName (MidiLearn::stateType.toString());
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    ASSERT_TRUE (restored.restoreState (old.getData(), (int) old.getSize()));
    EXPECT_TRUE (restored.getMidiLearn().mappings().empty());
    EXPECT_FLOAT_EQ (restored.apvts.getRawParameterValue ("b1_vol")->load(), raw ("b1_vol"));

    // Unknown parameters and refused controllers in a state are skipped.
    auto element = xml->createNewChildElement (MidiLearn::stateType.toString());
    const std::pair<const char*, const char*> entries[] = { { "64", "b1_vol" }, { "12", "noSuchParameter" }, { "13", "b2_fine" } };
    for (const auto& [controller, id] : entries)
    {
        auto* map = element->createNewChildElement ("MAP");
        map->setAttribute ("cc", controller);
        map->setAttribute ("param", id);
    }
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    ASSERT_TRUE (restored.restoreState (old.getData(), (int) old.getSize()));
    ASSERT_EQ (restored.getMidiLearn().mappings().size(), 1u);
    EXPECT_EQ (restored.getMidiLearn().parameterFor (13), indexOf (restored, "b2_fine"));
}

TEST (MidiLearnStandalone, BindingsOutliveTheProgram)
{
    ScratchHome home ("vorlin-learn");
    const char* oldConfig = std::getenv ("XDG_CONFIG_HOME");
    const std::string keep = oldConfig != nullptr ? oldConfig : "";
    unsetenv ("XDG_CONFIG_HOME");

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    {
        VorlinV2AudioProcessor first;
        first.prepareToPlay (rate, blockSize);
        first.getMidiLearn().learn (indexOf (first, "delayMix"));
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (3, 91, 0), 0);
        juce::AudioBuffer<float> buffer (2, blockSize);
        first.processBlock (buffer, midi);
        first.serviceMidiLearn (0.0);
        EXPECT_TRUE (MidiLearnFile::file().existsAsFile());
        EXPECT_TRUE (MidiLearnFile::file().isAChildOf (home.home));
    }
    {
        VorlinV2AudioProcessor second;
        EXPECT_EQ (second.getMidiLearn().parameterFor (91), indexOf (second, "delayMix"));

        second.getMidiLearn().forgetAll();
        second.serviceMidiLearn (0.0);
    }
    {
        VorlinV2AudioProcessor third;
        EXPECT_TRUE (third.getMidiLearn().mappings().empty()) << "forgetting is saved too";
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    if (oldConfig != nullptr)
        setenv ("XDG_CONFIG_HOME", keep.c_str(), 1);
}

// The host automates the parameter the user teaches a controller: the learn
// takes the controller, never the host's values; once the controller rests
// the host's next value holds, and what listeners and the host hear is the
// parameter's value of the moment, not a stale one.
TEST_F (MidiLearnTest, LearnWhileTheHostAutomatesTheSameParameter)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (index == watched)
                values.push_back (value);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == watched; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index == watched; }
        int watched = -1, begins = 0, ends = 0;
        std::vector<float> values;
    } listener;

    const char* id = "sharedFilter1_resonance";
    const int index = indexOf (processor, id);
    listener.watched = index;
    processor.addListener (&listener);
    auto* parameter = processor.apvts.getParameter (id);

    // As a plug-in wrapper applies automation on the audio thread.
    const auto automate = [&] (float normalised)
    {
        static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    };

    auto& learn = processor.getMidiLearn();
    learn.learn (index);
    for (int block = 0; block < 4; ++block)
    {
        automate (0.1f * (float) block);
        run();
        EXPECT_EQ (learn.learningParameter(), index) << "automation teaches nothing";
    }
    cc (16, 100);
    automate (0.4f);
    run();
    EXPECT_EQ (learn.parameterFor (16), index);
    EXPECT_FLOAT_EQ (raw (id), parameter->convertFrom0to1 (0.4f)) << "the host's value stands";

    // The controller moves it; the host writes again before the message
    // thread hears of the controller.
    listener.values.clear();
    cc (16, 127, 10);
    run();
    EXPECT_FLOAT_EQ (parameter->getValue(), 1.0f);
    automate (0.25f);
    processor.serviceMidiLearn (1000.0);
    EXPECT_EQ (listener.begins, 1);
    for (const float v : listener.values)
        EXPECT_FLOAT_EQ (v, 0.25f) << "told a value the host has overwritten";
    EXPECT_FLOAT_EQ (raw (id), parameter->convertFrom0to1 (0.25f));

    // The controller rests: its gesture ends and the host's values hold.
    processor.serviceMidiLearn (1000.0 + MidiLearn::gestureQuietMs);
    EXPECT_EQ (listener.ends, 1);
    EXPECT_FALSE (learn.hasOpenGestures());
    for (int block = 0; block < 5; ++block)
    {
        automate (0.05f * (float) block);
        run();
        processor.serviceMidiLearn (2000.0 + 33.0 * block);
        EXPECT_FLOAT_EQ (raw (id), parameter->convertFrom0to1 (0.05f * (float) block));
    }
    EXPECT_EQ (listener.begins, 1) << "no gesture without the controller";
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_FLOAT_EQ ((float) processor.apvts.copyState().getChildWithProperty ("id", id).getProperty ("value"),
                     parameter->convertFrom0to1 (0.2f));
    processor.removeListener (&listener);
}

TEST_F (MidiLearnTest, BoundControllersAllocateNothing)
{
    teach ("b1_vol", 21);
    teach ("sharedFilter1_cutoff", 74);
    teach ("lfo1_rate", 75);
    teach ("masterVol", 7);
    cc (22, 0); // unbound
    run();
    const int laterLearnt = indexOf (processor, "b2_vol");
    AllocationCounter::Scope scope;
    for (int block = 0; block < 40; ++block)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 30, (juce::uint8) 100), block);
        for (int k = 0; k < 4; ++k)
        {
            cc (21, (block * 7 + k) % 128, 50 + k * 90);
            cc (74, (block * 13 + k) % 128, 60 + k * 90);
            cc (75, (block * 3) % 128, 70 + k * 90);
        }
        cc (7, 100, 400);
        cc (22, block % 128, 450);
        if (block == 10)
        {
            // The block's first controller message teaches.
            processor.getMidiLearn().learn (laterLearnt);
            cc (22, 5, 0);
        }
        run();
    }
    EXPECT_EQ (scope.allocations(), 0u);
    EXPECT_EQ (processor.getMidiLearn().parameterFor (22), laterLearnt) << "a learn in the loop took place";
}
