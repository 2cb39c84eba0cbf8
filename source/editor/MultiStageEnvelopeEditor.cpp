#include "editor/MultiStageEnvelopeEditor.h"

#include "editor/ReadoutBubble.h"
#include "editor/VorlinDisplayGlow.h"
#include "editor/VorlinStyles.h"

#include <cmath>

namespace
{
namespace Geo = EnvelopeGeometry;

const juce::Colour traceColour (0xff76e6a1);
constexpr const char* suffixes[] = { "Time", "Level", "Curve" };

juce::String idFor (int envelope, const char* suffix, int stageIndex)
{
    return "env" + juce::String (envelope) + "_stage" + juce::String (stageIndex + 1) + suffix;
}
} // namespace

MultiStageEnvelopeEditor::MultiStageEnvelopeEditor (EditorContext& c) : context (c)
{
    for (int e = 0; e < numEnvelopes; ++e)
        for (int s = 0; s < numSuffixes; ++s)
            for (int k = 0; k < numStages; ++k)
            {
                const auto id = idFor (e, suffixes[s], k);
                parameters[(size_t) e][(size_t) s][(size_t) k] = context.parameter (id);
                rawValues[(size_t) e][(size_t) s][(size_t) k] = context.rawValue (id);
            }

    for (int i = 0; i < numEnvelopes; ++i)
    {
        auto& tab = tabs[(size_t) i];
        tab.setButtonText (names[i]);
        tab.setComponentID (VorlinStyle::envelopeTab);
        tab.setToggleable (true);
        tab.setToggleState (i == 0, juce::dontSendNotification);
        tab.onClick = [this, i] { selectEnvelope (i); };
        addAndMakeVisible (tab);
    }
}

void MultiStageEnvelopeEditor::selectEnvelope (int index)
{
    selectedEnvelope = juce::jlimit (0, numEnvelopes - 1, index);
    for (int i = 0; i < numEnvelopes; ++i)
        tabs[(size_t) i].setToggleState (i == selectedEnvelope, juce::dontSendNotification);
    // A drag belongs to the envelope it started on.
    draggedPoint = draggedCurve = -1;
    repaint();
}

juce::String MultiStageEnvelopeEditor::stageId (const juce::String& suffix, int stageIndex) const
{
    return idFor (selectedEnvelope, suffix.toRawUTF8(), stageIndex);
}

EnvelopeGeometry::Stages MultiStageEnvelopeEditor::values (Suffix suffix) const
{
    Geo::Stages result {};
    const auto& raw = rawValues[(size_t) selectedEnvelope][(size_t) suffix];
    for (int k = 0; k < numStages; ++k)
        result[(size_t) k] = raw[(size_t) k] != nullptr ? raw[(size_t) k]->load (std::memory_order_relaxed) : 0.0f;
    return result;
}

EnvelopeGeometry::Stages MultiStageEnvelopeEditor::stageTimes() const { return values (time); }
EnvelopeGeometry::Stages MultiStageEnvelopeEditor::stageLevels() const { return values (level); }
EnvelopeGeometry::Stages MultiStageEnvelopeEditor::stageCurves() const { return values (curve); }

std::array<juce::Point<float>, MultiStageEnvelopeEditor::numStages> MultiStageEnvelopeEditor::getPoints (juce::Rectangle<float> plot) const
{
    return Geo::endPoints (plot, stageTimes(), stageLevels());
}

juce::Rectangle<float> MultiStageEnvelopeEditor::plotBounds() const
{
    const int W = getWidth(), H = getHeight();
    return { 4.0f, 39.0f, (float) juce::jmax (W - 8, 0), H - 36 > 6 ? (float) (H - 42) : 0.0f };
}

bool MultiStageEnvelopeEditor::playHead (float& seconds, float& outputLevel) const
{
    const int voice = context.representativeVoice();
    if (voice < 0 || voice >= DisplayState::numVoices)
        return false;
    const auto& env = context.display.voices[(size_t) voice].envelopes[(size_t) selectedEnvelope];
    seconds = env.position.load (std::memory_order_relaxed);
    outputLevel = env.output.load (std::memory_order_relaxed);
    if (! std::isfinite (outputLevel))
        outputLevel = 0.0f;
    return true;
}

void MultiStageEnvelopeEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    const int top = juce::jmin (H, 14);
    titleArea = { 4, 0, W - 8, top };

    const int t = juce::jmax ((W - 6) / 4, 28);
    const int below = H - top;
    const int tabHeight = below - 2 < 0 ? 0 : below < 21 ? below - 2 : 18;
    for (int i = 0; i < numEnvelopes; ++i)
        tabs[(size_t) i].setBounds (3 + i * t, top + 1, t, tabHeight);
}

