#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A drag's offset from its press in which the stretches made while Shift
// was held count a tenth: fine adjustment, and releasing Shift carries on
// from where the value is instead of jumping.
class FineDrag
{
public:
    static constexpr float fineFactor = 0.1f;

    void start (juce::Point<float> position) noexcept
    {
        last = position;
        offset = {};
    }

    juce::Point<float> move (juce::Point<float> position, bool fine) noexcept
    {
        const auto moved = position - last;
        last = position;
        offset += fine ? moved * fineFactor : moved;
        return offset;
    }

private:
    juce::Point<float> last, offset;
};
