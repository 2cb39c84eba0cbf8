#pragma once

#include "editor/EditorContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>
#include <vector>

// Shows on the controls that are matrix destinations where the matrix
// takes their value in the voice the displays follow (ModulationMark):
// bank tune (pitch and fine routes), level, vibrato depth and exciter blend
// (noise level), the filter cutoffs and the route amounts A and B. Reads
// only the published display values and the parameters; a control repaints
// only when its mark moves, so nothing is drawn while nothing modulates.
class ModulationDisplay
{
public:
    explicit ModulationDisplay (EditorContext&);

    // How a destination's sum m moves a control's plain value v.
    enum class Effect
    {
        addCents1200,   // pitch, octaves: v + 1200 m
        addCents100,    // fine tune: v + 100 m
        addUnits,       // vibrato depth, route amounts: v + m
        scaleGain,      // bank level: v (1 + m), not below 0
        scaleNoise,     // noise level on the exciter blend: v min (2, max (0, m))
        octaves4        // cutoff: v 2^(4 m)
    };
    struct Route
    {
        int destination;
        Effect effect;
    };

    // The control's mark goes on `control`; `repaintTarget` is what draws it.
    void add (juce::Slider& control, juce::Component& repaintTarget, const juce::String& parameterId, std::vector<Route> routes);

    // Each refresh with the followed voice (-1: none). True when a mark changed.
    bool refresh (int voice);

    // The position a control's mark takes for the given sums: nothing when
    // no route of it is routed (bit d of `routed`).
    struct Target;
    static std::optional<float> positionFor (const Target&, float plainValue, std::uint32_t routed, const float* sums);

    struct Target
    {
        juce::Slider* control = nullptr;
        juce::Component* repaintTarget = nullptr;
        juce::RangedAudioParameter* parameter = nullptr;
        const std::atomic<float>* raw = nullptr;
        std::vector<Route> routes;
    };

private:
    EditorContext& context;
    std::vector<Target> targets;
};