//==============================================================================
void MultiStageEnvelopeEditor::write (Suffix suffix, int stageIndex, float plainValue)
{
    auto* parameter = parameters[(size_t) selectedEnvelope][(size_t) suffix][(size_t) stageIndex];
    if (parameter == nullptr || ! std::isfinite (plainValue))
        return;
    const float normalised = parameter->convertTo0to1 (plainValue);
    if (! std::isfinite (normalised) || normalised == parameter->getValue())
        return;
    context.edit (*parameter, normalised);
}

juce::StringArray MultiStageEnvelopeEditor::parametersAt (juce::Point<float> pointer) const
{
    const auto plot = plotBounds();
    if (plot.getHeight() < 1.0f)
        return {};
    const auto handles = Geo::curveHandles (plot, stageTimes(), stageLevels(), stageCurves());
    for (int j = 0; j < numStages; ++j)
        if (pointer.getDistanceFrom (handles[(size_t) j]) <= hitRadius)
            return { stageId ("Curve", j) };
    const auto points = getPoints (plot);
    int nearestPoint = -1;
    float nearest = hitRadius;
    for (int j = 0; j < numStages; ++j)
        if (const float d = pointer.getDistanceFrom (points[(size_t) j]); d < nearest)
        {
            nearest = d;
            nearestPoint = j;
        }
    if (nearestPoint < 0)
        return {};
    // The end point's level is always 0: only its time.
    if (nearestPoint == numStages - 1)
        return { stageId ("Time", nearestPoint) };
    return { stageId ("Time", nearestPoint), stageId ("Level", nearestPoint) };
}

juce::String MultiStageEnvelopeEditor::getTooltip()
{
    juce::StringArray parts;
    for (const auto& id : parametersAt (getMouseXYRelative().toFloat()))
        if (auto* p = context.parameter (id))
            parts.add (p->getName (64) + ": " + p->getCurrentValueAsText());
    return parts.joinIntoString ("\n");
}

void MultiStageEnvelopeEditor::mouseDown (const juce::MouseEvent& e)
{
    draggedPoint = draggedCurve = -1;
    // The right button opens the point's menu; it never moves it.
    if (e.mods.isPopupMenu())
        return;
    fineDrag.start (e.position);
    const auto plot = plotBounds();
    // A plot under a pixel tall has no levels to give.
    if (plot.getHeight() < 1.0f)
        return;

    const auto pointer = e.position;
    const auto handles = Geo::curveHandles (plot, stageTimes(), stageLevels(), stageCurves());
    for (int j = 0; j < numStages; ++j)
        if (pointer.getDistanceFrom (handles[(size_t) j]) <= hitRadius)
        {
            draggedCurve = j;
            repaint();
            return;
        }

    const auto points = getPoints (plot);
    float nearest = hitRadius;
    for (int j = 0; j < numStages; ++j)
        if (const float d = pointer.getDistanceFrom (points[(size_t) j]); d < nearest)
        {
            nearest = d;
            draggedPoint = j;
        }

    if (draggedPoint >= 0)
    {
        timesAtPress = stageTimes();
        pressPosition = pointer;
        stageTimeAtPress = timesAtPress[(size_t) draggedPoint];
        repaint();
    }
}

void MultiStageEnvelopeEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (plotBounds().getHeight() < 1.0f)
        return;
    // The pointer as the drag sees it: fine while Shift is held.
    const auto pointer = e.mouseDownPosition + fineDrag.move (e.position, e.mods.isShiftDown());
    if (draggedPoint >= 0)
        dragPoint (pointer);
    else if (draggedCurve >= 0)
        dragCurve (pointer);
    else
        return;
    repaint();
}

void MultiStageEnvelopeEditor::dragPoint (juce::Point<float> pointer)
{
    const auto plot = plotBounds();
    const int k = draggedPoint;
    const float now = Geo::xToTime (plot, pointer.x), atPress = Geo::xToTime (plot, pressPosition.x);
    write (time, k, Geo::draggedStageTime (timesAtPress, k, now, atPress));
    // The end point is the release time alone: its level is drawn at 0
    // and is left as it is.
    if (k < numStages - 1)
        write (level, k, Geo::draggedLevel (plot, pointer.y));
}

void MultiStageEnvelopeEditor::dragCurve (juce::Point<float> pointer)
{
    const auto plot = plotBounds();
    const int j = draggedCurve;
    const auto points = getPoints (plot);
    const auto start = Geo::stageStart (plot, points, j), end = points[(size_t) j];
    // A flat stage has no curve to show.
    if (std::abs (end.y - start.y) < 0.001f)
        return;
    write (curve, j, Geo::curveForFraction ((pointer.y - start.y) / (end.y - start.y)));
}

void MultiStageEnvelopeEditor::mouseUp (const juce::MouseEvent&)
{
    draggedPoint = draggedCurve = -1;
    repaint();
}

