#pragma once

#include "editor/ControlSlider.h"
#include "editor/LabeledSliderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A compact labelled slider for the bank panels: a horizontal (or vertical)
// slider with its label below, inline at the left, or a caption at each end
// for a blend between two things, and a value readout while dragged.
//
// The owner configures `slider` (a parameter attachment sets the range),
// sets the flags and colours, and repaints. The slider's onValueChange
// keeps its tooltip at the value with one decimal; a panel that attaches a
// parameter replaces it with one that shows the parameter's text when
// `valueTooltip` is set.
class LabeledSlider : public juce::Component
{
public:
    enum class Orientation
    {
        horizontal = 0,
        vertical = 1
    };

    struct Colours
    {
        juce::Colour outline { 0xff34d1ff };
        juce::Colour background { 0xff1a1a1a };
        juce::Colour fill { 0xff1a6a7a };
        juce::Colour text { juce::Colours::white.withAlpha (0.9f) };
    };

    LabeledSlider (const juce::String& label, Orientation orientation);
    ~LabeledSlider() override;

    // The colours here and of the slider's handle.
    void setColours (const Colours&);
    const Colours& getColours() const noexcept { return colours; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    LabeledSliderLookAndFeel lookAndFeel;

public:
    ControlSlider slider;
    juce::String label;
    const Orientation orientation;
    bool strongCentreLine = false;   // passed to the track painter
    bool trackStyle = false;         // a drawn track under the handle, smaller label
    bool drawFrame = true;           // without the track: a framed box behind the slider
    bool valueTooltip = true;        // tooltip follows the parameter's value text
    bool inlineLabel = false;        // label at the left end instead of below
    juce::String leftCaption, rightCaption;   // both set: captions replace the label
    bool markerFill = false;         // fill only a thin band at the value

private:
    Colours colours;

    bool hasCaptions() const { return leftCaption.isNotEmpty() || rightCaption.isNotEmpty(); }
    juce::Rectangle<float> trackBounds() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledSlider)
};
