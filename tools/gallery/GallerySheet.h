#pragma once

#include "editor/LabeledSlider.h"
#include "editor/VorlinLookAndFeel.h"
#include "skin/VorlinSkin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// One sheet of every control style in one theme: knobs, horizontal and
// vertical sliders, combo boxes, buttons, LabeledSliders and a display
// trace, each idle and, where it has them, hovered, pressed and dragged
// (drawn through the painters with the state given, since no mouse is
// there).
class GallerySheet : public juce::Component
{
public:
    explicit GallerySheet (const juce::String& theme);
    ~GallerySheet() override;

    void paint (juce::Graphics&) override;

    static constexpr int sheetWidth = 1040, sheetHeight = 960;

private:
    VorlinSkin skin;
    VorlinLookAndFeel lookAndFeel;
    std::vector<std::unique_ptr<juce::Component>> controls;

    struct Caption
    {
        juce::Rectangle<int> area;
        juce::String text;
        bool heading;
    };
    std::vector<Caption> captions;
    std::vector<juce::Rectangle<int>> plates;

    template <typename ComponentType>
    ComponentType& add (std::unique_ptr<ComponentType> c, juce::Rectangle<int> bounds, const juce::String& caption);
    void heading (int y, const juce::String& text);
    void plate (juce::Rectangle<int> area) { plates.push_back (area); }

    void addKnobs (int y);
    void addHorizontalSliders (int y);
    void addComboBoxes (int y);
    void addButtons (int y);
    void addLabeledSliders (int y);
    void addVerticalAndGlow (int y);
};
