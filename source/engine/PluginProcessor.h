#pragma once

#include "engine/EditHistory.h"
#include "engine/DisplayState.h"
#include "engine/GlobalLfoClock.h"
#include "engine/MicroTuning.h"
#include "engine/MidiLearn.h"
#include "engine/MpeState.h"
#include "engine/NoteExpressions.h"
#include "engine/OutputChain.h"
#include "engine/Parameters.h"
#include "engine/RawParameters.h"
#include "engine/SustainPedals.h"
#include "engine/VoiceEvents.h"
#include "engine/VoiceParameterSnapshot.h"
#include "presets/PresetManager.h"
#include "presets/ProgramList.h"
#include "voice/VorlinVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// The engine: parameter set, 24 voices in 6 groups of 4, MIDI handling and
// the order of work in one block. Hosted by the standalone wrapper and the
// plug-in wrappers alike.
class VorlinV2AudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int numGroups = 6;
    static constexpr int voicesPerGroup = 4;
    static constexpr int numVoices = numGroups * voicesPerGroup;

    VorlinV2AudioProcessor();
    ~VorlinV2AudioProcessor() override = default;

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Vorlin V2"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    // How long the echoes take to fall below -90 dB once the voices are
    // silent; 0 with the delay mixed out. Read from the parameters, so any
    // thread may ask.
    double getTailLengthSeconds() const override;

    // VST3 and LV2 hosts list the presets as programs (ProgramList: factory
    // presets, then the user presets found when the host first asks); a
    // program loads as the preset menu loads it. Everywhere else, CLAP (which
    // has preset discovery) and the standalone program included, there is
    // one unnamed program.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // setStateInformation with its outcome: false when the blob was not read
    // and nothing changed (the CLAP layer tells its host).
    bool restoreState (const void* data, int sizeInBytes);

    // Called on the message thread after a preset has replaced the parameter
    // state: the next block fades every voice out and forgets held keys.
    void notifyPresetLoaded() noexcept { stateLoadedFlag.store (true); }

    // Noise that repeats to the bit: every voice's generator restarts from
    // this seed (each voice its own state). Audio thread, or while no block
    // runs. Offline renders (the host says so, or vorlin-render) start from
    // the last seed given, defaultNoiseSeed unless told; live playing starts
    // from the machine's random device.
    static constexpr std::uint32_t defaultNoiseSeed = 0x2545f491u;
    void setNoiseSeed (std::uint32_t seed) noexcept;
    std::uint32_t getNoiseSeed() const noexcept { return noiseSeed; }

    // A switch to offline rendering re-seeds the noise at the next block.
    void setNonRealtime (bool isNonRealtime) noexcept override;

    juce::AudioProcessorValueTreeState apvts;
    PresetManager presetManager;
    juce::MidiKeyboardState keyboardState;
    EditHistory editHistory { *this };

    PresetManager& getPresetManager() noexcept { return presetManager; }

    // The editor's undo history: kept here so that it outlives the editor.
    // Message thread only; the audio thread never sees it.
    EditHistory& getEditHistory() noexcept { return editHistory; }

    // Scala tuning: set on the message thread, saved with the host state,
    // not with presets; new notes take it.
    MicroTuning& getTuning() noexcept { return tuning; }

    // Controllers bound to parameters: saved with the host state and, in
    // the standalone program, in a file of their own that outlives it.
    MidiLearn& getMidiLearn() noexcept { return midiLearn; }
    // Message thread, often (the editor's refresh; a save): tells listeners
    // and the host what controllers moved, and keeps the standalone
    // program's file up to date.
    void serviceMidiLearn (double nowMs);

    // Everything an editor shows of the voices, published once per block;
    // with the parameters, the output chain's meters and scope, the LFO
    // clocks' published values and the load, all an editor may read.
    const DisplayState& getDisplayState() const noexcept { return display; }

    // Read-only views for displays and tests.
    const VorlinVoice& getVoice (int v) const noexcept { return (*voices)[(size_t) (v / voicesPerGroup)][(size_t) (v % voicesPerGroup)]; }
    void setLaneByLaneFilters (bool on) noexcept
    {
        for (auto& s : batchStates)
            s.laneByLaneFilters = on;
    }

    // Renders every sounding voice on its own (one lane of a group, filters
    // lane by lane): what the engine would cost without four-voice vectors.
    // For benchmarks and the tests that hold the two ways together.
    void setLaneByLaneRendering (bool on) noexcept
    {
        laneByLane = on;
        setLaneByLaneFilters (on);
    }

    int getVoiceNote (int v) const noexcept { return voiceNote[(size_t) v]; }
    int getLastStartedVoice() const noexcept { return lastStartedVoice.load (std::memory_order_relaxed); }
    int getNextVoiceIndex() const noexcept { return nextVoiceIndex; }
    float getPitchBend() const noexcept { return pitchBend; }
    float getModWheel() const noexcept { return modWheel; }
    const SustainPedals& getPedals() const noexcept { return pedals; }
    float getBlockTempo() const noexcept { return bpm; }
    const std::array<LfoValues, Params::numLfos>& getLfoRecords() const noexcept { return lfoRecords; }
    const GlobalLfoClock& getGlobalLfo (int index) const noexcept { return lfoClocks[(size_t) index]; }
    const OutputChain& getOutputChain() const noexcept { return output; }
    float getCpuLoad() const noexcept { return cpuLoad.load (std::memory_order_relaxed); }

    // MPE on (the setting, or a configuration message the engine received);
    // any thread, for display.
    bool isMpeActive() const noexcept { return mpe.isActivePublished(); }
    // The MIDI channel (0 to 15) of the note voice v plays or last played.
    int getVoiceChannel (int v) const noexcept { return expressions.channelOf (v); }

    // A host's expression for the note of voice v (CLAP note expressions);
    // audio thread, between blocks. The note's next start forgets it. Sent
    // before the note has sounded, it holds from the note's first sample;
    // later it glides there within a few milliseconds.
    using HostExpression = NoteExpressions<numVoices>::HostKind;
    void setNoteExpression (int v, HostExpression kind, float value) noexcept;

    // The last block's note starts and voice ends, in order (audio thread).
    const VoiceEvents& getVoiceEvents() const noexcept { return voiceEvents; }

    // True after a block when no voice sounds and the delay lines hold
    // nothing above -120 dB: until the next event the output stays silent,
    // so a host may stop calling processBlock (audio thread).
    bool isQuiet() const noexcept;

    // Effective LFO rate in Hz: the free rate, or one cycle per division of
    // the host's beat when synced.
    static float effectiveLfoRate (const VoiceParameterSnapshot::LfoSettings& settings, float bpm) noexcept;

