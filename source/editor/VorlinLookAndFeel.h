#pragma once

#include "editor/HalvoricLookAndFeel.h"
#include "editor/VorlinSliderVisuals.h"

#include <functional>

// The editor's one look-and-feel, installed on the editor so every panel
// inherits it. Controls pick a variant by component identifier
// (VorlinStyles.h); colours come from the colour identifiers the editor
// fills from the skin palette, so a theme change restyles everything.
class VorlinLookAndFeel : public HalvoricLookAndFeel
{
public:
    // Buttons: tab variant ("LfoModeButton", "EnvelopeTab", "LimiterButton",
    // "MatrixRouteToggle"), the base's for "LfoSegment", else the toggle
    // variant, which draws nothing while off and idle.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;

    // Combo boxes: plain, flat or well variant; never an arrow.
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Horizontal styles through VorlinSliderVisuals over the slider's full
    // width; vertical ones through the base.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                           float endAngle, juce::Slider&) override;

    // Half the handle width: JUCE then maps the mouse onto the same
    // positions the handle is drawn at.
    int getSliderThumbRadius (juce::Slider&) override;

    // Called (later, on the message thread) after a pop-up menu drawn with
    // this look-and-feel has closed: a choice from it, or none. Without a
    // window manager nobody else gives the keyboard back to the window.
    std::function<void()> onPopupMenuClosed;
    void preparePopupMenuWindow (juce::Component&) override;

    static VorlinSliderVisuals::Metrics metricsFor (const juce::Slider&);
    static bool isHorizontalStyle (juce::Slider::SliderStyle);
};
