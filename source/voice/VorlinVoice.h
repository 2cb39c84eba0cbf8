#pragma once

#include "voice/ModMatrix.h"
#include "voice/MultiStageEnvelope.h"
#include "voice/VoiceParameters.h"
#include "voice/dsp/Float4.h"
#include "voice/dsp/KellettResonantBandpass.h"
#include "voice/dsp/StateVariableFilter.h"

#include <array>
#include <cstdint>
#include <vector>

// Three banks of four resonators. The renderer runs the bank's state and
// coefficient arrays; the resonator records hold the tuning they came from.
struct ResonatorBank
{
    static constexpr int size = 4;

    double sampleRate = 44100.0;
    double frequency = 440.0;
    std::array<KellettResonantBandpass, size> resonators = makeResonators();

    alignas (16) std::array<float, size> buf0 {};
    alignas (16) std::array<float, size> buf1 {};
    alignas (16) std::array<float, size> f {};
    alignas (16) std::array<float, size> feedback {};
    alignas (16) std::array<float, size> gain { 1.0f, 1.0f, 1.0f, 1.0f };

    std::array<int, size> overtone { 0, 1, 2, 3 };
    std::array<double, size> fineCents {};
    std::array<double, size> harmonic { 1.0, 2.0, 3.0, 4.0 };
    std::array<double, size> fineRatio { 1.0, 1.0, 1.0, 1.0 };
    std::array<double, size> ringing { 0.5, 0.5, 0.5, 0.5 };

    // Display levels of the resonators, sampled 30 times a second.
    std::array<double, size> meter {};
    double meterDecay = 0.999;
    int meterCounter = 0;
    int meterPeriod = 1470;

    void copyCoefficients (int k) noexcept
    {
        f[(size_t) k] = resonators[(size_t) k].f;
        feedback[(size_t) k] = resonators[(size_t) k].feedback;
        gain[(size_t) k] = resonators[(size_t) k].gain;
    }

private:
    static std::array<KellettResonantBandpass, size> makeResonators()
    {
        std::array<KellettResonantBandpass, size> r {};
        for (auto& res : r)
        {
            res.frequency = 440.0;
            res.gain = 1.0f;
        }
        return r;
    }
};

// One note: banks, exciters, envelopes, LFOs, vibrato, the routed matrix,
// FM delay lines and two output filters. The processor owns 24 of them as 6
// groups of 4 and renders a group with one processFour call, one voice per
// vector lane.
//
// Lifecycle: free -> startNote -> sounding -> release -> free once the
// volume envelope has finished and decayed; or fadeOut -> free when the fade
// reaches zero (the fade also clears `active`).
class VorlinVoice
{
public:
    static constexpr int numBanks = VoiceParameters::numBanks;
    static constexpr int numEnvelopes = 4;
    static constexpr int numLfos = 4;
    static constexpr int numSlots = VoiceParameters::numSlots;
    static constexpr int numSources = Mod::numSources;
    static constexpr int numDestinations = Mod::numDestinations;
    static constexpr int numFilters = VoiceParameters::numFilters;
    static constexpr int controlPeriod = 16; // samples per control step
    static constexpr float silenceThreshold = 1.0e-5f;

    struct BatchRenderState;

    // Parameter records as the voice keeps them.
    struct BankParameters : BankValues
    {
        BankParameters() { velocityToLevel = 0.5f; }
    };

    struct LfoState
    {
        double sampleRate = 44100.0;
        float rate = 1.0f;
        float phase = 0.0f;
        float value = 0.0f;
        float shape = 0.0f;
        int waveform = 0;
    };

    struct Vibrato
    {
        double phase = 0.0;
        float increment = 5.0f / 44100.0f;
        int fadeCounter = 0;
        int fadeLength = 1;
        float fadeInverse = 1.0f;
        float fade = 1.0f;
        float value = 0.0f;
    };

    struct PeakExciter
    {
        float value = 0.0f;
        float ramp = 0.0f;
        float attackIncrement = 1.0f;
        float decayMultiplier = 0.0f;
        float shapeExponent = 50.0f;
    };

    struct NoiseExciter
    {
        uint32_t generator = 0x12345678u;
        float sampleRate = 44100.0f;
        float s1 = 0.0f, s2 = 0.0f;
        float g = 0.0f, a1 = 1.0f;
    };

    struct OutputFilter
    {
        OutputFilterValues values { 1000.0f, 1.0f, 0.0f, 0 };
        DSP::StateVariableFilter svf {};
        // States of the right-hand copy of the filter, run only while a bank
        // of the group is panned (see processFour).
        float rightLow = 0.0f, rightHigh = 0.0f, rightBand = 0.0f, rightNotch = 0.0f;
        float panLeft = 0.70710677f;
        float panRight = 0.70710677f;
        bool modulated = false;
        bool dirty = false;
    };

