#pragma once

#include "editor/RepaintProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// The editor's opt-in repaint counter for cost measurements
// (tools/editor-cost.sh): with VORLIN_REPAINT_STATS naming a file, the
// editor probes its components and rewrites that file about once a second
// with each one's paints and repaint requests so far. Without the variable
// nothing is probed and nothing of this runs.
class RepaintStats
{
public:
    // nullptr unless VORLIN_REPAINT_STATS is set and not empty.
    static std::unique_ptr<RepaintStats> fromEnvironment();

    explicit RepaintStats (juce::File output);

    void watch (juce::Component&, const juce::String& name);

    // The editor's timer; writes on every 30th call.
    void tick();
    // "time_ms <ms>" then "<paints> <requests> <name>" per component.
    juce::String report() const;

private:
    struct Entry
    {
        juce::String name;
        std::shared_ptr<const RepaintProbe::Counts> counts;
    };

    const juce::File output;
    std::vector<Entry> entries;
    int ticks = 0;
};
