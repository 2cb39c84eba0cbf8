#pragma once

#include "voice/MultiStageEnvelope.h"
#include "voice/VoiceParameters.h"

#include <array>

// One note. The processor owns 24 of them as 6 groups of 4 and renders a
// group with one processFour call, one voice per vector lane.
//
// Lifecycle: free -> startNote -> sounding -> release -> free once the
// volume envelope has finished and decayed; or fadeOut -> free when the fade
// reaches zero (the fade also clears `active`).
class VorlinVoice
{
public:
    static constexpr int numEnvelopes = 4;
    static constexpr int controlPeriod = 16; // samples per control step
    static constexpr float silenceThreshold = 1.0e-5f;

    // The group's working copy while it renders, lane-major, 16-byte aligned.
    // Owned by the processor, one per group; nothing in it has to survive
    // between calls.
    struct alignas (16) BatchRenderState
    {
        std::array<float, 4> outputGain {};
        std::array<bool, 4> rendered {};
    };

    void prepare (double newSampleRate, int blockSize);

    // Parameter rules; the processor applies them on change and at note start.
    void applyGlobalValues (const GlobalVoiceValues& values);
    void setPerformanceControls (float bend, float wheel);

    // Restarts the voice's stages. The caller has applied the parameter rules.
    void startNote (int noteNumber, float noteVelocity);
    void release();
    void fadeOut (float step);

    bool isSounding() const noexcept
    {
        return (active && (envelopes[0].running || envOutput[0] > silenceThreshold)) || fading;
    }

    // Adds the group's stereo sum into outL/outR (the same pointer for mono).
    static void processFour (const std::array<VorlinVoice*, 4>& voices, BatchRenderState& state,
                             float* outL, float* outR, int numSamples);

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

    std::array<MultiStageEnvelope, numEnvelopes> envelopes {};
    std::array<float, numEnvelopes> envOutput {};
    std::array<float, numEnvelopes> envIncrement {};
    int controlCounter = 0;

private:
    void controlStep() noexcept;
};
