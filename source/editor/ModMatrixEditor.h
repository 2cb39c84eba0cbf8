#pragma once

#include "editor/ControlSlider.h"
#include "editor/ControlButton.h"
#include "editor/EditorContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The eight modulation slots as rows: a toggle showing the slot number,
// source, destination and amount. No bindings: the controls write their
// parameter when the user changes them, and refresh(), on every timer tick,
// shows the parameters (automation too) and styles each row by whether its
// slot is on.
class ModMatrixEditor : public juce::Component
{
public:
    explicit ModMatrixEditor (EditorContext&);
    ~ModMatrixEditor() override;

    static constexpr int numSlots = 8;

    // Item k (ID k + 1) stands for the parameter's choice k.
    static const juce::StringArray& sourceNames();        // 11
    static const juce::StringArray& destinationNames();   // 17

    // The editor's timer: every slot's values into its row, restyling the
    // rows whose slot was switched (or whose colours changed).
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    struct Row
    {
        ControlButton toggle;
        juce::ComboBox source, destination;
        ControlSlider amount { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
        juce::Rectangle<int> bounds;
        bool shownEnabled = false;   // the state the row is styled for
    };
    Row& getRow (int index) noexcept { return rows[(size_t) juce::jlimit (0, numSlots - 1, index)]; }

    // Column headers: the first row's source, destination and amount columns.
    juce::Rectangle<int> getSourceHeader() const noexcept { return sourceHeader; }
    juce::Rectangle<int> getDestinationHeader() const noexcept { return destinationHeader; }
    juce::Rectangle<int> getAmountHeader() const noexcept { return amountHeader; }

    // A row's colours, on or off.
    struct RowStyle
    {
        juce::Colour text, accent, body, outline;
        juce::Colour toggleOn, toggleOffText, toggleOnText;
    };
    RowStyle rowStyle (bool enabled) const;

private:
    struct Slot
    {
        juce::RangedAudioParameter* enabled = nullptr;
        juce::RangedAudioParameter* source = nullptr;
        juce::RangedAudioParameter* destination = nullptr;
        juce::RangedAudioParameter* amount = nullptr;
        bool amountGestureOpen = false;
    };

    // The colours the rows were styled from.
    struct Inputs
    {
        juce::Colour labelText, active, control, track, background;
        bool operator!= (const Inputs& o) const noexcept
        {
            return labelText != o.labelText || active != o.active || control != o.control || track != o.track || background != o.background;
        }
    };
    Inputs currentInputs() const;
    void applyRowStyle (Row&, bool enabled);

    // Writes from the controls; none while refresh() shows values.
    void write (juce::RangedAudioParameter*, float plainValue);
    void writeAsGesture (juce::RangedAudioParameter*, float plainValue);
    void switchOnIfUnused (int slotIndex);

    EditorContext& context;
    std::array<Row, numSlots> rows;
    std::array<Slot, numSlots> slots;
    juce::Rectangle<int> sourceHeader, destinationHeader, amountHeader;
    bool refreshing = false;
    Inputs styledWith;
    bool styled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModMatrixEditor)
};
