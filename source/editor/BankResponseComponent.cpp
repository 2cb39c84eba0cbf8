#include "editor/BankResponseComponent.h"

#include "editor/ReadoutBubble.h"
#include "editor/VorlinDisplayGlow.h"

#include <cmath>

namespace
{
constexpr double lnThousand = 6.9077554;
constexpr float plotLeft = 7.0f, plotTop = 6.0f;
// Below this a handle shows no glow: activity changes there are invisible.
constexpr float glowThreshold = 0.01f;
// A change of the activity smaller than this moves the glow's alpha by
// under a third of a step and its radius by 0.02 px: not worth a repaint.
constexpr float glowStep = 0.002f;
constexpr float glowCentreY = 14.0f;

// The level a curve point sits at: -48 dB on the floor, 0 dB at 88 % of
// the plot height.
float curveHeight (double totalMagnitude, float plotHeight)
{
    if (totalMagnitude <= 0.0001)
        return 0.0f;
    const double db = 20.0 * std::log10 (totalMagnitude);
    if (db <= -100.0)
        return 0.0f;
    return (float) juce::jlimit (0.0, 1.0, (db + 48.0) / 48.0) * plotHeight;
}
} // namespace

BankResponseComponent::BankResponseComponent()
{
    setOpaque (false);
}

void BankResponseComponent::setData (const std::array<Resonator, numResonators>& data, double newFundamental)
{
    bool layersChanged = newFundamental != fundamental;
    bool curveChanged = false;
    for (int i = 0; i < numResonators; ++i)
    {
        const auto& a = resonators[(size_t) i];
        const auto& b = data[(size_t) i];
        curveChanged = curveChanged || ! a.sameCurve (b);
        layersChanged = layersChanged || a.overtone != b.overtone;
    }

    // Glows repaint on their own, only where they moved enough to show.
    juce::RectangleList<int> glows;
    if (! (curveChanged || layersChanged))
        for (int i = 0; i < numResonators; ++i)
        {
            const float shown = data[(size_t) i].activity > glowThreshold ? data[(size_t) i].activity : 0.0f;
            if (std::abs (shown - paintedGlow[(size_t) i]) > glowStep)
            {
                glows.add (glowArea (i, paintedGlow[(size_t) i]));
                glows.add (glowArea (i, shown));
            }
        }

    resonators = data;
    fundamental = newFundamental;
    if (curveChanged)
        curveValid = false;
    if (curveChanged || layersChanged)
    {
        invalidateLayers();
        repaint();
    }
    else
    {
        for (const auto& r : glows)
            repaint (r);
    }
}

void BankResponseComponent::invalidateLayers()
{
    under.invalidate();
    over.invalidate();
}

juce::Rectangle<int> BankResponseComponent::glowArea (int index, float activity) const
{
    if (activity <= glowThreshold)
        return {};
    const float x = xForFrequency (resonators[(size_t) juce::jlimit (0, 3, index)].frequency);
    const float radius = (index == selected ? 9.0f * activity + 10.0f : 5.5f + 9.0f * activity) + 1.0f;
    return juce::Rectangle<float> (x - radius, glowCentreY - radius, 2.0f * radius, 2.0f * radius).getSmallestIntegerContainer();
}

void BankResponseComponent::setDisplayColour (juce::Colour c)
{
    if (c == displayColour)
        return;
    displayColour = c;
    invalidateLayers();
    repaint();
}

void BankResponseComponent::setSelectedResonator (int index)
{
    index = juce::jlimit (0, numResonators - 1, index);
    if (index == selected)
        return;
    selected = index;
    invalidateLayers();
    repaint();
}

float BankResponseComponent::xForFrequency (double hz) const noexcept
{
    const float plotWidth = (float) getWidth() - 14.0f;
    const double t = hz > 0.0 ? std::log (hz / 20.0) / lnThousand : 0.0;
    return plotLeft + plotWidth * (float) juce::jlimit (0.0, 1.0, t);
}

int BankResponseComponent::handleAt (juce::Point<float> p) const noexcept
{
    if (p.y > hotZoneBottom)
        return -1;
    for (int i = 0; i < numResonators; ++i)
        if (std::abs (p.x - xForFrequency (resonators[(size_t) i].frequency)) <= hotZoneHalfWidth)
            return i;
    return -1;
}