//==============================================================================
MultiStageEnvelopeEditor::Picture MultiStageEnvelopeEditor::currentPicture() const
{
    return { selectedEnvelope, draggedPoint, draggedCurve, stageTimes(), stageLevels(), stageCurves() };
}

juce::Rectangle<int> MultiStageEnvelopeEditor::playHeadArea (float seconds) const
{
    const auto plot = plotBounds();
    // The 1-px line at x and the 4-px dot around it, with a pixel to spare.
    const int x = (int) std::floor (Geo::timeToX (plot, seconds));
    return juce::Rectangle<int> (x - 3, (int) plot.getY() - 3, 8, (int) plot.getHeight() + 6).getIntersection (getLocalBounds());
}

void MultiStageEnvelopeEditor::refresh()
{
    if (! (currentPicture() == painted))
    {
        repaint();
        return;
    }

    Head head;
    head.shown = playHead (head.seconds, head.level);
    const auto plot = plotBounds();
    const auto moved = [&plot] (const Head& a, const Head& b)
    {
        if (a.shown != b.shown)
            return true;
        // Under 1/64 px no pixel changes.
        return a.shown && (std::abs (Geo::timeToX (plot, a.seconds) - Geo::timeToX (plot, b.seconds)) >= 1.0f / 64.0f
                           || std::abs (Geo::levelToY (plot, a.level) - Geo::levelToY (plot, b.level)) >= 1.0f / 64.0f);
    };
    if (! moved (head, paintedHead))
        return;
    if (paintedHead.shown)
        repaint (playHeadArea (paintedHead.seconds));
    if (head.shown)
        repaint (playHeadArea (head.seconds));
}

void MultiStageEnvelopeEditor::lookAndFeelChanged()
{
    under.invalidate();
    over.invalidate();
    repaint();
}

void MultiStageEnvelopeEditor::paint (juce::Graphics& g)
{
    if (const auto picture = currentPicture(); ! (picture == painted))
    {
        under.invalidate();
        over.invalidate();
        painted = picture;
    }
    const auto bounds = getLocalBounds();
    under.draw (g, bounds, [this] (juce::Graphics& layer) { paintUnder (layer); });

    Head head;
    head.shown = playHead (head.seconds, head.level);
    paintedHead = head;
    const auto plot = plotBounds();
    if (head.shown && ! plot.isEmpty())
    {
        const float x = Geo::timeToX (plot, head.seconds);
        g.setColour (juce::Colours::white.withAlpha (0.75f));
        g.fillRect (x, plot.getY() + 1.0f, 1.0f, juce::jmax (plot.getHeight() - 2.0f, 0.0f));
        g.fillEllipse (x - 2.0f, Geo::levelToY (plot, head.level) - 2.0f, 4.0f, 4.0f);
    }

    over.draw (g, bounds, [this] (juce::Graphics& layer) { paintOver (layer); });

    // While a point or handle is dragged: its values beside it.
    if ((draggedPoint >= 0 || draggedCurve >= 0) && ! plot.isEmpty())
    {
        const auto anchor = draggedPoint >= 0 ? getPoints (plot)[(size_t) draggedPoint]
                                              : Geo::curveHandles (plot, stageTimes(), stageLevels(), stageCurves())[(size_t) draggedCurve];
        ReadoutBubble::draw (g, readout (draggedPoint >= 0 ? draggedPoint : draggedCurve, draggedPoint < 0), anchor, plot);
    }
}

juce::String MultiStageEnvelopeEditor::readout (int stage, bool curveHandle) const
{
    juce::StringArray ids;
    if (curveHandle)
        ids.add (stageId ("Curve", stage));
    else
    {
        ids.add (stageId ("Time", stage));
        if (stage < numStages - 1)
            ids.add (stageId ("Level", stage));
    }
    juce::StringArray lines;
    for (const auto& id : ids)
        if (auto* p = context.parameter (id))
            lines.add (p->getName (64) + ": " + p->getCurrentValueAsText());
    return lines.joinIntoString ("\n");
}

