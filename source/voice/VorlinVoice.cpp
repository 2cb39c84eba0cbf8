#include "voice/VorlinVoice.h"

#include <algorithm>
#include <cmath>

void VorlinVoice::prepare (double newSampleRate, int /*blockSize*/)
{
    sampleRate = newSampleRate;
    fadeStep5ms = 1.0f / (0.005f * (float) sampleRate + 1.0f);
    fadeStep = fadeStep5ms;

    for (auto& env : envelopes)
        env.prepare (sampleRate);
}

void VorlinVoice::applyGlobalValues (const GlobalVoiceValues& values)
{
    globals = values;
    for (int e = 0; e < numEnvelopes; ++e)
        envelopes[e].setStages (globals.envelopes[e]);
}

void VorlinVoice::setPerformanceControls (float bend, float wheel)
{
    pitchBend = std::clamp (bend, -1.0f, 1.0f);
    modWheel = std::clamp (wheel, 0.0f, 1.0f);
}

void VorlinVoice::startNote (int noteNumber, float noteVelocity)
{
    note = noteNumber;
    velocity = noteVelocity;
    active = true;
    gate = true;
    fading = false;
    fadeGain = 1.0f;
    fadeStep = fadeStep5ms;
    noteFrequency = 440.0 * std::pow (2.0, (noteNumber - 69) / 12.0);

    for (int e = 0; e < numEnvelopes; ++e)
    {
        envOutput[e] = 0.0f;
        envIncrement[e] = 0.0f;
        envelopes[e].start();
    }

    // The first rendered sample performs a control step.
    controlCounter = 0;
}

void VorlinVoice::release()
{
    gate = false;
    for (auto& env : envelopes)
        env.release();
}

void VorlinVoice::fadeOut (float step)
{
    gate = false;
    fading = true;
    fadeGain = 1.0f;
    fadeStep = step;
}

void VorlinVoice::controlStep() noexcept
{
    for (int e = 0; e < numEnvelopes; ++e)
    {
        const float target = envelopes[e].step();
        envIncrement[e] = (target - envOutput[e]) * 0.0625f;
    }
}

void VorlinVoice::processFour (const std::array<VorlinVoice*, 4>& voices, BatchRenderState& state,
                               float* outL, float* outR, int numSamples)
{
    (void) outL;
    (void) outR;

    for (int i = 0; i < numSamples; ++i)
    {
        bool anyRendered = false;

        for (int lane = 0; lane < 4; ++lane)
        {
            auto& v = *voices[(size_t) lane];
            state.rendered[(size_t) lane] = false;

            if (! v.isSounding())
                continue;

            if (v.controlCounter == 0)
                v.controlStep();

            for (int e = 0; e < numEnvelopes; ++e)
                v.envOutput[e] += v.envIncrement[e];

            float gain = v.envOutput[0];
            if (v.fading)
            {
                gain *= v.fadeGain;
                v.fadeGain -= v.fadeStep;
                if (v.fadeGain <= 0.0f)
                {
                    v.fadeGain = 0.0f;
                    v.fading = false;
                    v.active = false;
                    continue;
                }
            }

            state.outputGain[(size_t) lane] = gain;
            state.rendered[(size_t) lane] = true;
            anyRendered = true;
        }

        if (! anyRendered)
            continue;

        // No sound-producing stage is built into the voice yet: rendered
        // voices run their lifecycle, envelopes and fades, and add nothing.

        for (int lane = 0; lane < 4; ++lane)
            if (state.rendered[(size_t) lane])
                voices[(size_t) lane]->controlCounter = (voices[(size_t) lane]->controlCounter + 1) % controlPeriod;
    }
}
