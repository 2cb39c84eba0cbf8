#include "voice/dsp/StateVariableFilter.h"

#include <cstddef>

namespace DSP
{

void StateVariableFilter::setCoefficients (float newCutoff, float newResonance)
{
    const float w = 3.14159265f * newCutoff / float (sampleRate);

    // Damping above qmax makes the two-pass loop unstable at this f2.
    float f2New = 2.0f * std::sin (w / 2.0f);
    float qmax;
    if (f2New > 1.95f)
    {
        f2New = 1.95f;
        qmax = 0.05064094f;
    }
    else
    {
        if (! (f2New > 0.0f)) // also catches NaN from a bad cutoff or rate
            f2New = 0.0f;
        qmax = 2.0f / f2New - f2New / 2.0f;
        if (qmax >= 2.0f)
            qmax = 2.0f;
    }

    float f1New = 2.0f * std::sin (w);
    f1New = f1New > 1.95f ? 1.95f : (f1New > 0.0f ? f1New : 0.0f);

    float d = qmax;
    if (newResonance > 0.5f)
    {
        const float inverseQ = 1.0f / newResonance;
        d = inverseQ < qmax ? inverseQ : qmax;
    }

    f2 = f2New;
    f1 = f1New;
    damping = d > 5e-05f ? d : 5e-05f; // some damping always, or the loop rings forever
    drive = 0.0f;
    cutoff = newCutoff;
    resonance = newResonance;
}

bool StateVariableFilter::processFour (FourVoiceState& state,
                                       std::array<StateVariableFilter*, 4> const& filters,
                                       std::array<float, 4> const& input,
                                       std::array<float, 4>& output,
                                       std::array<bool, 4> const& active)
{
    size_t first = 0;
    while (first < 4 && ! active[first])
        ++first;
    if (first == 4)
        return false;

    const StateVariableFilter* lead = filters[first];
    if (lead == nullptr || ! lead->oversample)
        return false;

    for (size_t i = first + 1; i < 4; ++i)
    {
        if (! active[i])
            continue;
        const StateVariableFilter* other = filters[i];
        if (other == nullptr || ! other->oversample || other->mode != lead->mode)
            return false;
    }

    const Float4 x = Float4::loadUnaligned (input.data());
    Float4 low = state.low, high = state.high, band = state.band, notch = state.notch;

    stateVariablePass (x, low, high, band, notch, state.f2, state.damping, state.drive, false, true, false);
    stateVariablePass (x, low, high, band, notch, state.f2, state.damping, state.drive, false, true, true);

    state.low = low;
    state.high = high;
    state.band = band;
    state.notch = notch;

    response (lead->mode, low, high, band, notch).storeUnaligned (output.data());
    return true;
}

} // namespace DSP
