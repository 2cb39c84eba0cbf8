#pragma once

#include "editor/ControlSlider.h"
#include "editor/ControlButton.h"
#include "editor/CachedLayer.h"
#include "editor/EditorContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The four LFOs in one panel: tabs choose the LFO, one set of unattached
// controls edits it, a small plot shows one cycle and the current phase.
// The controls write the chosen LFO's parameters themselves (no gestures),
// and refresh() copies its values back on every tick of the editor's timer.
// The plot is kept as a picture until the wave changes; a moving marker
// repaints only its own strip.
class LfoEditor : public juce::Component
{
public:
    explicit LfoEditor (EditorContext&);

    static constexpr int numLfos = 4;

    // The editor's timer: the chosen LFO's values into the controls.
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    // The marker's strip (line and dot) at a point of the display.
    juce::Rectangle<int> markerArea (juce::Point<float> marker) const;
    // Times the picture under the marker was drawn.
    int pictureRenders() const noexcept { return picture.renders(); }

    // Tab i clicked: shows LFO i (0 to 3) without writing anything.
    void selectLfo (int index);
    int getSelectedLfo() const noexcept { return selectedLfo; }

    // Division menu order (item IDs 1 to 8) and the parameter's own order.
    static constexpr const char* divisionNames[8] = { "4/1", "2/1", "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" };
    static int divisionParameterIndex (int displayIndex);
    static int divisionDisplayIndex (int parameterIndex);

    // "lfo-control/" + name from the skin, else the fallback.
    juce::Rectangle<int> layoutBounds (const juce::String& name, juce::Rectangle<int> fallback) const;

    // The chosen LFO's parameter for a control ("waveform", "division",
    // "sync", "global", "rate", "shape"), or nullptr.
    juce::RangedAudioParameter* parameterFor (const juce::String& control) const;

    // The marker's phase: the global clock's for a free-running LFO, else
    // the followed voice's, else 0.
    float markerPhase() const;

    // One cycle of `waveform` at `shape` across `area`, a point per pixel
    // column, and where the marker sits at `phase`.
    static juce::Path wavePath (juce::Rectangle<float> area, float shape, int waveform);
    static juce::Point<float> markerPoint (juce::Rectangle<float> area, float phase, float shape, int waveform);

    juce::Rectangle<float> getDisplayArea() const noexcept { return displayArea; }
    juce::Rectangle<float> getTabStripArea() const noexcept { return tabStripArea; }

    std::array<juce::TextButton, numLfos> tabs;
    juce::Label heading;
    juce::ComboBox waveformBox, divisionBox;
    ControlButton syncButton { "SYNC" }, globalButton { "GLOBAL" };
    ControlSlider rateSlider, shapeSlider;

private:
    void configureSlider (juce::Slider&, const juce::String& name, double minimum, double maximum);
    // Sets the chosen LFO's parameter, notifying the host; a missing
    // parameter or a value that is not a number is skipped.
    void write (const juce::String& control, float plainValue);
    // The chosen LFO's atomic plain value of a control (cached pointers: the
    // timer reads six values 30 times a second).
    enum Control { waveform, division, sync, global, rate, shape, numControls };
    float raw (Control) const;

    // What the cached picture shows.
    struct Shown
    {
        int lfo = -1, waveform = -1;
        float shape = 0.0f;
        bool operator== (const Shown& o) const noexcept { return lfo == o.lfo && waveform == o.waveform && shape == o.shape; }
    };
    Shown currentShown() const { return { selectedLfo, (int) raw (waveform), raw (shape) }; }
    void paintPicture (juce::Graphics&);
    // SYNC on: the division is what counts, the rate's Hz text goes; off:
    // the other way round.
    void showRateOrDivision (bool synced);
    void nameParameters();

    EditorContext& context;
    std::array<std::array<const std::atomic<float>*, numControls>, numLfos> rawValues {};
    CachedLayer picture;
    Shown shown;       // what the picture was last drawn from (paint)
    Shown requested;   // what the last whole repaint was asked for (refresh)
    juce::Point<float> paintedMarker;
    bool markerPainted = false;
    int selectedLfo = 0;
    bool refreshing = false;
    juce::Rectangle<float> tabStripArea, displayArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoEditor)
};
