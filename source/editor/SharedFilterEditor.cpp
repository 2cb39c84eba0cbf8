#include "editor/SharedFilterEditor.h"

#include "editor/VorlinDisplayGlow.h"
#include "editor/VorlinStyles.h"
#include "skin/VorlinSkin.h"

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
const juce::Colour plotBackground (0xff0d2421);
const juce::Colour traceColour (0xff34d1ff);
constexpr float traceWidth = 1.4f;
constexpr float glowIntensity = 0.46f;
} // namespace

SharedFilterEditor::SharedFilterEditor (EditorContext& c, int index) : context (c), filterIndex (juce::jlimit (0, 1, index))
{
    setUpKnob (cutoff, "cutoff", 74);
    setUpKnob (resonance, "resonance", 55);
    pan.setComponentID (VorlinStyle::bipolarRotary);
    setUpKnob (pan, "pan", 55);

    type.addItemList ({ "LP", "BP", "HP", "Notch", "Peak" }, 1);
    type.setComponentID (VorlinStyle::compactSelector);
    addAndMakeVisible (type);
    bind (type, parameterId ("type"));
    type.onChange = [this] { refresh(); };

    if (filterIndex == 0)
    {
        topology = std::make_unique<juce::ComboBox>();
        topology->addItemList ({ "PAR", "SER" }, 1);
        topology->setComponentID (VorlinStyle::compactSelector);
        topology->setTooltip ("Shared filter topology: parallel or Filter 1 into Filter 2");
        addAndMakeVisible (*topology);
        bind (*topology, "sharedFilterTopology");
    }

    rawCutoff = context.rawValue (parameterId ("cutoff"));
    rawResonance = context.rawValue (parameterId ("resonance"));
    rawType = context.rawValue (parameterId ("type"));
}

juce::String SharedFilterEditor::parameterId (const char* suffix) const
{
    return "sharedFilter" + juce::String (filterIndex + 1) + "_" + suffix;
}

void SharedFilterEditor::setUpKnob (juce::Slider& knob, const char* suffix, int textBoxWidth)
{
    knob.setRotaryParameters (1.2f * pi, 2.8f * pi, true);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, textBoxWidth, 14);
    knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    addAndMakeVisible (knob);
    if (auto* p = context.parameter (parameterId (suffix)))
    {
        knob.setTooltip (p->getName (64));
        // The binding supplies the parameter's own value text (Hz or kHz
        // for the cutoff) and the default on a double-click.
        bindings.push_back (std::make_unique<SliderBinding> (context.bindings, *p, knob));
    }
    knob.onValueChange = [this] { refresh(); };
}

void SharedFilterEditor::bind (juce::ComboBox& box, const juce::String& id)
{
    if (auto* p = context.parameter (id))
        bindings.push_back (std::make_unique<ComboBoxBinding> (context.bindings, *p, box));
}

juce::Rectangle<int> SharedFilterEditor::layoutBounds (const juce::String& name, juce::Rectangle<int> fallback) const
{
    return context.layout.sectionOr ("filter" + juce::String (filterIndex + 1) + "-control/" + name, fallback);
}

//==============================================================================
void SharedFilterEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    const int a = juce::jmax (W - 12, 0), b = juce::jmax (H - 12, 0);
    const int c = juce::jmin (b, 20);

    int d = a;
    if (topology != nullptr)
    {
        const int e = juce::jmin (a, 48);
        topology->setBounds (layoutBounds ("topology", { a + 6 - e, 6, e, c }));
        d = a - e;
    }
    const int g = juce::jmin (d, 62);
    type.setBounds (layoutBounds ("type", { d - g + 6, 6, g, c }));

    const int k = juce::jmin (b - c, 60);
    const int y = b - k + 6;
    const int t = a / 3;
    const int cutoffWidth = juce::jmin (a, t);
    const int resonanceWidth = juce::jmin (a - cutoffWidth, t);
    cutoff.setBounds (layoutBounds ("cutoff", { 6, y, cutoffWidth, k }));
    resonance.setBounds (layoutBounds ("resonance", { 6 + cutoffWidth, y, resonanceWidth, k }));
    pan.setBounds (layoutBounds ("pan", { 6 + cutoffWidth + resonanceWidth, y, a - cutoffWidth - resonanceWidth, k }));

    plot = layoutBounds ("response", { 7, 29, juce::jmax (W - 14, 0), juce::jmin (juce::jmax (H, 0), 62) }).toFloat();
}

