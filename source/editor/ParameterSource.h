#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A component that edits different parameters at different places (the
// resonator handles, the envelope's points): which ones a right-click at a
// point is about. Nothing there: no control menu.
class ParameterSource
{
public:
    virtual ~ParameterSource() = default;
    virtual juce::StringArray parametersAt (juce::Point<float> local) const = 0;
};