//==============================================================================
double BankResponseComponent::magnitude (const Resonator& r, double hz)
{
    const double fs = r.sampleRate;
    if (fs <= 0.0 || hz <= 0.0 || hz >= fs / 2.0)
        return 0.0;

    // The resonator's coefficients (float, as the voices compute them); the
    // resonance is used as it is, without the voices' mapping.
    const double fc = std::max (std::min (r.frequency, 0.16 * fs), 20.0);
    float f = 2.0f * std::sin (3.14159265f * float (fc / fs));
    float d, fbMax;
    if (f < 0.98f)
    {
        d = std::max (1.0f - f, 0.02f);
        fbMax = 1.04f * (2.0f - f) / d;
    }
    else
    {
        f = 0.98f;
        d = 0.02f;
        fbMax = 53.039997f;
    }
    const float q = (float) juce::jlimit (0.0, 1.0, r.resonance);
    const float c = (0.08f * q * q + 1.0f) * q;
    const double fb = std::min (fbMax, c / d + c);

    // The linear two-state resonator:
    //   s0' = a s0 - f fb s1 + f x,  s1' = f a s0 + e s1 + f^2 x,
    // solved for the band-pass s0 - s1 on the unit circle.
    const double fd = f;
    const double a = 1.0 - fd + fd * fb;
    const double e = 1.0 - fd - fb * fd * fd;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / fs;
    const std::complex<double> zInv = std::polar (1.0, -w);
    const auto A11 = 1.0 - a * zInv;
    const auto A12 = fd * fb * zInv;
    const auto A21 = -fd * a * zInv;
    const auto A22 = 1.0 - e * zInv;
    const auto det = A11 * A22 - A21 * A12;
    if (std::abs (det) < 1e-12)
        return 0.0;
    const auto S0 = (fd * A22 - fd * fd * A12) / det;
    const auto S1 = (fd * fd * A11 - fd * A21) / det;
    return std::abs (S0 - S1);
}

double BankResponseComponent::total (const std::array<Resonator, numResonators>& rs, double hz)
{
    double sum = 0.0;
    for (const auto& r : rs)
    {
        const double g = r.gain;
        // A silent resonator still shows a trace of its shape.
        const double v = (g > 0.0 && 20.0 * std::log10 (g) > -72.0) ? g : std::pow (10.0, -3.6);
        sum += g * v * magnitude (r, hz);
    }
    return sum;
}

