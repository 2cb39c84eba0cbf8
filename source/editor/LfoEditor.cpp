#include "editor/LfoEditor.h"

#include "editor/ColourShades.h"
#include "editor/VorlinDisplayGlow.h"
#include "editor/VorlinStyles.h"
#include "skin/VorlinSkin.h"
#include "voice/dsp/LfoWave.h"

#include <cmath>

namespace
{
const juce::Colour waveColour (0xff76e6a1);

juce::String parameterId (int lfoIndex, const juce::String& control)
{
    return "lfo" + juce::String (lfoIndex + 1) + "_" + control;
}

float fractionalPart (float x) { return x - std::floor (x); }

// The wave's height at `phase` inside `area`: 0.4 of the height either side
// of the centre.
float waveY (juce::Rectangle<float> area, float phase, float shape, int waveform)
{
    return area.getCentreY() - 0.4f * area.getHeight() * DSP::lfoWave (fractionalPart (phase), shape, waveform);
}
} // namespace

LfoEditor::LfoEditor (EditorContext& c) : context (c)
{
    static constexpr const char* controlNames[numControls] = { "waveform", "division", "sync", "global", "rate", "shape" };
    for (int l = 0; l < numLfos; ++l)
        for (int k = 0; k < numControls; ++k)
            rawValues[(size_t) l][(size_t) k] = context.rawValue (parameterId (l, controlNames[k]));

    for (int i = 0; i < numLfos; ++i)
    {
        auto& tab = tabs[(size_t) i];
        tab.setButtonText (juce::String (i + 1));
        tab.setComponentID (VorlinStyle::lfoSegment);
        tab.setToggleable (true);
        tab.onClick = [this, i] { selectLfo (i); };
        addAndMakeVisible (tab);
    }

    heading.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (heading);

    waveformBox.addItemList ({ "SIN", "TRI", "SQR" }, 1);
    for (int i = 0; i < 8; ++i)
        divisionBox.addItem (divisionNames[i], i + 1);
    for (auto* box : { &waveformBox, &divisionBox })
    {
        box->setComponentID (VorlinStyle::lfoDropdown);
        addAndMakeVisible (*box);
    }
    waveformBox.onChange = [this]
    {
        if (const int item = waveformBox.getSelectedItemIndex(); item >= 0)
            write ("waveform", (float) item);
    };
    divisionBox.onChange = [this]
    {
        if (const int item = divisionBox.getSelectedItemIndex(); item >= 0)
            write ("division", (float) divisionParameterIndex (item));
    };

    for (auto* button : { &syncButton, &globalButton })
    {
        button->setComponentID (VorlinStyle::lfoModeButton);
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }
    syncButton.setTooltip ("Sync: the rate follows the host's tempo, one cycle per chosen division.");
    globalButton.setTooltip ("Global: one free-running LFO shared by every voice, instead of one per note starting with it.");
    syncButton.onClick = [this]
    {
        write ("sync", syncButton.getToggleState() ? 1.0f : 0.0f);
        showRateOrDivision (syncButton.getToggleState());
    };
    globalButton.onClick = [this] { write ("global", globalButton.getToggleState() ? 1.0f : 0.0f); };

    configureSlider (rateSlider, "rate", 0.01, 30.0);
    configureSlider (shapeSlider, "shape", -1.0, 1.0);
    nameParameters();

    refresh();
}

void LfoEditor::configureSlider (juce::Slider& slider, const juce::String& name, double minimum, double maximum)
{
    slider.setRange (minimum, maximum, 0.0);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setComponentID (VorlinStyle::prominentLinear);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, true, name == "rate" ? 60 : 52, 18);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setNumDecimalPlacesToDisplay (2);
    if (name == "rate")
    {
        // While synced the rate counts for nothing: no number to mislead.
        slider.textFromValueFunction = [this] (double v)
        {
            return syncButton.getToggleState() ? juce::String() : juce::String (v, 2) + " Hz";
        };
    }
    slider.onValueChange = [this, &slider, name]
    {
        // refresh() puts the parameter's own value here: no echo.
        if (! refreshing)
            write (name, (float) slider.getValue());
    };
    addAndMakeVisible (slider);
}

