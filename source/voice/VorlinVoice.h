#pragma once

#include "voice/VoiceState.h"
#include "voice/dsp/Float4.h"

#include <array>

// One note: banks, exciters, envelopes, LFOs, vibrato, the routed matrix,
// FM delay lines and two output filters. The processor owns 24 of them as 6
// groups of 4 and renders a group with one processFour call, one voice per
// vector lane.
//
// Lifecycle: free -> startNote -> sounding -> release -> free once the
// volume envelope has finished and decayed; or fadeOut -> free when the fade
// reaches zero (the fade also clears `active`).
class VorlinVoice : private VoiceState
{
public:
    using VoiceState::numBanks;
    using VoiceState::numEnvelopes;
    using VoiceState::numLfos;
    using VoiceState::numSlots;
    using VoiceState::numSources;
    using VoiceState::numDestinations;
    using VoiceState::numFilters;
    using VoiceState::controlPeriod;
    using VoiceState::silenceThreshold;

    struct BatchRenderState;

    void prepare (double newSampleRate, int blockSize);

    // Parameter hand-over: the processor applies each group on change and
    // all of them at note start.
    void applyGlobalValues (const GlobalVoiceValues& values, const SharedCurveTables* curveTables = nullptr);
    void applyBankValues (int bank, const BankValues& values);
    void applyResonatorValues (int bank, int resonator, const ResonatorValues& values);
    void applyModSlots (const std::array<ModSlotValues, numSlots>& values);
    void applyOutputFilter (int filter, const OutputFilterValues& values);
    void applyTopology (bool seriesFlag);
    void applyLfoValues (int lfo, const LfoValues& values);
    void setPerformanceControls (float bend, float wheel);
    // Semitones of the pitch bend's full travel (2 unless set).
    void setBendRange (float semitones) noexcept;
    // The note's own bend, pressure, timbre, volume and pan; jump skips the
    // glide (a note start takes the values its channel already has).
    void setExpression (const VoiceExpression& e, bool jump) noexcept;
    void setFreeRunningBuffers (const std::array<const float*, numLfos>& buffers) noexcept { freeRunningBuffer = buffers; }

    // Note start and stop. The start applies every parameter group, then the
    // stages restart.
    void startNote (const VoiceParameters& parameters, const std::array<LfoValues, numLfos>& lfoValues,
                    float bend, float wheel, int noteNumber, float noteVelocity,
                    const SharedCurveTables* curveTables = nullptr);
    // The pitch the next startNote plays, from a loaded tuning (Hz); 0 or
    // never called: equal temperament at A = 440 Hz. Used by that start only.
    void setNextNoteFrequency (double hz) noexcept { nextNoteFrequency = hz; }
    void release();
    void fadeOut (float step);
    void fadeOutQuickly() { fadeOut (fadeStep5ms); } // 5 ms, for a key struck again

    bool isSounding() const noexcept
    {
        return (active && (envelopes[0].running || envOutput[0] > silenceThreshold)) || fading;
    }
    bool isFading() const noexcept { return fading; }

    // Samples the last processFour heard of this voice: where a voice that
    // fell silent in that call stopped sounding.
    int samplesHeardInLastRender() const noexcept { return heardSamples; }

    // Restarts the noise generator from a given state (0, which xorshift
    // never leaves, is replaced): for renders that must repeat to the bit.
    void seedNoise (std::uint32_t state) noexcept { noise.generator = state != 0 ? state : 0x6d2b79f5u; }

    // Read-only view for displays.
    const MultiStageEnvelope& envelope (int e) const noexcept { return envelopes[(size_t) e]; }
    float envelopeOutput (int e) const noexcept { return envOutput[(size_t) e]; }
    float lfoPhase (int k) const noexcept { return lfos[(size_t) k].phase; }
    double resonatorMeter (int bank, int k) const noexcept { return banks[(size_t) bank].meter[(size_t) k]; }
    // The matrix's sum for destination d at the last control step; nothing
    // when no enabled slot routes there.
    bool isModulated (int d) const noexcept { return Mod::isDestination (d) && hasModulation[(size_t) d]; }
    float destinationModulation (int d) const noexcept { return isModulated (d) ? modulationForDestination (d) : 0.0f; }

    // Adds the group's stereo sum into outL/outR (the same pointer for mono).
    static void processFour (const std::array<VorlinVoice*, 4>& voices, BatchRenderState& state,
                             float* outL, float* outR, int numSamples);

