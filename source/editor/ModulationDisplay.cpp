#include "editor/ModulationDisplay.h"

#include "editor/ModulationMark.h"

#include <cmath>

ModulationDisplay::ModulationDisplay (EditorContext& c) : context (c) {}

void ModulationDisplay::add (juce::Slider& control, juce::Component& repaintTarget, const juce::String& parameterId, std::vector<Route> routes)
{
    auto* parameter = context.parameter (parameterId);
    const auto* raw = context.rawValue (parameterId);
    if (parameter == nullptr || raw == nullptr)
        return;
    targets.push_back ({ &control, &repaintTarget, parameter, raw, std::move (routes) });
}

std::optional<float> ModulationDisplay::positionFor (const Target& t, float v, std::uint32_t routed, const float* sums)
{
    bool any = false;
    for (const auto& r : t.routes)
    {
        if ((routed & (1u << r.destination)) == 0)
            continue;
        any = true;
        const float m = sums[r.destination];
        switch (r.effect)
        {
            case Effect::addCents1200: v += 1200.0f * m; break;
            case Effect::addCents100: v += 100.0f * m; break;
            case Effect::addUnits: v += m; break;
            case Effect::scaleGain: v *= juce::jmax (0.0f, 1.0f + m); break;
            case Effect::scaleNoise: v *= juce::jlimit (0.0f, 2.0f, m); break;
            case Effect::octaves4: v *= std::exp2 (4.0f * m); break;
        }
    }
    if (! any || ! std::isfinite (v))
        return std::nullopt;
    const auto& range = t.parameter->getNormalisableRange();
    return range.convertTo0to1 (juce::jlimit (range.start, range.end, v));
}

bool ModulationDisplay::refresh (int voice)
{
    std::uint32_t routed = 0;
    std::array<float, DisplayState::numDestinations> sums {};
    if (voice >= 0 && voice < DisplayState::numVoices)
    {
        const auto& shown = context.display.voices[(size_t) voice];
        routed = shown.modulatedDestinations.load (std::memory_order_relaxed);
        for (int d = 0; d < DisplayState::numDestinations; ++d)
            if ((routed & (1u << d)) != 0)
                sums[(size_t) d] = shown.modulation[(size_t) d].load (std::memory_order_relaxed);
    }

    bool changed = false;
    for (const auto& t : targets)
    {
        const auto position = routed == 0 ? std::nullopt
                                          : positionFor (t, t.raw->load (std::memory_order_relaxed), routed, sums.data());
        if (ModulationMark::set (*t.control, position))
        {
            t.repaintTarget->repaint();
            changed = true;
        }
    }
    return changed;
}
