#pragma once

#include "render/Renderer.h"

#include <ostream>

// A one-line progress bar for a terminal, redrawn at most ten times a second.
class ProgressDisplay
{
public:
    ProgressDisplay (std::ostream& terminal, bool enabled);

    void update (const RenderProgress& progress);

    // Clears the line, so that what follows starts on a clean one.
    void finish();

    // "[########------------]  40%  1.6 / 4.0 s", then "tail 2.3 s".
    static juce::String formatLine (const RenderProgress& progress);

private:
    std::ostream& out;
    bool enabled;
    bool drawn = false;
    double lastDrawMs = 0.0;
};

// "out.wav: rendered 12.4 s in 0.31 s (40x real time), peak -3.2 dBFS"
juce::String formatSummary (const juce::String& outputName, double renderedSeconds,
                            double elapsedSeconds, float peak);
