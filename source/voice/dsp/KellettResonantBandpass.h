#pragma once

// One resonator of a bank: two one-pole low-passes in series with resonant
// feedback (after Paul Kellett), read out as the difference of the two
// stages, which is a band-pass around the cutoff. The feedback term is
// softened by 1/(1 + 0.06 d^2) so that a hard strike saturates gently instead
// of blowing up.

#include "voice/dsp/Float4.h"

#include <cmath>

namespace DSP
{

// One step of the resonator with states buf0, buf1. Returns gain * d, where d
// is the band-pass value before the update: the output trails the state by
// one sample, which keeps the four-lane loop free of a dependency on the
// freshly written states.
//
// Written once for float and both four-lane types so that every lane of a
// group runs exactly the operations of the scalar resonator.
template <typename T>
VORLIN_KERNEL T resonatorStep (T& buf0, T& buf1, T f, T feedback, T gain, T x)
{
    const T d = buf0 - buf1;
    buf0 = buf0 + f * (x - buf0 + feedback * d / (T (1.0f) + T (0.06f) * (d * d)));
    buf1 = buf1 + f * (buf0 - buf1);
    return gain * d;
}

struct KellettResonantBandpass
{
    double sampleRate = 0.0; // 0 until prepared
    double frequency = 440.0;
    double resonance = 0.9; // ringing r, 0.9 .. 1.0 in use
    float gain = 1.0f;
    float f = 0.0f;
    float feedback = 0.0f;
    float buf0 = 0.0f;
    float buf1 = 0.0f;

    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        reset();
        updateCoefficients();
    }

    void reset()
    {
        buf0 = 0.0f;
        buf1 = 0.0f;
    }

    // f and feedback from sampleRate, frequency and resonance. Leaves them
    // alone while there is no sample rate.
    void updateCoefficients()
    {
        if (! (sampleRate > 0.0))
            return;

        float fNew = 2.0f * std::sin (3.14159265f * float (frequency / sampleRate));
        float d, fbMax;

        // Past f = 0.98 (about 0.163 fs) the loop gets close to instability:
        // freeze f there and use the feedback bound that belongs to it.
        if (fNew < 0.98f)
        {
            d = 1.0f - fNew;
            fbMax = 1.04f * (2.0f - fNew) / d;
        }
        else
        {
            fNew = 0.98f;
            d = 0.02f;
            fbMax = 53.039997f;
        }

        const float r = float (resonance);
        const float c = r * (1.0f + 0.08f * (r * r));
        const float fb = c + c / d;

        f = fNew;
        feedback = fb < fbMax ? fb : fbMax;
    }

    float process (float x)
    {
        return resonatorStep (buf0, buf1, f, feedback, gain, x);
    }
};

} // namespace DSP

// The resonator is named without the namespace throughout the voice code and
// the response displays.
using KellettResonantBandpass = DSP::KellettResonantBandpass;
