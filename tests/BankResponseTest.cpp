// The bank response display: its analytic curve against the resonator
// itself, hot zones, gestures and the amounts they write through the bank
// panel, and the sizes below which nothing is drawn.

#include "EditorFixture.h"
#include "EditorMouse.h"

#include "editor/BankResponseComponent.h"
#include "voice/dsp/KellettResonantBandpass.h"

#include <cmath>

namespace
{
using Resonator = BankResponseComponent::Resonator;

// The gain of the voices' own resonator at `hz`, measured on a small sine
// (small enough that its saturation term stays out of the way).
double measuredGain (double frequency, double resonance, double sampleRate, double hz)
{
    KellettResonantBandpass r;
    r.frequency = frequency;
    r.resonance = resonance;
    r.prepare (sampleRate);
    const double amplitude = 1e-3;
    const int settle = (int) sampleRate * 2, length = (int) sampleRate;
    double i = 0.0, q = 0.0;
    for (int n = 0; n < settle + length; ++n)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * n / sampleRate;
        const double y = r.process ((float) (amplitude * std::sin (phase)));
        if (n >= settle)
        {
            i += y * std::sin (phase);
            q += y * std::cos (phase);
        }
    }
    return 2.0 * std::sqrt (i * i + q * q) / length / amplitude;
}
} // namespace

TEST (BankResponse, AnalyticResponseMatchesTheResonatorItself)
{
    const struct { double frequency, resonance, hz; } cases[] = {
        { 440.0, 0.5, 440.0 }, { 440.0, 0.5, 220.0 }, { 440.0, 0.5, 3000.0 },
        { 1000.0, 0.0, 1000.0 }, { 1000.0, 0.9, 1000.0 }, { 1000.0, 0.9, 1200.0 }, { 5000.0, 0.7, 2500.0 },
    };
    for (const auto& c : cases)
    {
        Resonator r;
        r.frequency = c.frequency;
        r.resonance = c.resonance;
        r.sampleRate = 48000.0;
        const double shown = BankResponseComponent::magnitude (r, c.hz);
        const double measured = measuredGain (c.frequency, c.resonance, 48000.0, c.hz);
        EXPECT_NEAR (shown, measured, 0.01 * measured) << c.frequency << " Hz, q " << c.resonance << ", at " << c.hz << " Hz";
    }
}

TEST (BankResponse, WhatContributesAndHowGainWeighs)
{
    Resonator r;
    r.frequency = 1000.0;
    r.sampleRate = 44100.0;
    EXPECT_EQ (BankResponseComponent::magnitude (r, 22050.0), 0.0) << "at half the rate";
    EXPECT_EQ (BankResponseComponent::magnitude (r, 0.0), 0.0);
    r.sampleRate = 0.0;
    EXPECT_EQ (BankResponseComponent::magnitude (r, 1000.0), 0.0);

    // Above half the rate: no contribution, the handle at the right edge.
    std::array<Resonator, 4> rs {};
    for (auto& x : rs)
        x.sampleRate = 44100.0;
    rs[0].frequency = 30000.0;
    rs[0].gain = 1.0f;
    EXPECT_EQ (BankResponseComponent::total (rs, 30000.0), 0.0);
    BankResponseComponent display;
    display.setSize (314, 100);
    EXPECT_FLOAT_EQ (display.xForFrequency (30000.0), 307.0f);
    EXPECT_FLOAT_EQ (display.xForFrequency (10.0), 7.0f);
    EXPECT_NEAR (display.xForFrequency (20.0 * std::sqrt (1000.0)), 157.0f, 0.001f);

    // All gains 0: nothing above the floor anywhere.
    rs[0].frequency = 1000.0;
    for (auto& x : rs)
        x.gain = 0.0f;
    for (const double hz : { 20.0, 500.0, 1000.0, 19000.0 })
        EXPECT_EQ (BankResponseComponent::total (rs, hz), 0.0);

    // The gain counts twice: -6 dB on the slider is -12 dB on the curve.
    rs[0].gain = 1.0f;
    const double full = BankResponseComponent::total (rs, 1000.0);
    rs[0].gain = 0.5f;
    EXPECT_NEAR (20.0 * std::log10 (BankResponseComponent::total (rs, 1000.0) / full), -12.04, 0.01);
}

