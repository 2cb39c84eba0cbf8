// The audio thread renders notes while the test thread does what the message
// thread does to a running instrument: parameter changes, preset loads and
// saves, host state saves and restores, editor keyboard notes, and the reads
// of every display value the processor publishes. Under ThreadSanitizer
// (tools/sanitize.sh tsan) any unsynchronised access between the two fails;
// in the normal suite the output, the display values and the state round
// trip must stay sane while both threads run.

#include "engine/PluginProcessor.h"

#include "ScratchHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace
{
// Renders blocks with a changing chord, bends and the mod wheel until told to
// stop. Counts blocks, and samples that are not finite or reach full scale.
class AudioThread
{
public:
    AudioThread (VorlinV2AudioProcessor& p, int blockSize) : processor (p), thread ([this, blockSize] { run (blockSize); }) {}
    ~AudioThread() { stop(); }

    void stop()
    {
        stopFlag = true;
        if (thread.joinable())
            thread.join();
    }

    // Blocks until at least one more block has been rendered.
    void waitForNextBlock()
    {
        const auto seen = blocks.load();
        while (blocks.load() == seen)
            std::this_thread::yield();
    }

    std::atomic<int> blocks { 0 };
    std::atomic<int> badSamples { 0 };

private:
    void run (int blockSize)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        std::mt19937 rng (5);
        int chord[4] {};
        for (int b = 0; ! stopFlag.load(); ++b)
        {
            midi.clear();
            if (b % 16 == 0)
                for (auto& note : chord)
                {
                    note = std::uniform_int_distribution<int> (36, 96) (rng);
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
                }
            if (b % 16 == 10)
                for (const auto note : chord)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), blockSize / 2);
            if (b % 3 == 0)
                midi.addEvent (juce::MidiMessage::pitchWheel (1, std::uniform_int_distribution<int> (0, 16383) (rng)), 1);
            if (b % 5 == 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, std::uniform_int_distribution<int> (0, 127) (rng)), 2);

            processor.processBlock (buffer, midi);

            int bad = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    bad += std::isfinite (s) && std::fabs (s) < 1.0f ? 0 : 1;
                }
            badSamples += bad;
            ++blocks;
        }
    }

    VorlinV2AudioProcessor& processor;
    std::atomic<bool> stopFlag { false };
    std::thread thread;
};

bool isUnit (float x) { return std::isfinite (x) && std::fabs (x) < 1.0f; }

// The voices as the display record shows them: every field read once.
std::string checkVoiceDisplay (const DisplayState& d)
{
    std::string problems;
    auto complain = [&problems] (const std::string& what, double value) { problems += " " + what + " " + std::to_string (value); };

    for (int v = 0; v < DisplayState::numVoices; ++v)
    {
        const auto& voice = d.voices[(size_t) v];
        const auto name = "voice " + std::to_string (v);
        // Flags of two blocks may meet here, so they are not held together.
        (void) voice.sounding.load();
        (void) voice.fading.load();

        for (int e = 0; e < DisplayState::numEnvelopes; ++e)
        {
            const auto& env = voice.envelopes[(size_t) e];
            const auto what = name + " envelope " + std::to_string (e);
            if (const int stage = env.stage.load(); stage < 0 || stage >= MultiStageEnvelope::numStages)
                complain (what + " stage", stage);
            (void) env.running.load();
            if (const float position = env.position.load(); ! (std::isfinite (position) && position >= 0.0f))
                complain (what + " position", position);
            // Sixteen increments a step reach the target within rounding.
            if (const float output = env.output.load(); ! (output >= -1.0e-5f && output <= 1.0f + 1.0e-5f))
                complain (what + " output", output);
        }
        for (int k = 0; k < DisplayState::numLfos; ++k)
            if (const float phase = voice.lfoPhase[(size_t) k].load(); ! (phase >= 0.0f && phase < 1.0f))
                complain (name + " lfo phase", phase);
        for (const auto& bank : voice.resonatorMeter)
            for (const auto& meter : bank)
                if (const float m = meter.load(); ! (std::isfinite (m) && m >= 0.0f))
                    complain (name + " meter", m);
    }

    if (const int count = d.soundingVoices.load(); count < 0 || count > DisplayState::numVoices)
        complain ("sounding voices", count);
    for (const auto& flag : d.lfoFreeRunning)
        (void) flag.load();
    if (const int v = d.lastStartedVoice.load(); v < -1 || v >= DisplayState::numVoices)
        complain ("lastStartedVoice", v);
    if (const int v = d.representativeVoice(); v < -1 || v >= DisplayState::numVoices)
        complain ("representative voice", v);
    (void) d.publishedBlocks.load();
    return problems;
}

