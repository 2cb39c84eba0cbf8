#pragma once

#include "engine/Parameters.h"

#include <array>
#include <atomic>

// The audio thread's view of the parameter set: JUCE's atomic raw values,
// fetched once by creation index. Int and Choice values truncate toward zero;
// Bool values are on from 0.5.
class RawParameters
{
public:
    void bind (juce::AudioProcessorValueTreeState& state)
    {
        const auto& params = state.processor.getParameters();
        jassert (params.size() == Params::numParameters);
        for (int i = 0; i < Params::numParameters; ++i)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
            values[(size_t) i] = state.getRawParameterValue (ranged->getParameterID());
        }
    }

    float get (int index) const noexcept { return values[(size_t) index]->load (std::memory_order_relaxed); }
    int getInt (int index) const noexcept { return (int) get (index); }
    bool getBool (int index) const noexcept { return get (index) >= 0.5f; }

private:
    std::array<const std::atomic<float>*, Params::numParameters> values {};
};