//==============================================================================
int LfoEditor::divisionParameterIndex (int displayIndex)
{
    static constexpr int order[8] = { 7, 6, 0, 1, 2, 3, 4, 5 };
    return order[juce::jlimit (0, 7, displayIndex)];
}

int LfoEditor::divisionDisplayIndex (int parameterIndex)
{
    static constexpr int order[8] = { 2, 3, 4, 5, 6, 7, 1, 0 };
    return order[juce::jlimit (0, 7, parameterIndex)];
}

juce::RangedAudioParameter* LfoEditor::parameterFor (const juce::String& control) const
{
    return context.parameter (parameterId (selectedLfo, control));
}

float LfoEditor::raw (Control control) const
{
    const auto* value = rawValues[(size_t) selectedLfo][(size_t) control];
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

void LfoEditor::write (const juce::String& control, float plainValue)
{
    auto* parameter = parameterFor (control);
    if (parameter == nullptr || ! std::isfinite (plainValue))
        return;
    context.edit (*parameter, parameter->convertTo0to1 (plainValue), true);
}

void LfoEditor::selectLfo (int index)
{
    selectedLfo = juce::jlimit (0, numLfos - 1, index);
    nameParameters();
    refresh();
}

void LfoEditor::refresh()
{
    for (int i = 0; i < numLfos; ++i)
        tabs[(size_t) i].setToggleState (i == selectedLfo, juce::dontSendNotification);

    const juce::ScopedValueSetter<bool> guard (refreshing, true);
    // Choices are read by truncation.
    waveformBox.setSelectedItemIndex ((int) raw (waveform), juce::dontSendNotification);
    divisionBox.setSelectedItemIndex (divisionDisplayIndex ((int) raw (division)), juce::dontSendNotification);
    syncButton.setToggleState (raw (sync) >= 0.5f, juce::dontSendNotification);
    globalButton.setToggleState (raw (global) >= 0.5f, juce::dontSendNotification);
    rateSlider.setValue (raw (rate), juce::dontSendNotification);
    shapeSlider.setValue (raw (shape), juce::dontSendNotification);
    showRateOrDivision (raw (sync) >= 0.5f);

    // Compared with what was last asked for, not with what paint() last
    // drew: a pop-up closing over the plot paints its strip first, and the
    // rest of the plot would keep the old wave.
    if (const auto now = currentShown(); ! (now == requested))
    {
        requested = now;
        repaint();
        return;
    }
    if (displayArea.isEmpty())
        return;
    const auto marker = markerPoint (displayArea, markerPhase(), shown.shape, shown.waveform);
    // Under 1/64 px no pixel changes.
    if (markerPainted && std::abs (marker.x - paintedMarker.x) < 1.0f / 64.0f && std::abs (marker.y - paintedMarker.y) < 1.0f / 64.0f)
        return;
    if (markerPainted)
        repaint (markerArea (paintedMarker));
    repaint (markerArea (marker));
}

void LfoEditor::nameParameters()
{
    // The right-click menus follow the chosen LFO.
    const std::pair<juce::Component*, const char*> controls[] = { { &waveformBox, "waveform" }, { &divisionBox, "division" },
                                                                  { &syncButton, "sync" },      { &globalButton, "global" },
                                                                  { &rateSlider, "rate" },      { &shapeSlider, "shape" } };
    for (auto [component, name] : controls)
        component->getProperties().set (parameterIdProperty, parameterId (selectedLfo, name));
}

void LfoEditor::showRateOrDivision (bool synced)
{
    if (divisionBox.isVisible() == synced)
        return;
    divisionBox.setVisible (synced);
    rateSlider.setAlpha (synced ? 0.45f : 1.0f);
    rateSlider.updateText();
}

juce::Rectangle<int> LfoEditor::markerArea (juce::Point<float> marker) const
{
    // The 1-px line at the rounded x and the 5-px dot, a pixel to spare.
    const int x = juce::roundToInt (marker.x);
    const auto area = displayArea.getSmallestIntegerContainer();
    return juce::Rectangle<int> (x - 4, area.getY() - 4, 9, area.getHeight() + 8).getIntersection (getLocalBounds());
}

void LfoEditor::lookAndFeelChanged()
{
    picture.invalidate();
    repaint();
}

//==============================================================================
juce::Rectangle<int> LfoEditor::layoutBounds (const juce::String& name, juce::Rectangle<int> fallback) const
{
    return context.layout.sectionOr ("lfo-control/" + name, fallback);
}

void LfoEditor::resized()
{
    picture.invalidate();
    const int W = getWidth(), H = getHeight();
    const int a = juce::jmax (W - 14, 0), b = juce::jmax (H - 14, 0);

    // Top row: heading, tabs, waveform, division, SYNC, GLOBAL.
    const int c = juce::jmin (b, 24);
    const int d = juce::jmin (a, 36);
    heading.setBounds (layoutBounds ("heading", { 7, 7, d, c }));
    const int g = juce::jmin (a - d, 88);
    const auto selectors = layoutBounds ("selectors", { d + 7, 7, g, c });
    tabStripArea = selectors.toFloat();
    int rest = selectors.getWidth(), x = selectors.getX();
    for (int i = 0; i < numLfos; ++i)
    {
        const int w = juce::jmin (rest, rest / (numLfos - i));
        tabs[(size_t) i].setBounds (x, selectors.getY(), w, selectors.getHeight());
        x += w;
        rest -= w;
    }

    x = d + 7 + g;
    int o = a - d - g;
    const int u = juce::jmin (o, 64);
    waveformBox.setBounds (layoutBounds ("waveform", { x, 7, u, c }));
    o = juce::jmax (o - u - 4, 0);
    x += u + 2;
    const int w = juce::jmin (o, 64);
    globalButton.setBounds (layoutBounds ("global", { x + o - w, 7, w, c }));
    o = o - w - juce::jmin (o - w, 4);
    const int s = juce::jmin (o, 64);
    syncButton.setBounds (layoutBounds ("sync", { x + o - s, 7, s, c }));
    divisionBox.setBounds (layoutBounds ("division", { x, 7, o - s - juce::jmin (o - s, 4), c }));

    // Slider row at the bottom.
    const int r = b - c, half = a / 2;
    const int y = b - juce::jmin (r, 32) + 11;
    const int k = r < 8 ? 0 : r < 29 ? r - 8 : 20;
    rateSlider.setBounds (layoutBounds ("rate", { 8, y, juce::jmax (half - 2, 0), k }));
    shapeSlider.setBounds (layoutBounds ("shape", { half + 8, y, juce::jmax (a - half - 2, 0), k }));

    // The display ends above the "RATE" and "SHAPE" captions painted 13 px
    // over the sliders (at H - 74 they would sit on its bottom edge, and
    // vanish on the light theme, whose label colour is dark).
    const auto positive = [] (int v) { return juce::jmax (v, 0); };
    displayArea = layoutBounds ("display", { 7, 35, positive (W - 14), positive (H - 84) }).toFloat();
}

//==============================================================================
float LfoEditor::markerPhase() const
{
    const auto& display = context.display;
    float phase = 0.0f;
    if (display.lfoFreeRunning[(size_t) selectedLfo].load (std::memory_order_relaxed))
        phase = context.globalLfoPhase (selectedLfo);
    else if (const int voice = context.representativeVoice(); voice >= 0 && voice < DisplayState::numVoices)
        phase = display.voices[(size_t) voice].lfoPhase[(size_t) selectedLfo].load (std::memory_order_relaxed);
    return std::isfinite (phase) ? phase : 0.0f;
}

juce::Path LfoEditor::wavePath (juce::Rectangle<float> area, float shape, int waveform)
{
    juce::Path path;
    const int n = (int) area.getWidth();
    for (int j = 0; j < n; ++j)
    {
        const float phase = fractionalPart ((float) j / (float) juce::jmax (n - 1, 1));
        const juce::Point<float> p (area.getX() + (float) j, waveY (area, phase, shape, waveform));
        if (j == 0)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
    }
    return path;
}

juce::Point<float> LfoEditor::markerPoint (juce::Rectangle<float> area, float phase, float shape, int waveform)
{
    return { area.getX() + phase * area.getWidth(), waveY (area, phase, shape, waveform) };
}

void LfoEditor::paint (juce::Graphics& g)
{
    if (const auto now = currentShown(); ! (now == shown))
    {
        picture.invalidate();
        shown = now;
    }
    picture.draw (g, getLocalBounds(), [this] (juce::Graphics& layer) { paintPicture (layer); });

    const auto area = displayArea;
    markerPainted = false;
    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
    {
        const auto marker = markerPoint (area, markerPhase(), shown.shape, shown.waveform);
        g.setColour (juce::Colours::white.withAlpha (0.72f));
        g.fillRect ((float) juce::roundToInt (marker.x), area.getY() + 1.0f, 1.0f, juce::jmax (area.getHeight() - 2.0f, 0.0f));
        g.fillEllipse (marker.x - 2.5f, marker.y - 2.5f, 5.0f, 5.0f);
        paintedMarker = marker;
        markerPainted = true;
    }
}

void LfoEditor::paintPicture (juce::Graphics& g)
{
    const auto labelColour = findColour (juce::Label::textColourId);
    g.setColour (labelColour.withAlpha (0.65f));
    g.setFont (juce::Font (13.0f));
    g.drawText ("LFO", heading.getBounds(), juce::Justification::centredLeft, false);

    // Tab strip behind the four tabs.
    if (! tabStripArea.isEmpty())
    {
        const auto outline = findColour (juce::ComboBox::outlineColourId);
        const auto buttonColour = findColour (juce::TextButton::buttonColourId);
        g.setColour (Shade::darkened (buttonColour, 0.3f));
        g.fillRoundedRectangle (tabStripArea, 3.5f);
        g.setColour (outline.withAlpha (0.72f));
        g.drawRoundedRectangle (tabStripArea.reduced (0.45f), 3.1f, 0.8f);
        g.setColour (Shade::brightened (buttonColour, 0.12f).withAlpha (0.42f));
        g.fillRect (tabStripArea.getX() + 3.0f, tabStripArea.getY() + 0.6f, juce::jmax (tabStripArea.getWidth() - 6.0f, 0.0f), 0.65f);
        g.setColour (Shade::darkened (outline, 0.18f).withAlpha (0.74f));
        for (int i = 1; i < numLfos; ++i)
            g.fillRect ((float) tabs[(size_t) i].getX(), tabStripArea.getY() + 3.0f, 1.0f, juce::jmax (tabStripArea.getHeight() - 6.0f, 0.0f));
    }

    const auto area = displayArea;
    g.setColour (juce::Colour (0xff0d2422));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colour (0xff3ad4ce).withAlpha (0.12f));
    for (float f : { 0.25f, 0.5f, 0.75f })
        g.fillRect (area.getX() + 2.0f, area.getY() + (float) juce::roundToInt (area.getHeight() * f),
                    juce::jmax (area.getWidth() - 4.0f, 0.0f), 1.0f);
    g.setColour (juce::Colour (0xff26514d));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);

    const auto wave = wavePath (area, shown.shape, shown.waveform);
    VorlinDisplayGlow::drawTraceGlow (g, wave, area, waveColour, 1.2f, *this, 0.46f);
    g.setColour (waveColour);
    g.strokePath (wave, juce::PathStrokeType (1.2f));

    g.setColour (labelColour.withAlpha (0.55f));
    g.setFont (juce::Font (10.0f));
    for (auto [slider, text] : { std::pair<juce::Slider*, const char*> { &rateSlider, "RATE" }, { &shapeSlider, "SHAPE" } })
        g.drawText (text, slider->getBounds().translated (2, -13), juce::Justification::topLeft, false);
}