    void prepare (double newSampleRate, int blockSize);

    // Parameter rules: the processor applies them on change and at note start.
    void applyGlobalValues (const GlobalVoiceValues& values, const SharedCurveTables* curveTables = nullptr);
    void applyBankValues (int bank, const BankValues& values);
    void applyResonatorValues (int bank, int resonator, const ResonatorValues& values);
    void applyModSlots (const std::array<ModSlotValues, numSlots>& values);
    void applyOutputFilter (int filter, const OutputFilterValues& values);
    void applyTopology (bool seriesFlag);
    void applyLfoValues (int lfo, const LfoValues& values);
    void setPerformanceControls (float bend, float wheel);
    void setFreeRunningBuffers (const std::array<const float*, numLfos>& buffers) noexcept { freeRunningBuffer = buffers; }

    // The complete note start: every parameter group, then the stages restart.
    void startNote (const VoiceParameters& parameters, const std::array<LfoValues, numLfos>& lfoValues,
                    float bend, float wheel, int noteNumber, float noteVelocity,
                    const SharedCurveTables* curveTables = nullptr);
    void release();
    void fadeOut (float step);

    bool isSounding() const noexcept
    {
        return (active && (envelopes[0].running || envOutput[0] > silenceThreshold)) || fading;
    }

    // Sum of the routed slots for destination d with this voice's own lists
    // and source values; 0 when nothing is routed there.
    float modulationForDestination (int d) const noexcept;
    float sourceValue (int source) const noexcept;

    static double getOctaveRatio (int octave) noexcept;
    static double getSemitoneRatio (int semitone) noexcept;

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

    // Lifecycle.
    bool gate = false;
    bool fading = false;
    float fadeGain = 1.0f;
    float fadeStep5ms = 1.0f / (0.005f * 44100.0f + 1.0f);
    float fadeStep = fadeStep5ms;
    double sampleRate = 44100.0;
    double noteFrequency = 440.0;
    int note = 60;
    float velocity = 1.0f;
    bool active = false;

    // Performance controls.
    float pitchBend = 0.0f;
    float modWheel = 0.0f;

    GlobalVoiceValues globals {};

    // Banks.
    std::array<ResonatorBank, numBanks> banks {};
    std::array<BankParameters, numBanks> bankParams {};
    std::array<double, numBanks> pitchRatio { 1.0, 1.0, 1.0 };
    std::array<double, numBanks> pitchRatioStatic { 1.0, 1.0, 1.0 };
    std::array<float, numBanks> noiseWeight { 0.5f, 0.5f, 0.5f };
    std::array<float, numBanks> peakWeight { 0.5f, 0.5f, 0.5f };
    std::array<float, numBanks> velocityFactor { 1.0f, 1.0f, 1.0f };
    std::array<float, numBanks> levelGain { 0.8f, 0.8f, 0.8f };
    std::array<float, numBanks> drive { 1.0f, 1.0f, 1.0f };
    std::array<float, numBanks> vibratoDepthNow {};
    std::array<float, numBanks> vibratoDepthBase {};
    std::array<bool, numBanks> refreshPending {};

    // Envelopes; envelope 0 is the volume envelope.
    std::array<MultiStageEnvelope, numEnvelopes> envelopes {};
    std::array<float, numEnvelopes> envOutput {};
    std::array<float, numEnvelopes> envIncrement {};
    int controlCounter = 0;

    // LFOs and vibrato.
    std::array<LfoValues, numLfos> lfoParams {};
    std::array<LfoState, numLfos> lfos {};
    std::array<float, numLfos> lfoValue {};
    std::array<const float*, numLfos> freeRunningBuffer {};
    Vibrato vibrato {};

    // Modulation matrix as routed for this voice.
    std::array<ModSlotValues, numSlots> slots {};
    std::array<int, numDestinations> routeCount {};
    std::array<std::array<int, numSlots>, numDestinations> routeList {};
    std::array<bool, numDestinations> hasModulation {};

    float smoothedA = 0.0f;
    float smoothedB = 0.0f;
    float smoothingCoefficient = 0.0f;

    // Exciters.
    PeakExciter peak {};
    NoiseExciter noise {};

    // Signal path.
    std::array<float, numBanks> prevOutput {};
    std::array<std::vector<float>, numBanks> delayLines {};
    std::array<int, numBanks> delayWrite {};
    int delayLength = 0;

    std::array<OutputFilter, numFilters> filters {};
    bool series = false;

    // Set when a control step re-tuned a bank: the renderer reloads that
    // voice's coefficients into its lane.
    bool coefficientsChanged = false;

private:
    void controlStep() noexcept;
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
