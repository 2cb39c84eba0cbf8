#pragma once

#include "editor/CachedLayer.h"
#include "editor/FineDrag.h"
#include "editor/ParameterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <complex>
#include <functional>
#include <vector>

// A bank's combined frequency response from 20 Hz to 20 kHz, computed from
// the resonators' own coefficient rule, with a handle per resonator to
// click, drag and scroll. It only draws and reports gestures: the editor's
// timer writes its data, the bank panel turns the callbacks into parameter
// changes.
class BankResponseComponent : public juce::Component,
                              public juce::TooltipClient,
                              public ParameterSource
{
public:
    static constexpr int numResonators = 4;

    struct Resonator
    {
        double frequency = 440.0;    // Hz
        double resonance = 0.5;      // 0 to 1
        double sampleRate = 44100.0;
        float gain = 0.0f;           // linear
        float activity = 0.0f;       // 0 to 1, lights the handle
        int overtone = 1;            // 1 to 11, the handle's label

        bool sameCurve (const Resonator& o) const noexcept
        {
            return frequency == o.frequency && resonance == o.resonance && sampleRate == o.sampleRate && gain == o.gain;
        }
    };

    BankResponseComponent();

    std::function<void (int)> onSelect;
    std::function<void (int)> onDragStart;
    std::function<void (int, float dx, float dy)> onDrag;
    std::function<void (int)> onDragEnd;
    std::function<void (int, float deltaY)> onWheel;
    std::function<void (juce::Point<int> screenPosition)> onMenuRequested;
    // A handle's parameters (level, tune, overtone) and their read-out.
    std::function<juce::StringArray (int)> handleParameters;
    std::function<juce::String (int)> handleReadout;

    juce::StringArray parametersAt (juce::Point<float> local) const override;
    // Hovering or dragging a handle: its level, tune and overtone.
    juce::String getTooltip() override;

    // New data from the editor's timer; repaints only what the picture
    // changes: the whole display for a new curve, handle or label, only the
    // glow around a handle whose activity moved visibly (an activity below
    // the glow threshold shows nothing).
    void setData (const std::array<Resonator, numResonators>&, double fundamental);
    const Resonator& getResonator (int index) const noexcept { return resonators[(size_t) juce::jlimit (0, 3, index)]; }
    double getFundamental() const noexcept { return fundamental; }

    void setDisplayColour (juce::Colour);
    juce::Colour getDisplayColour() const noexcept { return displayColour; }

    // From the bank panel; repaints when it changes.
    void setSelectedResonator (int index);
    int getSelectedResonator() const noexcept { return selected; }
    int getDraggedResonator() const noexcept { return dragged; }

    // Horizontal place of a frequency: 20 Hz at x = 7, 20 kHz at width - 7.
    float xForFrequency (double hz) const noexcept;
    // The first resonator whose handle's hot zone holds the point, or -1.
    int handleAt (juce::Point<float>) const noexcept;

    // |H| of one resonator's band-pass at `hz`; 0 where it contributes
    // nothing (at or above half its sample rate, say).
    static double magnitude (const Resonator&, double hz);
    // The sum the curve shows: each resonator weighted by its gain twice.
    static double total (const std::array<Resonator, numResonators>&, double hz);

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // The frequency axis's labels and their boxes, the unit last. "20" and
    // "Hz" keep 3 px inside the plot's ends; a value whose box would run
    // into the unit's is left out ("20k", which would straddle "Hz").
    struct AxisLabel
    {
        juce::String text;
        juce::Rectangle<int> box;
        juce::Justification justification;
    };
    std::vector<AxisLabel> axisLabels() const;

    // The area a handle's glow covers at an activity.
    juce::Rectangle<int> glowArea (int index, float activity) const;
    // Times the cached picture under and over the glows was drawn.
    int layerRenders() const noexcept { return under.renders(); }

    // Hot zone: at most this far down, and this far either side of a handle.
    static constexpr float hotZoneBottom = 51.0f;
    static constexpr float hotZoneHalfWidth = 16.0f;

private:
    void select (int index);
    void rebuildCurve();
    void invalidateLayers();
    // Under the glows: plot, grid, curve, the selected handle's column.
    // Over them: dots, lines, labels.
    void paintUnder (juce::Graphics&);
    void paintOver (juce::Graphics&);

    std::array<Resonator, numResonators> resonators {};
    double fundamental = 0.0;
    juce::Colour displayColour { 0xff34d1ff };
    int selected = 0;
    int dragged = -1;
    FineDrag fineDrag;   // Shift: a tenth of the pointer's travel

    // The curve for the data it was built from.
    juce::Path curve, area;
    bool curveValid = false;

    CachedLayer under, over;
    // Glow activity as last painted (0 where none showed).
    std::array<float, numResonators> paintedGlow {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankResponseComponent)
};
