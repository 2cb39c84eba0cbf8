#pragma once

#include "editor/AboutTitle.h"
#include "editor/BankPanel.h"
#include "editor/ComputerKeyboard.h"
#include "editor/ControlButton.h"
#include "editor/ControlMenu.h"
#include "editor/ControlSlider.h"
#include "editor/EditPresses.h"
#include "editor/HistoryButtons.h"
#include "editor/EditorContext.h"
#include "editor/FrameClock.h"
#include "editor/FramePacer.h"
#include "editor/IdleTooltips.h"
#include "editor/LfoEditor.h"
#include "editor/MidiMappingsButton.h"
#include "editor/ModulationDisplay.h"
#include "editor/ModMatrixEditor.h"
#include "editor/MultiStageEnvelopeEditor.h"
#include "editor/Oscilloscope.h"
#include "editor/OutputMeter.h"
#include "editor/PresetHeader.h"
#include "editor/RecordingFitController.h"
#include "editor/RepaintStats.h"
#include "editor/SharedFilterEditor.h"
#include "editor/TuningMenu.h"
#include "editor/VorlinLookAndFeel.h"
#include "skin/VorlinSkin.h"
#include "update/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class VorlinV2AudioProcessor;

// The instrument's window: a design canvas from the skin, scaled to the
// window by one transform, holding the three bank panels, the modules and
// the preset header. One refresh every 33 ms brings every control and
// display up to date; the computer keyboard plays notes.
//
// When nothing moves the refresh slows to every 100 ms (FramePacer), its
// clock wakes only the message thread (FrameClock), and the window's own
// clock sleeps between repaints (cmake/patches/juce_gui_basics-idle-vblank.patch): wake-ups, not
// drawing, were what an idle window cost. A window without a peer
// refreshes nothing.
class VorlinV2AudioProcessorEditor : public juce::AudioProcessorEditor,
                                     public juce::FileDragAndDropTarget
{
public:
    explicit VorlinV2AudioProcessorEditor (VorlinV2AudioProcessor&);
    ~VorlinV2AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // An audio file dropped on the window becomes a sound fitted to it.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    RecordingFitController& getRecordingFit() noexcept { return recordingFit; }

    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;

    void applySkinPalette();
    void applyUpdateButtonColours();
    void applyThemeAppearance();

    // The update check's answer: "Update to v<version>" over the theme
    // selector.
    void showAvailableUpdate (const juce::String& version);

    // Module rectangles in canvas pixels (EditorLayout).
    juce::Rectangle<int> footerGroupBounds (const juce::String& name) const;
    juce::Rectangle<int> defaultFooterGroup (const juce::String& name) const;

    // The canvas the layout uses (the skin's, or a fallback).
    juce::Point<int> getCanvasSize() const noexcept { return canvasSize; }

    // One tick of the display refresh, in this order.
    enum class RefreshStep
    {
        controls,       // bound controls take automated values
        banks,          // response displays and resonator activity
        lfo,
        filters,
        scope,
        meter,
        matrix,         // and the modulation marks on its destinations
        envelopes,
        presetHeader // and the tuning menu and the MIDI bindings
    };
    // True when something moved: a voice sounds, the output is not
    // silent, a bound value changed.
    bool refreshDisplays();
    // Told after each step (for tests).
    std::function<void (RefreshStep)> onRefreshStep;

    // Children by role, for hosts' checks and tests.
    juce::Component& getCanvas() noexcept { return canvas; }
    juce::ComboBox& getThemeSelector() noexcept { return themeSelector; }
    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    const UpdateChecker& getUpdateChecker() const noexcept { return updateChecker; }
    juce::TextButton& getLimiterButton() noexcept { return limiterButton; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    BankPanel& getBankPanel (int index) noexcept { return *bankPanels[(size_t) juce::jlimit (0, 2, index)]; }
    Oscilloscope& getScope() noexcept { return scope; }
    OutputMeter& getMeter() noexcept { return meter; }
    LfoEditor& getLfoEditor() noexcept { return lfoEditor; }
    ModMatrixEditor& getMatrixEditor() noexcept { return matrixEditor; }
    MultiStageEnvelopeEditor& getEnvelopeEditor() noexcept { return envelopeEditor; }
    SharedFilterEditor& getFilterEditor (int index) noexcept { return index == 0 ? filter1 : filter2; }
    PresetHeader& getPresetHeader() noexcept { return presetHeader; }
    TuningMenu& getTuningMenu() noexcept { return tuningMenu; }
    MidiMappingsButton& getMidiMappings() noexcept { return midiMappings; }
    IdleTooltips& getTooltips() noexcept { return tooltips; }
    ComputerKeyboard& getComputerKeyboard() noexcept { return computerKeyboard; }
    const VorlinSkin& getSkin() const noexcept { return skin; }
    ControlMenu& getControlMenu() noexcept { return controlMenu; }
    EditorContext& getContext() noexcept { return context; }
    EditPresses& getEditPresses() noexcept { return editPresses; }
    HistoryButtons& getHistoryButtons() noexcept { return historyButtons; }

    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo; true when the key was one
    // of them.
    bool historyKey (const juce::KeyPress&);
    // After a pop-up menu closed: the keys belong to the window again.
    void returnKeyboardFocus();

    // The 14 knobs in footer-control order: "vibrato-speed" ... "master".
    static constexpr int numKnobs = 14;
    juce::Slider& getKnob (int index) noexcept { return knobs[(size_t) index].slider; }
    juce::Label& getKnobLabel (int index) noexcept { return knobs[(size_t) index].label; }
    static const char* knobControlName (int index);

    // Module titles: VIBRATO, MOD ROUTE, PEAK, NOISE, DELAY.
    juce::Label& getModuleTitle (int index) noexcept { return moduleTitles[(size_t) index]; }

    // One tick of the frame clock at nowMs: refreshes and returns the wait
    // until the next tick.
    int onFrame (double nowMs);

private:
    void keepKeyboardFocus();
    void chooseTheme();
    void layOutModules();
    void buildKnob (int index);

    struct Knob
    {
        ControlSlider slider { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
        juce::Label label;
    };

    VorlinV2AudioProcessor& processorRef;
    VorlinLookAndFeel lookAndFeel;
    VorlinSkin skin;     // the file: theme and palette, saved on changes
    VorlinSkin layout;   // what the window lays out from (EditorLayout::layoutFor)
    juce::Point<int> canvasSize;
    EditorContext context;

    juce::Component canvas;
    IdleTooltips tooltips { *this };
    FramePacer pacer;
    FrameClock frameClock { [this] { onFrameClock(); } };
    void onFrameClock();

    PresetHeader presetHeader { context };
    RecordingFitController recordingFit { processorRef, context, presetHeader };
    TuningMenu tuningMenu { context };
    MidiMappingsButton midiMappings { context };
    AboutTitle titleLabel;
    juce::ComboBox themeSelector;
    juce::TextButton updateButton { "Update available" };
    UpdateChecker updateChecker;

    std::array<Knob, numKnobs> knobs;
    std::array<juce::Label, 5> moduleTitles;
    juce::ComboBox modRouteSelector;
    MultiStageEnvelopeEditor envelopeEditor { context };
    LfoEditor lfoEditor { context };
    Oscilloscope scope;
    OutputMeter meter;
    ControlButton limiterButton { "LIMIT" };
    SharedFilterEditor filter1 { context, 0 };
    SharedFilterEditor filter2 { context, 1 };
    ModMatrixEditor matrixEditor { context };
    std::array<std::unique_ptr<BankPanel>, 3> bankPanels;
    ModulationDisplay modulationDisplay { context };
    void showModulationOnDestinations();

    // After the controls they bind: unbound before the controls go.
    std::vector<std::unique_ptr<ParameterBinding>> bindings;

    ComputerKeyboard computerKeyboard;
    std::vector<float> scopeSamples;

    HistoryButtons historyButtons { context.history };
    ControlMenu controlMenu { context, *this };
    EditPresses editPresses { canvas, context.history, controlMenu };

    // Only with VORLIN_REPAINT_STATS set (cost measurements).
    std::unique_ptr<RepaintStats> repaintStats;
    void watchRepaints();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlinV2AudioProcessorEditor)
};
