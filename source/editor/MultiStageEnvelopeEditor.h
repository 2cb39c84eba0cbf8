#pragma once

#include "editor/CachedLayer.h"
#include "editor/EditorContext.h"
#include "editor/EnvelopeGeometry.h"
#include "editor/FineDrag.h"
#include "editor/ParameterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The four eight-stage envelopes (VOL, ENV 1-3) as a graph on a
// logarithmic time axis, with the play head of the voice the displays
// follow. Reads its parameters on every paint and writes them directly,
// one host gesture per write. The graph is kept as a picture until the
// envelope changes; on each tick of the editor's timer refresh() repaints
// the graph when the envelope changed, or just the play head's strip when
// only that moved.
class MultiStageEnvelopeEditor : public juce::Component,
                                 public juce::TooltipClient,
                                 public ParameterSource
{
public:
    explicit MultiStageEnvelopeEditor (EditorContext&);

    static constexpr int numEnvelopes = 4;
    static constexpr int numStages = EnvelopeGeometry::numStages;
    static constexpr const char* names[numEnvelopes] = { "VOL", "ENV 1", "ENV 2", "ENV 3" };
    // Press distance that picks a point or a curve handle.
    static constexpr float hitRadius = 12.0f;

    // (4, 39, W - 8, H - 42); no height when the panel is 42 px tall or less.
    juce::Rectangle<float> plotBounds() const;

    void selectEnvelope (int index);
    int getSelectedEnvelope() const noexcept { return selectedEnvelope; }

    // "env<e>_stage<k + 1><suffix>" of the shown envelope.
    juce::String stageId (const juce::String& suffix, int stageIndex) const;
    EnvelopeGeometry::Stages stageTimes() const;
    EnvelopeGeometry::Stages stageLevels() const;
    EnvelopeGeometry::Stages stageCurves() const;
    std::array<juce::Point<float>, numStages> getPoints (juce::Rectangle<float> plot) const;

    // The play head of the followed voice for the shown envelope: position
    // (seconds) and output level; false when no voice sounds.
    bool playHead (float& seconds, float& level) const;

    int getDraggedPoint() const noexcept { return draggedPoint; }

    // A point: its stage's time and level; a curve handle: its curve.
    juce::StringArray parametersAt (juce::Point<float> local) const override;
    // Hovering a point or handle: its values as the parameters read.
    juce::String getTooltip() override;
    // The dragged point's or handle's values, a line each.
    juce::String readout (int stage, bool curveHandle) const;
    // The time labels' white: readable on the plot in every theme.
    static constexpr float timeLabelAlpha = 0.5f;
    int getDraggedCurve() const noexcept { return draggedCurve; }

    // The editor's timer.
    void refresh();

    // The play head's strip for a time, 0 to 10 s.
    juce::Rectangle<int> playHeadArea (float seconds) const;
    // Times the graph under the play head was drawn.
    int graphRenders() const noexcept { return under.renders(); }

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::array<juce::TextButton, numEnvelopes> tabs;

private:
    enum Suffix { time, level, curve, numSuffixes };
    EnvelopeGeometry::Stages values (Suffix) const;
    // Gesture, value with host notification, gesture end. Nothing that is
    // not a number is ever written.
    void write (Suffix, int stageIndex, float plainValue);
    void dragPoint (juce::Point<float> pointer);
    void dragCurve (juce::Point<float> pointer);

    // What the cached graph shows.
    struct Picture
    {
        int envelope = -1, draggedPoint = -1, draggedCurve = -1;
        EnvelopeGeometry::Stages times {}, levels {}, curves {};
        bool operator== (const Picture& o) const noexcept
        {
            return envelope == o.envelope && draggedPoint == o.draggedPoint && draggedCurve == o.draggedCurve && times == o.times
                   && levels == o.levels && curves == o.curves;
        }
    };
    Picture currentPicture() const;
    struct Head
    {
        bool shown = false;
        float seconds = 0.0f, level = 0.0f;
    };
    void paintUnder (juce::Graphics&);
    void paintOver (juce::Graphics&);

    EditorContext& context;
    // Per envelope, per suffix, per stage.
    std::array<std::array<std::array<juce::RangedAudioParameter*, numStages>, numSuffixes>, numEnvelopes> parameters {};
    std::array<std::array<std::array<const std::atomic<float>*, numStages>, numSuffixes>, numEnvelopes> rawValues {};

    int selectedEnvelope = 0;
    int draggedPoint = -1, draggedCurve = -1;
    EnvelopeGeometry::Stages timesAtPress {};
    juce::Point<float> pressPosition;
    FineDrag fineDrag;   // Shift: a tenth of the pointer's travel
    float stageTimeAtPress = 0.001f;
    juce::Rectangle<int> titleArea;

    CachedLayer under, over;   // below and above the play head
    Picture painted;
    Head paintedHead;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiStageEnvelopeEditor)
};