void SharedFilterEditor::lookAndFeelChanged() { repaint(); }

//==============================================================================
FilterResponse::Settings SharedFilterEditor::currentSettings() const
{
    const auto load = [] (const std::atomic<float>* v, float fallback) { return v != nullptr ? v->load (std::memory_order_relaxed) : fallback; };
    FilterResponse::Settings s;
    s.cutoff = load (rawCutoff, 4000.0f);
    s.resonance = load (rawResonance, 1.0f);
    s.type = (int) load (rawType, 0.0f);
    // The rate belongs in the key: after the host changes it the same
    // settings draw another curve.
    s.sampleRate = context.sampleRate();
    return s;
}

bool SharedFilterEditor::responseIsStale() const
{
    return ! measured || measuredFor != currentSettings() || measuredWidth != juce::jmax ((int) plot.getWidth(), 2)
           || measuredHeight != plot.getHeight();
}

void SharedFilterEditor::refresh()
{
    if (responseIsStale())
        repaint (plot.getSmallestIntegerContainer());
}

void SharedFilterEditor::updateResponse()
{
    if (! responseIsStale())
        return;

    measuredFor = currentSettings();
    measuredWidth = juce::jmax ((int) plot.getWidth(), 2);
    measuredHeight = plot.getHeight();
    measured = true;
    ++computations;

    const auto heights = FilterResponse::columnHeights (measuredFor, measuredWidth);
    responsePath.clear();
    for (int i = 0; i < (int) heights.size(); ++i)
    {
        const float x = plot.getX() + (float) i;
        const float y = plot.getBottom() - heights[(size_t) i] * plot.getHeight();
        if (i == 0)
            responsePath.startNewSubPath (x, y);
        else
            responsePath.lineTo (x, y);
    }
}

void SharedFilterEditor::paint (juce::Graphics& g)
{
    updateResponse();

    const auto labelText = getLookAndFeel().findColour (juce::Label::textColourId);

    g.setColour (plotBackground);
    g.fillRoundedRectangle (plot, 4.0f);

    g.setColour (labelText.withAlpha (0.7f));
    g.setFont (juce::Font (13.0f));
    g.drawText ("FILTER " + juce::String (filterIndex + 1), juce::Rectangle<int> (7, 4, juce::jmax (getWidth() - 130, 0), 16),
                juce::Justification::centredLeft, false);

    if (g.clipRegionIntersects (plot.getSmallestIntegerContainer()))
    {
        VorlinDisplayGlow::drawTraceGlow (g, responsePath, plot, traceColour, traceWidth, *this, glowIntensity);
        g.setColour (traceColour);
        g.strokePath (responsePath, juce::PathStrokeType (traceWidth));
    }

    g.setFont (juce::Font (10.0f));
    for (const auto& [knob, caption] : { std::pair<juce::Slider*, const char*> { &cutoff, "CUT" }, { &resonance, "RES" }, { &pan, "PAN" } })
    {
        const juce::Rectangle<int> strip (knob->getX(), knob->getY() - 12, knob->getWidth(), 10);
        // The plot stays dark in every theme and its bottom reaches under
        // the captions: there a light theme's dark ink would vanish.
        const bool overPlot = strip.toFloat().getIntersection (plot).getHeight() > 5.0f;
        g.setColour ((overPlot ? juce::Colours::white : labelText).withAlpha (0.6f));
        g.drawText (caption, strip, juce::Justification::centred, false);
    }
}