// Every value an editor reads from the processor, checked for range. Returns
// what was wrong, or an empty string.
std::string checkDisplayValues (const VorlinV2AudioProcessor& p)
{
    std::string problems;
    const auto& out = p.getOutputChain();
    for (const auto* meter : { &out.meterLeft, &out.meterRight })
        if (const float m = meter->load(); ! (isUnit (m) && m >= 0.0f))
            problems += " meter " + std::to_string (m);

    const int write = out.scopeWrite.load();
    if (write < 0 || write >= OutputChain::scopeSize)
        problems += " scopeWrite " + std::to_string (write);
    for (int i = 0; i < OutputChain::scopeSize; ++i)
        if (const float s = out.scopeRing[(size_t) i].load(); ! isUnit (s))
            problems += " scope[" + std::to_string (i) + "] " + std::to_string (s);

    if (const float load = p.getCpuLoad(); ! (std::isfinite (load) && load >= 0.0f))
        problems += " load " + std::to_string (load);

    for (int l = 0; l < Params::numLfos; ++l)
    {
        const auto& clock = p.getGlobalLfo (l);
        const float value = clock.publishedValue.load(), phase = clock.publishedPhase.load();
        if (! (std::isfinite (value) && std::fabs (value) <= 1.0f) || ! (phase >= 0.0f && phase < 1.0f))
            problems += " lfo " + std::to_string (l) + ": " + std::to_string (value) + " at " + std::to_string (phase);
    }

    problems += checkVoiceDisplay (p.getDisplayState());
    return problems;
}
} // namespace

TEST (Concurrency, MessageThreadWorkWhileTheAudioThreadRenders)
{
    ScratchHome home { "vorlin-concurrency" };
    auto engine = std::make_unique<VorlinV2AudioProcessor>();
    auto& processor = *engine;
    auto& presets = processor.getPresetManager();
    constexpr int blockSize = 128;
    processor.prepareToPlay (48000.0, blockSize);

    // Everything but the limiter switch is fair game, so nothing may reach 1.0.
    auto* limiter = processor.apvts.getParameter ("limiterEnabled");
    limiter->setValueNotifyingHost (1.0f);
    juce::Array<juce::AudioProcessorParameter*> randomised;
    for (auto* p : processor.getParameters())
        if (p != limiter)
            randomised.add (p);

    juce::StringArray factory;
    for (const auto& name : presets.getAvailablePresets())
        if (name.startsWith ("Factory/"))
            factory.add (name);

    std::mt19937 rng (11);
    auto pick = [&rng] (int size) { return std::uniform_int_distribution<int> (0, size - 1) (rng); };

    AudioThread audio (processor, blockSize);
    for (int i = 0; i < 150; ++i)
    {
        for (int k = 0; k < 16; ++k)
            randomised[pick (randomised.size())]->setValueNotifyingHost (std::uniform_real_distribution<float> (0.0f, 1.0f) (rng));

        // Keys played on the editor's keyboard.
        const int key = 48 + pick (24);
        processor.keyboardState.noteOn (1, key, 0.8f);

        switch (i % 4)
        {
            case 0:
                if (! factory.isEmpty())
                    presets.loadPreset (factory[pick (factory.size())]);
                break;
            case 1:
            {
                const auto name = "Concurrent/Take " + juce::String (i % 3);
                presets.savePreset (name);
                presets.loadPreset (name);
                EXPECT_EQ (presets.getCurrentPresetName(), name);
                break;
            }
            default:
            {
                // Saved, restored and saved again while the audio thread
                // reads the parameters: the host gets the same state back.
                juce::MemoryBlock first, second;
                processor.getStateInformation (first);
                processor.setStateInformation (first.getData(), (int) first.getSize());
                processor.getStateInformation (second);
                EXPECT_TRUE (first == second) << "iteration " << i;
                break;
            }
        }

        audio.waitForNextBlock();
        processor.keyboardState.noteOff (1, key, 0.0f);
        const auto problems = checkDisplayValues (processor);
        EXPECT_EQ (problems, "") << "iteration " << i;
    }
    audio.stop();

    EXPECT_GE (audio.blocks.load(), 150);
    EXPECT_EQ (audio.badSamples.load(), 0);
}