private:
    VorlinVoice& voice (int v) noexcept { return (*voices)[(size_t) (v / voicesPerGroup)][(size_t) (v % voicesPerGroup)]; }

    void updateVoiceParameters() noexcept;
    void readHostTempo() noexcept;
    void updateLfoRecords() noexcept;
    void handleMidiEvent (const juce::uint8* data, int numBytes) noexcept;
    bool handleExpressionMessage (int status, int channel, int data1, int data2) noexcept;
    void updatePlayingSettings() noexcept;
    void pushBendRange() noexcept;
    void refreshExpressions (int channel) noexcept;
    bool ownsKey (int v, int noteNumber, int channel) const noexcept;
    bool isUnrendered (int v) const noexcept { return ((unrenderedVoices >> v) & 1u) != 0; }
    void noteOn (int noteNumber, int velocityByte, int channel = 0) noexcept;
    void noteOff (int noteNumber, int channel = 0) noexcept;
    void handleController (int controller, int value) noexcept;
    void applyMovedParameters() noexcept;
    void releaseVoices (SustainPedals::Voices voicesToRelease) noexcept;
    void allNotesOff() noexcept;
    void allSoundOff() noexcept;
    void distributePerformanceControls() noexcept;
    int findFreeVoice() noexcept;
    void seedNoise() noexcept;
    void updateLoad (std::chrono::steady_clock::time_point start, int numSamples) noexcept;
    void renderVoices (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept;
    void renderSpan (float* left, float* right, int from, int to) noexcept;
    SustainPedals::Voices renderSlice (float* left, float* right, int numSamples) noexcept;
    void reportEndedVoices (int sliceStart, SustainPedals::Voices rendered) noexcept;
    void publishDisplay() noexcept;
    std::array<VorlinVoice*, voicesPerGroup> lanesOf (int group) noexcept;

    // On the heap: the voices' envelope tables make the pool several MB.
    using VoicePool = std::array<std::array<VorlinVoice, voicesPerGroup>, numGroups>;
    std::unique_ptr<VoicePool> voices = std::make_unique<VoicePool>();
    std::array<VorlinVoice::BatchRenderState, numGroups> batchStates {};
    std::unique_ptr<std::array<VorlinVoice, voicesPerGroup - 1>> idleLanes = std::make_unique<std::array<VorlinVoice, voicesPerGroup - 1>>();
    bool laneByLane = false;
    std::array<int, numVoices> voiceNote {};
    SustainPedals pedals;
    static_assert (numVoices <= 32, "voice masks are 32 bits");
    int eventSample = 0; // where in the block the event being applied sits
    std::atomic<int> lastStartedVoice { -1 };
    VoiceEvents voiceEvents;
    std::uint32_t reportedVoices = 0;   // bit v: a start of voice v reported, its end not yet
    std::array<int, numVoices> reportedNotes {};
    DisplayState display;
    static_assert (DisplayState::numVoices == numVoices);

    VoiceParameterSnapshot snapshot {};
    std::unique_ptr<SharedCurveTables> curveTables = std::make_unique<SharedCurveTables>();
    VoiceParameterSnapshot previousSnapshot {};
    bool snapshotValid = false;

    std::array<LfoValues, Params::numLfos> lfoRecords {};
    bool lfoRecordsSet = false;
    bool lfoChanged = false;
    std::array<GlobalLfoClock, Params::numLfos> lfoClocks;

    OutputChain output;
    std::atomic<float> cpuLoad { 0.0f };

    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    float bendRange = 2.0f; // semitones, as last handed to the voices
    float bpm = 120.0f;

    MpeState mpe;
    NoteExpressions<numVoices> expressions;
    // Bit v: voice v started and has not rendered a sample yet. Expression
    // that reaches it then holds from the note's first sample, without a glide.
    std::uint32_t unrenderedVoices = 0;

    double sampleRate = 44100.0;
    int blockSize = 512;

    std::atomic<bool> stateLoadedFlag { false };
    std::atomic<bool> reseedPending { false };
    std::uint32_t noiseSeed = defaultNoiseSeed;

    // Rotating allocation cursor. A member, not shared between instances:
    // two instances on two audio threads must not race on it.
    int nextVoiceIndex = 0;

    RawParameters raw;
    MicroTuning tuning;
    MidiLearn midiLearn;
    // A bound controller moved a parameter: the voices take it at that sample.
    bool parametersMoved = false;
    std::uint32_t savedLearnVersion = 0;

    const ProgramList& programs();
    std::optional<ProgramList> programList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlinV2AudioProcessor)
};
