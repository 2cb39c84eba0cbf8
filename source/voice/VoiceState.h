#pragma once

#include "voice/ModMatrix.h"
#include "voice/MultiStageEnvelope.h"
#include "voice/VoiceExpression.h"
#include "voice/VoiceParameters.h"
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

// Everything one voice keeps while a note plays: the values its parameter
// rules derive, and the working state of the signal path. Private to the
// voice (VorlinVoice inherits it privately): its own rules and the renderer
// read and write it; the engine sees the voice's interface only.
struct VoiceState
{
    static constexpr int numBanks = VoiceParameters::numBanks;
    static constexpr int numEnvelopes = 4;
    static constexpr int numLfos = 4;
    static constexpr int numSlots = VoiceParameters::numSlots;
    static constexpr int numSources = Mod::numSources;
    static constexpr int numDestinations = Mod::numDestinations;
    static constexpr int numFilters = VoiceParameters::numFilters;
    static constexpr int controlPeriod = 16; // samples per control step
    static constexpr float silenceThreshold = 1.0e-5f;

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
        // of the group is panned (see VorlinVoice::processFour).
        float rightLow = 0.0f, rightHigh = 0.0f, rightBand = 0.0f, rightNotch = 0.0f;
        float panLeft = 0.70710677f;
        float panRight = 0.70710677f;
        bool modulated = false;
        bool dirty = false;
    };

    // Lifecycle.
    bool gate = false;
    bool fading = false;
    float fadeGain = 1.0f;
    float fadeStep5ms = 1.0f / (0.005f * 44100.0f + 1.0f);
    float fadeStep = fadeStep5ms;
    double sampleRate = 44100.0;
    double noteFrequency = 440.0;
    double nextNoteFrequency = 0.0; // the next start's pitch from a tuning; 0: equal temperament
    int note = 60;
    float velocity = 1.0f;
    bool active = false;

    // Performance controls.
    float pitchBend = 0.0f;
    float modWheel = 0.0f;
    float bendScale = 2.0f / 12.0f; // octaves per unit of pitchBend: a two-semitone range

    // The note's own expression. Bend, pressure and timbre glide to their
    // targets at control steps (a 7-bit pressure or a coarse bend stream
    // would otherwise step audibly); the renderer glides the gains per sample.
    struct Expression
    {
        float bendTarget = 0.0f, bend = 0.0f;   // octaves
        float pressureTarget = 0.0f, pressure = 0.0f;
        float timbreTarget = 0.0f, timbre = 0.0f;
        float gainLeftTarget = 1.0f, gainRightTarget = 1.0f;
        float gainLeft = 1.0f, gainRight = 1.0f;
        float controlGlide = 0.1f;  // per control step, set in prepare
        float sampleGlide = 0.01f;  // per sample, for the gains
        bool gliding = false;       // bend, pressure or timbre away from its target
    };
    Expression expression {};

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
    int heardSamples = 0; // of the last render call: the sample where it fell silent, else the call's length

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
};