TEST (BankResponse, NothingIsDrawnBelow22By20)
{
    const struct { int w, h; bool drawn; } cases[] = { { 21, 60, false }, { 60, 19, false }, { 22, 20, true } };
    for (const auto& c : cases)
    {
        BankResponseComponent display;
        display.setSize (c.w, c.h);
        const auto image = display.createComponentSnapshot (display.getLocalBounds());
        bool any = false;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                any = any || image.getPixelAt (x, y).getAlpha() != 0;
        EXPECT_EQ (any, c.drawn) << c.w << "x" << c.h;
    }
}

TEST (BankResponse, AxisLabelsStayInsideThePlotAndClearOfTheUnit)
{
    // At the embedded skin's width "20k" would be drawn across "Hz", and
    // "20" and "Hz" centred on the plot's ends would be crossed by its frame.
    const struct { int w, h; const char* expected; } cases[] = {
        { 734, 133, "20 50 100 200 500 1k 2k 5k 10k Hz" },
        { 300, 80, "20 50 100 200 500 1k 2k 5k Hz" },
    };
    for (const auto& c : cases)
    {
        BankResponseComponent display;
        display.setSize (c.w, c.h);
        const auto labels = display.axisLabels();
        ASSERT_FALSE (labels.empty());
        juce::StringArray texts;
        for (const auto& label : labels)
            texts.add (label.text);
        EXPECT_EQ (texts.joinIntoString (" "), c.expected) << c.w;

        const int top = c.h - 6 - 14, plotRight = c.w - 7;
        const auto& first = labels.front();
        EXPECT_EQ (first.box, juce::Rectangle<int> (10, top, 28, 12)) << c.w;
        EXPECT_EQ (first.justification, juce::Justification (juce::Justification::centredLeft)) << c.w;
        const auto& unit = labels.back();
        EXPECT_EQ (unit.box, juce::Rectangle<int> (plotRight - 3 - 18, top, 18, 12)) << c.w;
        EXPECT_EQ (unit.justification, juce::Justification (juce::Justification::centredRight)) << c.w;
        for (size_t i = 0; i + 1 < labels.size(); ++i)
            EXPECT_FALSE (labels[i].box.intersects (unit.box)) << labels[i].text << " at " << c.w;
        // The values between keep their places, centred on their frequency.
        EXPECT_EQ (labels[5].box, juce::Rectangle<int> (juce::roundToInt (display.xForFrequency (1000.0) - 14.0f), top, 28, 12)) << c.w;
    }
}

