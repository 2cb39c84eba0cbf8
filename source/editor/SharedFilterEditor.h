#pragma once

#include "editor/ControlSlider.h"
#include "editor/EditorContext.h"
#include "editor/FilterResponse.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// One of the two output filters: cutoff, resonance and pan knobs, type
// selector (and on the first the topology of the pair), and its response
// measured by running the filter itself (FilterResponse). The response is
// costly (768 filter steps per pixel column), so its path is kept with the
// settings and plot size it was measured for, and only the plot repaints
// when those change.
class SharedFilterEditor : public juce::Component
{
public:
    // filterIndex 0 or 1.
    SharedFilterEditor (EditorContext&, int filterIndex);

    // The editor's timer: repaints the plot when the filter's cutoff,
    // resonance, type or the host's rate moved (automation included).
    void refresh();

    // "filter<n>-control/<name>" from the skin, else the fallback. Names:
    // "topology", "type", "cutoff", "resonance", "pan", "response".
    juce::Rectangle<int> layoutBounds (const juce::String& name, juce::Rectangle<int> fallback) const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    int getFilterIndex() const noexcept { return filterIndex; }

    // What the plot shows now: the raw parameter values and the host's rate.
    FilterResponse::Settings currentSettings() const;

    // Controls, for the window's checks and tests. The topology selector
    // exists on the first filter only.
    juce::Slider& getCutoffKnob() noexcept { return cutoff; }
    juce::Slider& getResonanceKnob() noexcept { return resonance; }
    juce::Slider& getPanKnob() noexcept { return pan; }
    juce::ComboBox& getTypeSelector() noexcept { return type; }
    juce::ComboBox* getTopologySelector() noexcept { return topology.get(); }

    juce::Rectangle<float> getPlotBounds() const noexcept { return plot; }
    // The response as last measured (paint measures when stale).
    const juce::Path& getResponsePath() const noexcept { return responsePath; }
    // How often the response was measured: repaints for other reasons must
    // not add to it.
    int responseComputations() const noexcept { return computations; }
    // Measures now if the plot is stale.
    void updateResponse();

private:
    void setUpKnob (juce::Slider&, const char* suffix, int textBoxWidth);
    void bind (juce::ComboBox&, const juce::String& parameterId);
    juce::String parameterId (const char* suffix) const;
    bool responseIsStale() const;

    EditorContext& context;
    const int filterIndex;

    ControlSlider cutoff { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    ControlSlider resonance { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    ControlSlider pan { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::ComboBox type;
    std::unique_ptr<juce::ComboBox> topology;

    // After the controls: unbound first.
    std::vector<std::unique_ptr<ParameterBinding>> bindings;

    const std::atomic<float>* rawCutoff = nullptr;
    const std::atomic<float>* rawResonance = nullptr;
    const std::atomic<float>* rawType = nullptr;

    juce::Rectangle<float> plot;

    // The measured response and what it was measured for.
    juce::Path responsePath;
    FilterResponse::Settings measuredFor;
    int measuredWidth = -1;
    float measuredHeight = -1.0f;
    bool measured = false;
    int computations = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedFilterEditor)
};
