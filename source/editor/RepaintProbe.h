#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Counts how often a component is painted and asked to repaint, for the
// editor's cost measurement and for tests of what repaints. It stands in as
// the component's cached image and passes every call straight through
// (nothing is cached), so it changes nothing about drawing; a component
// buffered to an image loses its buffer while probed. Message thread only.
namespace RepaintProbe
{
struct Counts
{
    long paints = 0;     // painted as part of a window paint
    long requests = 0;   // repaint() calls (whole or part)
    juce::Rectangle<int> requested;   // the union of the areas asked for
};

// The counts stay valid after the component is gone.
std::shared_ptr<const Counts> attach (juce::Component&);
} // namespace RepaintProbe
