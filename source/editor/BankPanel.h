#pragma once

#include "editor/ControlSlider.h"
#include "editor/BankResponseComponent.h"
#include "editor/EditorContext.h"
#include "editor/LabeledSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

// Every control of one resonator bank: pitch, exciter blend, filter
// routing, velocity, vibrato, distortion and level, and per resonator its
// overtone, level, fine tune and resonance. Embeds the bank's response
// display, keeps the selected resonator, and offers harmonic-series
// presets on a right click. Layout from the skin's "bank-group/" and
// "bank-control/" rectangles, with fallbacks.
class BankPanel : public juce::Component
{
public:
    // bankIndex 0 to 2 (bank 1 to 3).
    BankPanel (EditorContext&, int bankIndex);
    ~BankPanel() override;

    static constexpr int numResonators = 4;
    // Below this knob height a wide route row puts its caption beside the
    // knob instead of under it.
    static constexpr int routeKnobMinimum = 24;

    // Bank 1 amber, 2 blue, 3 green.
    static juce::Colour bankColour (int bankIndex);

    // Title and caption colours from the skin's palette and theme.
    void applyPaletteColours();
    void refreshResonatorSelectionStyle();

    // The editor's timer: the response display's data from the bank's
    // parameters, the panel's controls and the published resonator meters
    // of `voice` (-1: none sounding).
    void refreshDisplay (int voice, double sampleRate);

    // Clamped to 0..3; restyles only when it changes.
    void selectResonator (int index);
    int getSelectedResonator() const noexcept { return selectedResonator; }

    // The parameter "b<bank>_f<index + 1>_<suffix>", or nullptr.
    juce::RangedAudioParameter* resonatorParameter (int resonatorIndex, const juce::String& suffix) const;
    // Snapped and clamped to the parameter's range, host notified; opens no
    // gesture of its own.
    void setParameterValue (juce::RangedAudioParameter&, double value);

    // Items: headers -1 and -2; 1-3 sawtooth, square, triangle on this
    // bank; 4-6 the same across all three banks.
    juce::PopupMenu createHarmonicSeriesMenu() const;
    void showHarmonicSeriesMenu (juce::Point<int> screenPosition);
    void applyHarmonicSeries (int menuItemId);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    int getBankIndex() const noexcept { return bankIndex; }
    BankResponseComponent& getResponse() noexcept { return response; }

    struct ResonatorRow
    {
        juce::ComboBox overtone;
        LabeledSlider level { {}, LabeledSlider::Orientation::horizontal };
        LabeledSlider fine { {}, LabeledSlider::Orientation::horizontal };
        LabeledSlider resonance { {}, LabeledSlider::Orientation::horizontal };
        juce::Label levelLabel, fineLabel, resonanceLabel;
        juce::Rectangle<int> highlight;
    };
    ResonatorRow& getRow (int index) noexcept { return rows[(size_t) juce::jlimit (0, 3, index)]; }

    juce::Label& getTitle() noexcept { return title; }
    juce::Label& getRouteCaption() noexcept { return routeCaption; }
    LabeledSlider& getExciter() noexcept { return exciter; }
    LabeledSlider& getTune() noexcept { return tune; }
    LabeledSlider& getVelocity() noexcept { return velocity; }
    LabeledSlider& getVibrato() noexcept { return vibrato; }
    juce::ComboBox& getOctave() noexcept { return octave; }
    juce::ComboBox& getSemitone() noexcept { return semitone; }
    juce::Slider& getRouteKnob() noexcept { return route; }
    juce::Slider& getDistortionKnob() noexcept { return distortion; }
    juce::Slider& getLevelKnob() noexcept { return outputLevel; }

    // Group plates as laid out: left column, output, filters.
    juce::Rectangle<int> getColumnBounds() const noexcept { return column; }
    juce::Rectangle<int> getOutputBounds() const noexcept { return outputGroup; }
    juce::Rectangle<int> getFiltersBounds() const noexcept { return filtersGroup; }

private:
    juce::String bankPrefix() const;
    juce::Rectangle<int> groupBounds (const juce::String& name, juce::Rectangle<int> fallback) const;
    juce::Rectangle<int> controlBounds (const juce::String& name, juce::Rectangle<int> fallback) const;

    void bind (juce::Slider&, const juce::String& parameterId);
    void bind (juce::ComboBox&, const juce::String& parameterId);
    void bindLabeled (LabeledSlider&, const juce::String& parameterId);
    void styleLabeled (LabeledSlider&);
    void setUpKnob (juce::Slider&, const juce::String& parameterId);
    void layOutFilters (juce::Rectangle<int>);
    void layOutOutput (juce::Rectangle<int>);

    // Response display gestures.
    void startDrag (int index);
    void drag (int index, float dx, float dy);
    void endDrag();
    void wheel (int index, float deltaY);

    juce::Colour paletteColour (const char* name, juce::Colour fallback) const;

    EditorContext& context;
    const int bankIndex;
    const juce::Colour colour;

    juce::Label title;
    BankResponseComponent response;
    std::array<ResonatorRow, numResonators> rows;
    juce::ComboBox octave, semitone;
    ControlSlider route { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    juce::Label routeCaption;
    LabeledSlider tune { "TUNE", LabeledSlider::Orientation::horizontal };
    LabeledSlider exciter { {}, LabeledSlider::Orientation::horizontal };
    LabeledSlider velocity { "VELOCITY", LabeledSlider::Orientation::horizontal };
    LabeledSlider vibrato { "VIBRATO", LabeledSlider::Orientation::horizontal };
    ControlSlider distortion { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    ControlSlider outputLevel { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };

    // After the controls: unbound first.
    std::vector<std::unique_ptr<ParameterBinding>> bindings;

    int selectedResonator = 0;

    // A response-display drag: the resonator, its parameters, their values
    // at the press and which gestures are open.
    struct Drag
    {
        int resonator = -1;
        juce::RangedAudioParameter* level = nullptr;
        juce::RangedAudioParameter* fine = nullptr;
        juce::RangedAudioParameter* overtone = nullptr;
        double startLevel = 0.0, startFine = 0.0, startOvertone = 0.0;
        bool levelOpen = false, fineOpen = false, overtoneOpen = false;
    } dragState;

    // Raw values the response display is computed from.
    const std::atomic<float>* rawOctave = nullptr;
    const std::atomic<float>* rawSemi = nullptr;
    const std::atomic<float>* rawFine = nullptr;
    struct RawResonator
    {
        const std::atomic<float>* overtone = nullptr;
        const std::atomic<float>* fine = nullptr;
        const std::atomic<float>* resonance = nullptr;
    };
    std::array<RawResonator, numResonators> rawResonators {};

    // Laid out by resized().
    juce::Rectangle<int> column, outputGroup, filtersGroup;

    JUCE_DECLARE_WEAK_REFERENCEABLE (BankPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankPanel)
};