void BankResponseComponent::rebuildCurve()
{
    curve.clear();
    area.clear();
    curveValid = true;

    const float P = (float) getWidth() - 14.0f, Q = (float) getHeight() - 12.0f;
    if (P < 8.0f || Q < 8.0f)
        return;

    const float bottom = plotTop + Q;
    const int n = juce::jmax (juce::roundToInt (P), 2);
    for (int j = 0; j < n; ++j)
    {
        const double t = (double) j / (double) (n - 1);
        const double hz = 20.0 * std::pow (1000.0, t);
        const float x = plotLeft + (float) t * P;
        const float y = bottom - 0.88f * curveHeight (total (resonators, hz), Q);
        if (j == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
    area = curve;
    area.lineTo (plotLeft + P, bottom);
    area.lineTo (plotLeft, bottom);
    area.closeSubPath();
}

void BankResponseComponent::resized()
{
    curveValid = false;
    invalidateLayers();
}

// Light themes draw fainter glows.
void BankResponseComponent::lookAndFeelChanged()
{
    invalidateLayers();
    repaint();
}

//==============================================================================
void BankResponseComponent::paint (juce::Graphics& g)
{
    const float P = (float) getWidth() - 14.0f, Q = (float) getHeight() - 12.0f;
    if (P < 8.0f || Q < 8.0f)
        return;
    if (! curveValid)
    {
        rebuildCurve();
        invalidateLayers();
    }

    under.draw (g, getLocalBounds(), [this] (juce::Graphics& layer) { paintUnder (layer); });

    for (int k = 0; k < numResonators; ++k)
    {
        const float a = resonators[(size_t) k].activity;
        paintedGlow[(size_t) k] = a > glowThreshold ? a : 0.0f;
        if (a <= glowThreshold)
            continue;
        const bool isSelected = k == selected;
        const float x = xForFrequency (resonators[(size_t) k].frequency);
        const float radius = isSelected ? 9.0f * a + 10.0f : 5.5f + 9.0f * a;
        const auto inner = displayColour.withAlpha ((isSelected ? 0.55f : 0.28f) * a);
        g.setGradientFill (juce::ColourGradient (inner, x, glowCentreY, inner.withAlpha (0.0f), x + radius, glowCentreY, true));
        g.fillEllipse (x - radius, glowCentreY - radius, 2.0f * radius, 2.0f * radius);
    }

    over.draw (g, getLocalBounds(), [this] (juce::Graphics& layer) { paintOver (layer); });

    // While a handle is dragged: its level, tune and overtone beside it.
    if (dragged >= 0 && handleReadout)
        ReadoutBubble::draw (g, handleReadout (dragged).replace (": ", "\n").replace (", ", "\n"),
                             { xForFrequency (resonators[(size_t) dragged].frequency), glowCentreY }, getLocalBounds().toFloat());
}

void BankResponseComponent::paintUnder (juce::Graphics& g)
{
    const float P = (float) getWidth() - 14.0f, Q = (float) getHeight() - 12.0f;
    const juce::Rectangle<float> plot (plotLeft, plotTop, P, Q);
    const float bottom = plot.getBottom();
    const auto colour = displayColour;

    g.setColour (juce::Colour (0xff101a1f));
    g.fillRoundedRectangle (plot, 6.0f);
    g.setColour (colour.withAlpha (0.24f));
    g.drawRoundedRectangle (plot.reduced (0.5f), 6.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.022f));
    for (int i = 0; i <= 9; ++i)
    {
        const float x = std::round (xForFrequency (20.0 * std::pow (2.0, i)));
        g.fillRect (x, plot.getY(), 1.0f, Q);
    }

    if (fundamental > 0.0)
    {
        g.setColour (colour.withAlpha (0.1f));
        const float dashes[] = { 3.0f, 4.0f };
        for (int k = 1; k <= 11; ++k)
        {
            const double hz = k * fundamental;
            if (hz < 20.0 || hz > 20000.0)
                continue;
            const float x = xForFrequency (hz);
            g.drawDashedLine ({ x, 10.0f, x, bottom - 4.0f }, dashes, 2, 1.0f);
        }
    }

    g.setColour (colour.withAlpha (0.2f));
    g.fillPath (area);

    const bool light = VorlinDisplayGlow::isLight (getLookAndFeel().findColour (juce::ComboBox::backgroundColourId));
    const juce::PathStrokeType wide (11.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType narrow (6.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        g.setColour (colour.withAlpha (light ? 0.03025f : 0.055f));
        g.strokePath (curve, wide);
        g.setColour (colour.withAlpha (light ? 0.04125f : 0.075f));
        g.strokePath (curve, narrow);
    }

    VorlinDisplayGlow::drawTraceGlow (g, curve, plot, colour, 1.7f, *this, 1.0f);
    g.setColour (colour.withAlpha (0.96f));
    g.strokePath (curve, juce::PathStrokeType (1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float x = xForFrequency (resonators[(size_t) selected].frequency);
    juce::ColourGradient column (colour.withAlpha (0.0f), x - 11.0f, 0.0f, colour.withAlpha (0.0f), x + 11.0f, 0.0f, false);
    column.addColour (0.5, colour.withAlpha (0.15f));
    g.setGradientFill (column);
    g.fillRoundedRectangle (x - 11.0f, 9.0f, 22.0f, Q - 6.0f, 5.0f);
}

void BankResponseComponent::paintOver (juce::Graphics& g)
{
    const float Q = (float) getHeight() - 12.0f;
    const float bottom = plotTop + Q;
    const auto colour = displayColour;

    for (int k = 0; k < numResonators; ++k)
    {
        const auto& r = resonators[(size_t) k];
        const bool isSelected = k == selected;
        const float x = xForFrequency (r.frequency);

        const float dot = isSelected ? 5.0f : 3.5f;
        g.setColour (juce::Colours::white.withAlpha (isSelected ? 1.0f : 0.68f));
        g.fillEllipse (x - dot, 15.0f - dot, 2.0f * dot, 2.0f * dot);

        if (bottom > 26.0f)
        {
            g.setColour (colour.withAlpha (isSelected ? 1.0f : 0.62f));
            g.fillRect (x - 0.5f, 21.0f, 1.0f, bottom - 5.0f - 21.0f);
        }

        g.setColour (juce::Colours::white.withAlpha (isSelected ? 1.0f : 0.66f));
        g.setFont (juce::Font (isSelected ? 15.0f : 11.5f));
        g.drawText (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) + juce::String (r.overtone),
                    juce::Rectangle<int> (juce::roundToInt (x) - 20, 23, 40, 16), juce::Justification::centred, false);
    }

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.setFont (juce::Font (7.5f));
    for (const auto& label : axisLabels())
        g.drawText (label.text, label.box, label.justification, false);
}

std::vector<BankResponseComponent::AxisLabel> BankResponseComponent::axisLabels() const
{
    // The end labels sit inside the plot's frame, which would cross them if
    // they were centred on its edges.
    const float P = (float) getWidth() - 14.0f;
    const float bottom = plotTop + (float) getHeight() - 12.0f;
    const int labelTop = juce::roundToInt (bottom - 14.0f);
    const int plotRight = juce::roundToInt (plotLeft + P);
    const AxisLabel unit { "Hz", { plotRight - 3 - 18, labelTop, 18, 12 }, juce::Justification::centredRight };
    std::vector<AxisLabel> labels;
    for (const int hz : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
    {
        const auto text = hz >= 1000 ? juce::String (hz / 1000) + "k" : juce::String (hz);
        if (hz == 20)
        {
            labels.push_back ({ text, { juce::roundToInt (plotLeft) + 3, labelTop, 28, 12 }, juce::Justification::centredLeft });
            continue;
        }
        const juce::Rectangle<int> box (juce::roundToInt (xForFrequency (hz) - 14.0f), labelTop, 28, 12);
        if (! box.intersects (unit.box))
            labels.push_back ({ text, box, juce::Justification::centred });
    }
    labels.push_back (unit);
    return labels;
}

//==============================================================================
void BankResponseComponent::select (int index)
{
    if (index != selected)
    {
        selected = index;
        invalidateLayers();
        repaint();
    }
    if (onSelect)
        onSelect (index);
}

void BankResponseComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // A handle's own menu comes from the editor (parametersAt).
        if (handleAt (e.position) < 0 && onMenuRequested)
            onMenuRequested (e.getScreenPosition());
        return;
    }
    const int hit = handleAt (e.position);
    if (hit < 0)
        return;
    select (hit);
    dragged = hit;
    fineDrag.start (e.position);
    repaint();
    if (onDragStart)
        onDragStart (hit);
}

void BankResponseComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragged < 0 || ! onDrag)
        return;
    const auto offset = fineDrag.move (e.position, e.mods.isShiftDown());
    onDrag (dragged, std::round (offset.x), std::round (offset.y));
}

void BankResponseComponent::mouseUp (const juce::MouseEvent&)
{
    if (dragged >= 0 && onDragEnd)
        onDragEnd (dragged);
    if (dragged >= 0)
        repaint();   // the read-out goes
    dragged = -1;
}

void BankResponseComponent::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (handleAt (e.position) >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void BankResponseComponent::mouseExit (const juce::MouseEvent&) { setMouseCursor (juce::MouseCursor::NormalCursor); }

void BankResponseComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int hit = handleAt (e.position);
    if (hit < 0)
    {
        juce::Component::mouseWheelMove (e, wheel);   // the host may scroll
        return;
    }
    if (std::abs (wheel.deltaY) < 0.0001f)
        return;
    select (hit);
    if (onWheel)
        onWheel (hit, wheel.deltaY);
}

juce::StringArray BankResponseComponent::parametersAt (juce::Point<float> local) const
{
    const int hit = handleAt (local);
    return hit >= 0 && handleParameters ? handleParameters (hit) : juce::StringArray();
}

juce::String BankResponseComponent::getTooltip()
{
    const int hit = dragged >= 0 ? dragged : handleAt (getMouseXYRelative().toFloat());
    return hit >= 0 && handleReadout ? handleReadout (hit) : juce::String();
}