    // Two groups at once: the same output, to the bit, as processFour for the
    // first group and then for the second, in about two thirds of the time
    // (the two groups' work interleaves).
    static void processEight (const std::array<VorlinVoice*, 4>& first, BatchRenderState& firstState,
                              const std::array<VorlinVoice*, 4>& second, BatchRenderState& secondState,
                              float* outL, float* outR, int numSamples);

    // processFour comes in three builds of the same code, chosen at start-up
    // by what the CPU has: baseline SSE2, AVX2 (eight-lane pairs) and AVX-512
    // (sixteen-lane banks); the numbers are the same bits. Tests and
    // benchmarks limit the choice to hold the builds together.
    enum class InstructionSet
    {
        sse2,
        avx2,
        avx512
    };
    static InstructionSet widestInstructions() noexcept;
    static void limitInstructions (InstructionSet widest) noexcept;

private:
    // The tests' view of the working state (tests/VoiceInternals.h).
    friend struct VoiceInternals;

    // Sum of the routed slots for destination d with this voice's own lists
    // and source values; 0 when nothing is routed there.
    float modulationForDestination (int d) const noexcept;
    float sourceValue (int source) const noexcept;

    static double getOctaveRatio (int octave) noexcept;
    static double getSemitoneRatio (int semitone) noexcept;

    void controlStep() noexcept;
    void glideExpression() noexcept;
    bool hasNoteGain() const noexcept
    {
        const auto& e = expression;
        return e.gainLeft != 1.0f || e.gainRight != 1.0f || e.gainLeftTarget != 1.0f || e.gainRightTarget != 1.0f;
    }
    void retuneBank (int bank, double frequency) noexcept;
    void tuneBank (int bank) noexcept;
    void setResonatorFrequency (int bank, int k, double bankFrequency) noexcept;
    void rebuildRouting() noexcept;

    // The renderer (VoiceRenderer.cpp): one call's set-up and write-back,
    // and the per-sample stages in a variant per route mode, bank panning and
    // vector width, chosen once per call. Each build compiles the variants
    // for its own instruction set.
    struct RenderCall;
    template <int width, int routeMode, bool stereoBanks>
    struct GroupRender;
    template <int width>
    static void renderVariant (RenderCall&, RenderCall*, float*, float*, int);
    static void render (RenderCall&, RenderCall*, float*, float*, int);
    static void renderGroupBaseline (RenderCall&, RenderCall*, float*, float*, int);
    static void renderGroupWide (RenderCall&, RenderCall*, float*, float*, int);
    static void renderGroupWidest (RenderCall&, RenderCall*, float*, float*, int);
};

// The group's working copy while it renders: every per-voice value the
// per-sample loop touches, lane-major (lane i = voice i of the group), filled
// once per call and written back at its end.
struct alignas (32) VorlinVoice::BatchRenderState
{
    using Float4 = DSP::Float4;

    struct Bank
    {
        // 32-byte aligned: the eight-lane path reads resonators in pairs.
        alignas (32) std::array<Float4, ResonatorBank::size> buf0 {};
        alignas (32) std::array<Float4, ResonatorBank::size> buf1 {};
        alignas (32) std::array<Float4, ResonatorBank::size> f {};
        alignas (32) std::array<Float4, ResonatorBank::size> feedback {};
        alignas (32) std::array<Float4, ResonatorBank::size> gain {};
        Float4 prevOutput {}, drive {}, levelGain {}, noiseWeight {}, peakWeight {};
        Float4 panLeft {}, panRight {};
    };

    std::array<Bank, numBanks> banks {};
    std::array<DSP::StateVariableFilter::FourVoiceState, numFilters> filters {};
    std::array<DSP::StateVariableFilter::FourVoiceState, numFilters> filtersRight {};

    std::array<Float4, numLfos> lfoPhase {}, lfoValue {};
    std::array<float, numLfos> lfoIncrement {}, lfoShape {};
    std::array<int, numLfos> lfoWaveform {};

    Float4 noiseS1 {}, noiseS2 {}, noiseG {}, noiseA1 {};
    Float4 generator {}; // the lanes' xorshift states, as bits

    std::array<Float4, numDestinations> sums {};
    Float4 smoothedA {}, smoothedB {};
    Float4 peakValue {}, peakRamp {};
    std::array<Float4, numEnvelopes> envOutput {}, envIncrement {};

    // Runs each voice's output filters on its own instead of as one vector
    // (same numbers; for tests and benchmarks).
    bool laneByLaneFilters = false;
};