TEST (BankResponse, HotZonesAndSelection)
{
    BankResponseComponent display;
    display.setSize (734, 133);
    std::array<Resonator, 4> rs {};
    const double hz[] = { 100.0, 1000.0, 1000.0, 8000.0 };
    for (int i = 0; i < 4; ++i)
        rs[(size_t) i].frequency = hz[i];
    display.setData (rs, 100.0);

    const float x1 = display.xForFrequency (1000.0);
    const struct { float x, y; int hit; } cases[] = {
        { x1, 51.0f, 1 },  { x1, 52.0f, -1 },          // 51 px down at most
        { x1 + 16.0f, 10.0f, 1 }, { x1 - 16.0f, 0.0f, 1 }, { x1 + 16.5f, 10.0f, -1 },
        { display.xForFrequency (100.0), 20.0f, 0 }, { display.xForFrequency (8000.0), 20.0f, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (display.handleAt ({ c.x, c.y }), c.hit) << c.x << ", " << c.y;

    // A press that hits nothing selects nothing and starts no drag.
    std::vector<std::string> calls;
    display.onSelect = [&] (int i) { calls.push_back ("select " + std::to_string (i)); };
    display.onDragStart = [&] (int i) { calls.push_back ("start " + std::to_string (i)); };
    display.onDrag = [&] (int i, float dx, float dy) { calls.push_back ("drag " + std::to_string (i) + " " + std::to_string ((int) dx) + " " + std::to_string ((int) dy)); };
    display.onDragEnd = [&] (int i) { calls.push_back ("end " + std::to_string (i)); };
    display.onWheel = [&] (int i, float dy) { calls.push_back ("wheel " + std::to_string (i) + " " + std::to_string (dy)); };

    display.mouseDown (EditorMouse::at (display, { x1, 60.0f }));
    display.mouseDrag (EditorMouse::at (display, { x1 + 30.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (x1, 60.0f)));
    display.mouseUp (EditorMouse::at (display, { x1 + 30.0f, 60.0f }));
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (display.getSelectedResonator(), 0);

    // The lower-numbered of two overlapping handles; offsets rounded.
    display.mouseDown (EditorMouse::at (display, { x1, 20.0f }));
    display.mouseDrag (EditorMouse::at (display, { x1 + 10.6f, 12.4f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (x1, 20.0f)));
    display.mouseUp (EditorMouse::at (display, { x1 + 10.6f, 12.4f }));
    display.mouseUp (EditorMouse::at (display, { x1, 20.0f }));   // no drag in progress: nothing
    const std::vector<std::string> expected { "select 1", "start 1", "drag 1 11 -8", "end 1" };
    EXPECT_EQ (calls, expected);
    EXPECT_EQ (display.getSelectedResonator(), 1);
    EXPECT_EQ (display.getDraggedResonator(), -1);

    // Horizontal scrolling only: nothing. A wheel selects what it turns.
    calls.clear();
    display.mouseWheelMove (EditorMouse::at (display, { display.xForFrequency (8000.0), 10.0f }), EditorMouse::wheel (0.0f));
    EXPECT_TRUE (calls.empty());
    display.mouseWheelMove (EditorMouse::at (display, { display.xForFrequency (8000.0), 10.0f }), EditorMouse::wheel (0.5f));
    EXPECT_EQ (calls, (std::vector<std::string> { "select 3", "wheel 3 0.500000" }));
    EXPECT_EQ (display.getSelectedResonator(), 3);

    // The right button away from the handles asks for the display's menu,
    // nothing else; on a handle the handle's own menu comes from the editor.
    calls.clear();
    int menus = 0;
    display.onMenuRequested = [&] (juce::Point<int>) { ++menus; };
    display.mouseDown (EditorMouse::at (display, { x1, BankResponseComponent::hotZoneBottom + 2.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menus, 1);
    display.mouseDown (EditorMouse::at (display, { x1, 20.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menus, 1);
    EXPECT_TRUE (calls.empty());
}

//==============================================================================
// Drags and wheel through a bank panel in the editor.
class ResponseGestures : public EditorFixture
{
protected:
    void SetUp() override
    {
        open();
        editor->refreshDisplays();   // the handles take their places
    }

    BankResponseComponent& display() { return editor->getBankPanel (0).getResponse(); }
    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }
    float plain (const char* id) { auto& p = param (id); return p.convertFrom0to1 (p.getValue()); }

    juce::Point<float> handle (int resonator) { return { display().xForFrequency (display().getResonator (resonator).frequency), 20.0f }; }

    void press (int resonator) { display().mouseDown (EditorMouse::at (display(), handle (resonator))); }
    void dragBy (int resonator, float dx, float dy)
    {
        const auto from = handle (resonator);
        display().mouseDrag (EditorMouse::at (display(), from + juce::Point<float> (dx, dy), juce::ModifierKeys::leftButtonModifier, from));
    }
    void release() { display().mouseUp (EditorMouse::at (display(), {})); }
};

TEST_F (ResponseGestures, DragAmountsAndOvertoneSteps)
{
    ASSERT_EQ (display().getWidth(), 734);
    ASSERT_EQ (display().getHeight(), 133);
    GestureLog log (processor);

    // Resonator 2 of bank 1: overtone 1 (x2), fine 0, level 0 dB.
    press (1);
    EXPECT_EQ (editor->getBankPanel (0).getSelectedResonator(), 1);
    EXPECT_EQ (log.begins (param ("b1_f2_gain")), 1);
    EXPECT_EQ (log.begins (param ("b1_f2_fine")), 1);
    EXPECT_EQ (log.begins (param ("b1_f2_overtone")), 0) << "opened only when a step is taken";

    // Down by 40: 40 / 133 of the 72 dB range lower; right by 53: fine.
    dragBy (1, 53.0f, 40.0f);
    EXPECT_NEAR (plain ("b1_f2_gain"), -40.0f / 133.0f * 72.0f, 0.01f);
    EXPECT_NEAR (plain ("b1_f2_fine"), 53.0f / 734.0f * 200.0f, 0.01f);
    EXPECT_EQ (plain ("b1_f2_overtone"), 1.0f);

    const struct { float dx; float overtone; } steps[] = {
        { 54.0f, 2.0f }, { 95.0f, 2.0f }, { 96.0f, 3.0f }, { 137.0f, 3.0f }, { 138.0f, 4.0f },
        { -54.0f, 0.0f }, { -200.0f, 0.0f },   // clamped at x1
    };
    for (const auto& s : steps)
    {
        dragBy (1, s.dx, 0.0f);
        EXPECT_EQ (plain ("b1_f2_overtone"), s.overtone) << s.dx;
        EXPECT_EQ (plain ("b1_f2_fine"), 0.0f) << "fine back at its start while stepping, " << s.dx;
    }
    EXPECT_EQ (log.begins (param ("b1_f2_overtone")), 1) << "one gesture for the whole drag";

    // Back within 54 px: the overtone returns, fine tuning resumes from
    // the value at the press.
    dragBy (1, -20.0f, 0.0f);
    EXPECT_EQ (plain ("b1_f2_overtone"), 1.0f);
    EXPECT_NEAR (plain ("b1_f2_fine"), -20.0f / 734.0f * 200.0f, 0.01f);
    EXPECT_NEAR (plain ("b1_f2_gain"), 0.0f, 0.001f) << "no vertical offset now";

    release();
    EXPECT_EQ (log.openGestures(), 0);
    EXPECT_EQ (log.ends (param ("b1_f2_overtone")), 1);
    EXPECT_EQ (log.ends (param ("b1_f2_gain")), 1);
}

TEST_F (ResponseGestures, WheelChangesResonanceInOneGesture)
{
    GestureLog log (processor);
    const float before = plain ("b1_f4_res");
    display().mouseWheelMove (EditorMouse::at (display(), handle (3)), EditorMouse::wheel (0.0f));
    EXPECT_EQ (plain ("b1_f4_res"), before);
    display().mouseWheelMove (EditorMouse::at (display(), handle (3)), EditorMouse::wheel (-0.25f));
    EXPECT_NEAR (plain ("b1_f4_res"), before - 0.25f * 0.08f, 1e-5f);
    EXPECT_EQ (log.begins (param ("b1_f4_res")), 1);
    EXPECT_EQ (log.ends (param ("b1_f4_res")), 1);
    EXPECT_EQ (editor->getBankPanel (0).getSelectedResonator(), 3);
}

TEST_F (ResponseGestures, ClosingTheEditorMidDragClosesItsGestures)
{
    GestureLog log (processor);
    press (0);
    dragBy (0, 70.0f, 10.0f);
    EXPECT_EQ (log.openGestures(), 3);
    editor.reset();
    EXPECT_EQ (log.openGestures(), 0);
}

TEST_F (ResponseGestures, HandlesGlowFromTheFollowedVoiceAndFade)
{
    // No voice sounds: activity decays by 0.85 per tick from wherever.
    editor->refreshDisplays();
    EXPECT_EQ (display().getResonator (0).activity, 0.0f);

    // A note: the published meters light the handles.
    processor.setRateAndBufferSizeDetails (48000.0, 256);   // as hosts do
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    for (int i = 0; i < 20; ++i)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }
    const int voice = processor.getDisplayState().representativeVoice();
    ASSERT_GE (voice, 0);
    const float meter = processor.getDisplayState().voices[(size_t) voice].resonatorMeter[0][0].load();
    ASSERT_GT (meter, 0.0f);
    editor->refreshDisplays();
    const float expected = 0.15f * juce::jlimit (0.0f, 1.0f, std::pow (meter * 400.0f, 0.35f));
    EXPECT_NEAR (display().getResonator (0).activity, expected, 1e-6f);
    EXPECT_NEAR (display().getResonator (0).sampleRate, 48000.0, 1e-9);

    // Without a sounding voice the glow fades by 0.85 a tick.
    editor->getBankPanel (0).refreshDisplay (-1, 48000.0);
    EXPECT_NEAR (display().getResonator (0).activity, 0.85f * expected, 1e-6f);
}
