#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Part of a display that is costly to draw and rarely changes (a curve with
// its glow, grid and labels), kept as an image at the scale it is shown at.
// The owner invalidates it when what it shows changes; a repaint for any
// other reason (a moving play head, a glowing handle) only copies it.
class CachedLayer
{
public:
    void invalidate() noexcept { valid = false; }
    bool isValid() const noexcept { return valid; }

    // Draws the layer over `area` (component pixels), first rendering it
    // with `render` (in component pixels) when invalid, or when the area or
    // the window's scale changed.
    void draw (juce::Graphics&, juce::Rectangle<int> area, const std::function<void (juce::Graphics&)>& render);

    // Times the layer was rendered: what a cache is measured by.
    int renders() const noexcept { return renderCount; }

private:
    juce::Image image;
    juce::Rectangle<int> renderedArea;
    float renderedScale = 0.0f;
    bool valid = false;
    int renderCount = 0;
};
