#pragma once

// Chamberlin state-variable filter, the voices' output filter.
//
// Two forms share the record:
//  - single rate (f1), the textbook loop, when nothing below is switched on;
//  - two passes per sample at half the step (f2), i.e. 2x oversampled, which
//    stays stable and in tune much closer to Nyquist. This form can add a
//    cubic band-limiting term (drive), a tanh on the damping feedback
//    (saturate) and a clamp of the states (clampStates).
// The damping is capped per cutoff (qmax) because too much damping at a
// large f2 makes the loop itself unstable.
// The voices run the two-pass form, four voices at a time in processFour.

#include "voice/dsp/FastMath.h"
#include "voice/dsp/Float4.h"

#include <array>
#include <cfloat>
#include <cmath>

namespace DSP
{

// Keeps a runaway or poisoned filter in check: a non-finite state restarts
// from 0, a finite one is held within +-32.
inline float clampFilterState (float x)
{
    if (! (std::fabs (x) <= FLT_MAX))
        return 0.0f;
    return x < -32.0f ? -32.0f : (x > 32.0f ? 32.0f : x);
}

template <typename V>
VORLIN_KERNEL IfFloat4<V> clampFilterState (const V& x)
{
    const V finite = lessEqual (abs (x), V (FLT_MAX)); // false for inf and NaN
    return bitAnd (finite, min (max (x, V (-32.0f)), V (32.0f)));
}

// One pass of the two-pass form; the caller runs it twice per sample.
// clampAll false clamps low and band (first pass), true all four states.
// For float and both four-lane types, so the lanes match the scalar filter.
template <typename T>
VORLIN_KERNEL void stateVariablePass (T x, T& low, T& high, T& band, T& notch,
                               T f2, T damping, T drive, bool saturate, bool clamp, bool clampAll)
{
    using FastMath::fastTanh;
    const T u = saturate ? damping * fastTanh (band) : damping * band;
    const T band3 = band * band * band;
    low = low + f2 * band;
    high = x - u - low;
    band = band + f2 * high - drive * band3;
    notch = x - u;

    if (clamp)
    {
        low = clampFilterState (low);
        band = clampFilterState (band);
        if (clampAll)
        {
            high = clampFilterState (high);
            notch = clampFilterState (notch);
        }
    }
}

struct StateVariableFilter
{
    enum Mode : int { lowPassMode = 0, bandPassMode = 1, highPassMode = 2, notchMode = 3, peakMode = 4 };

    double sampleRate = 44100.0;
    float cutoff = 1000.0f;
    float resonance = 1.0f; // Q
    float f2 = 0.0f;
    float f1 = 0.0f;
    float damping = 1.0f;
    float drive = 0.0f;
    bool saturate = false;
    bool oversample = false;
    bool clampStates = false;
    float low = 0.0f, high = 0.0f, band = 0.0f, notch = 0.0f;
    int mode = lowPassMode;

    StateVariableFilter() { setCoefficients (cutoff, resonance); }

    // Coefficients are left to the next setCoefficients.
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        reset();
    }

    void reset() { low = high = band = notch = 0.0f; }

    // f1, f2, damping from cutoff (Hz) and Q; drive back to 0.
    void setCoefficients (float newCutoff, float newResonance);

    float process (float x)
    {
        if (! saturate && drive == 0.0f && ! oversample)
        {
            const float r = x - damping * band;
            low = low + f1 * band;
            high = r - low;
            band = band + f1 * high;
            notch = r;
        }
        else
        {
            stateVariablePass (x, low, high, band, notch, f2, damping, drive, saturate, clampStates, false);
            stateVariablePass (x, low, high, band, notch, f2, damping, drive, saturate, clampStates, true);
        }
        return response (mode, low, high, band, notch);
    }

    // The mode's response from the four states; unknown modes are silent.
    template <typename T>
    static T response (int mode, const T& low, const T& high, const T& band, const T& notch)
    {
        switch (mode)
        {
            case lowPassMode:  return low;
            case bandPassMode: return band;
            case highPassMode: return high;
            case notchMode:    return notch;
            case peakMode:     return low - high;
            default:           return T (0.0f);
        }
    }

    // Four filters in the lanes of one vector, always two-pass, always
    // clamped, never saturated. Lane i holds the i-th voice of a group.
    struct alignas (16) FourVoiceState
    {
        Float4 f2 {}, damping {}, drive {};
        Float4 low {}, high {}, band {}, notch {};

        void loadCoefficients (int lane, const StateVariableFilter& filter)
        {
            f2.set (lane, filter.f2);
            damping.set (lane, filter.damping);
            drive.set (lane, filter.drive);
        }

        void loadLane (int lane, const StateVariableFilter& filter)
        {
            loadCoefficients (lane, filter);
            low.set (lane, filter.low);
            high.set (lane, filter.high);
            band.set (lane, filter.band);
            notch.set (lane, filter.notch);
        }

        void storeStates (int lane, StateVariableFilter& filter) const
        {
            filter.low = low.get (lane);
            filter.high = high.get (lane);
            filter.band = band.get (lane);
            filter.notch = notch.get (lane);
        }
    };

    // One sample for four filters. The filters are read only for their
    // oversample flag and mode, and only in active lanes; coefficients and
    // states come from the state record. Declines (returns false, touching
    // nothing) when no lane is active or when an active filter is not
    // oversampled or differs in mode from the first active one: the caller
    // then runs process() per voice. Inactive lanes are advanced anyway.
    static bool processFour (FourVoiceState& state,
                             std::array<StateVariableFilter*, 4> const& filters,
                             std::array<float, 4> const& input,
                             std::array<float, 4>& output,
                             std::array<bool, 4> const& active);
};

} // namespace DSP
