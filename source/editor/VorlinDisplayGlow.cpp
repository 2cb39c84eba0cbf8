#include "editor/VorlinDisplayGlow.h"

#include <cmath>

namespace VorlinDisplayGlow
{
bool isLight (juce::Colour background)
{
    const float r = background.getFloatRed(), g = background.getFloatGreen(), b = background.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) > 0.55f;
}

void drawTraceGlow (juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> clipRect, juce::Colour colour,
                    float baseWidth, juce::Component& component, float intensity)
{
    const bool light = isLight (component.getLookAndFeel().findColour (juce::ComboBox::backgroundColourId));
    const juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved;
    const juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (clipRect.toNearestInt());
    g.setColour (colour.withAlpha (light ? 0.0275f : 0.05f));
    g.strokePath (path, juce::PathStrokeType (baseWidth + 10.0f * intensity, joint, cap));
    g.setColour (colour.withAlpha (light ? 0.06325f : 0.115f));
    g.strokePath (path, juce::PathStrokeType (baseWidth + 4.5f * intensity, joint, cap));
}
} // namespace VorlinDisplayGlow