void MultiStageEnvelopeEditor::paintUnder (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId).withAlpha (0.78f));
    g.setFont (juce::Font (13.0f));
    g.drawText ("ENVELOPES", titleArea, juce::Justification::centredLeft, false);

    const auto plot = plotBounds();
    if (plot.isEmpty())
        return;
    const float x0 = plot.getX(), y0 = plot.getY(), w = plot.getWidth(), h = plot.getHeight();

    g.setColour (juce::Colour (0xff0d2422));
    g.fillRoundedRectangle (plot, 4.0f);
    g.setColour (juce::Colour (0xff26514d));
    g.drawRoundedRectangle (plot, 4.0f, 1.0f);

    g.setColour (traceColour.withAlpha (0.13f));
    for (float f : { 0.25f, 0.5f, 0.75f })
        g.fillRect (x0 + 2.0f, y0 + (float) juce::roundToInt (h * f), juce::jmax (w - 4.0f, 0.0f), 1.0f);

    // Time lines, labelled from half a second on. The plot is dark in every
    // theme; the lines stay faint, their labels must be read.
    g.setFont (juce::Font (7.5f));
    for (float seconds : { 0.0f, 0.1f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f })
    {
        const float x = Geo::timeToX (plot, seconds);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.fillRect ((float) juce::roundToInt (x), y0 + 1.0f, 1.0f, juce::jmax (h - 2.0f, 0.0f));
        g.setColour (juce::Colours::white.withAlpha (timeLabelAlpha));
        if (seconds >= 0.5f)
            g.drawText (juce::String (seconds, seconds < 1.0f ? 1 : 0) + "s",
                        juce::Rectangle<int> (juce::roundToInt (x - 12.0f), juce::roundToInt (plot.getBottom() - 13.0f), 24, 10),
                        juce::Justification::centred, false);
    }

    const auto& times = painted.times;
    const auto& levels = painted.levels;
    const auto& curves = painted.curves;
    const auto points = Geo::endPoints (plot, times, levels);

    // The loop: from the end of stage 2 to the end of stage 7.
    const float loopStart = points[1].x, loopWidth = points[6].x - points[1].x;
    g.setColour (traceColour.withAlpha (0.08f));
    g.fillRect (loopStart, y0 + 1.0f, juce::jmax (loopWidth, 0.0f), juce::jmax (h - 2.0f, 0.0f));
    g.setColour (traceColour.withAlpha (0.45f));
    g.drawText ("LOOP", juce::Rectangle<int> (juce::roundToInt (loopStart), juce::roundToInt (y0 + 2.0f), juce::roundToInt (loopWidth), 9),
                juce::Justification::centred, false);

    const auto path = Geo::envelopePath (plot, times, levels, curves);
    auto area = path;
    area.lineTo (plot.getRight(), plot.getBottom());
    area.closeSubPath();
    g.setColour (traceColour.withAlpha (0.25f));
    g.fillPath (area);
    VorlinDisplayGlow::drawTraceGlow (g, path, plot, traceColour, 1.3f, *this, 0.46f);
    g.setColour (traceColour);
    g.strokePath (path, juce::PathStrokeType (1.3f));
}

void MultiStageEnvelopeEditor::paintOver (juce::Graphics& g)
{
    const auto plot = plotBounds();
    if (plot.isEmpty())
        return;
    const auto& times = painted.times;
    const auto& levels = painted.levels;
    const auto& curves = painted.curves;
    const auto points = Geo::endPoints (plot, times, levels);

    for (int j = 0; j < numStages; ++j)
    {
        const auto p = points[(size_t) j];
        g.setColour (j == draggedPoint ? juce::Colours::white : traceColour);
        if (j < numStages - 1)
            g.fillEllipse (p.x - 3.0f, p.y - 3.0f, 6.0f, 6.0f);
        else
            g.fillRect (p.x - 4.0f, p.y - 4.0f, 8.0f, 8.0f);
    }
    const auto last = points[numStages - 1];
    g.setColour (traceColour);
    g.setFont (juce::Font (7.5f));
    g.drawText ("END", juce::Rectangle<int> (juce::roundToInt (last.x - 14.0f), juce::roundToInt (last.y - 16.0f), 28, 10),
                juce::Justification::centred, false);

    const auto handles = Geo::curveHandles (plot, times, levels, curves);
    for (int j = 0; j < numStages; ++j)
    {
        const auto p = handles[(size_t) j];
        juce::Path diamond;
        diamond.addQuadrilateral (p.x, p.y - 3.5f, p.x + 3.5f, p.y, p.x, p.y + 3.5f, p.x - 3.5f, p.y);
        const bool dragged = j == draggedCurve;
        g.setColour (dragged ? juce::Colours::white : traceColour.withAlpha (0.75f));
        g.strokePath (diamond, juce::PathStrokeType (dragged ? 1.5f : 1.0f));
    }

    float total = 0.0f;
    for (float t : times)
        total += t;
    const auto text = plot.reduced (4.0f).toNearestInt();
    g.setColour (juce::Colours::white.withAlpha (0.55f));
    g.setFont (juce::Font (8.0f));
    g.drawText (juce::String (juce::jmax (total, 0.001f), 2) + "s / 10s", text, juce::Justification::bottomLeft, false);
    g.drawText (juce::String (juce::CharPointer_UTF8 ("drag points: time + level \xe2\x80\xa2 end: release")), text, juce::Justification::bottomRight, false);
}
