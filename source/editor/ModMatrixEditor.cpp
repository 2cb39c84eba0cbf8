#include "editor/ModMatrixEditor.h"

#include "editor/ColourShades.h"
#include "editor/VorlinStyles.h"
#include "skin/VorlinSkin.h"

namespace
{
namespace N = SkinThemes::Name;

float plainValue (const juce::RangedAudioParameter* p) { return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f; }
} // namespace

const juce::StringArray& ModMatrixEditor::sourceNames()
{
    static const juce::StringArray names { "Vol Env", "Env 1", "Env 2", "Env 3", "LFO 1", "LFO 2",
                                           "LFO 3", "LFO 4", "Velocity", "Pitch Bend", "Mod Wheel",
                                           "Aftertouch", "Key", "Timbre" };
    return names;
}

const juce::StringArray& ModMatrixEditor::destinationNames()
{
    static const juce::StringArray names { "B1 Pitch", "B2 Pitch", "B3 Pitch", "B1 Vol", "B2 Vol", "B3 Vol",
                                           "Mod A", "Mod B", "F1 Cutoff", "F2 Cutoff", "Noise Vol",
                                           "B1 Fine", "B2 Fine", "B3 Fine", "B1 Vibrato", "B2 Vibrato", "B3 Vibrato" };
    return names;
}

ModMatrixEditor::ModMatrixEditor (EditorContext& c) : context (c)
{
    for (int m = 0; m < numSlots; ++m)
    {
        auto& row = rows[(size_t) m];
        auto& slot = slots[(size_t) m];
        const auto id = [m] (const char* suffix) { return "mod" + juce::String (m + 1) + "_" + suffix; };
        slot.enabled = context.parameter (id ("enabled"));
        slot.source = context.parameter (id ("source"));
        slot.destination = context.parameter (id ("destination"));
        slot.amount = context.parameter (id ("amount"));
        // What each cell's right-click menu is about.
        row.toggle.getProperties().set (parameterIdProperty, id ("enabled"));
        row.source.getProperties().set (parameterIdProperty, id ("source"));
        row.destination.getProperties().set (parameterIdProperty, id ("destination"));
        row.amount.getProperties().set (parameterIdProperty, id ("amount"));

        // Off with no amount: a row nobody has set up (the check comes
        // before the edit it decides about).
        const auto isUnused = [this] (int slot)
        {
            const auto& sl = slots[(size_t) slot];
            return ! refreshing && sl.enabled != nullptr && plainValue (sl.enabled) < 0.5f && plainValue (sl.amount) == 0.0f;
        };

        row.toggle.setButtonText (juce::String (m + 1));
        row.toggle.setComponentID (VorlinStyle::matrixRouteToggle);
        row.toggle.setClickingTogglesState (true);
        row.toggle.setTooltip ("Route " + juce::String (m + 1) + " on or off: only a lit route modulates. "
                               "Choosing a source, a destination or an amount turns it on.");
        row.toggle.onClick = [this, m]
        {
            writeAsGesture (slots[(size_t) m].enabled, rows[(size_t) m].toggle.getToggleState() ? 1.0f : 0.0f);
        };

        row.source.addItemList (sourceNames(), 1);
        row.destination.addItemList (destinationNames(), 1);
        for (auto* box : { &row.source, &row.destination })
            box->setComponentID (VorlinStyle::matrixSelector);
        row.source.onChange = [this, m, isUnused]
        {
            if (const int index = rows[(size_t) m].source.getSelectedItemIndex(); index >= 0)
            {
                const bool unused = isUnused (m);
                writeAsGesture (slots[(size_t) m].source, (float) index);
                if (unused)
                    switchOnIfUnused (m);
            }
        };
        row.destination.onChange = [this, m, isUnused]
        {
            if (const int index = rows[(size_t) m].destination.getSelectedItemIndex(); index >= 0)
            {
                const bool unused = isUnused (m);
                writeAsGesture (slots[(size_t) m].destination, (float) index);
                if (unused)
                    switchOnIfUnused (m);
            }
        };

        auto& amount = row.amount;
        amount.setComponentID (VorlinStyle::matrixAmount);
        amount.setRange (-1.0, 1.0, 0.0);
        amount.setTextBoxStyle (juce::Slider::TextBoxRight, true, 42, 16);
        amount.setNumDecimalPlacesToDisplay (2);
        amount.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        amount.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        if (slot.amount != nullptr)
            amount.setTooltip (slot.amount->getName (64));
        // A drag is one gesture; a wheel step or other change is one of its own.
        amount.onDragStart = [this, m]
        {
            auto& s = slots[(size_t) m];
            if (s.amount != nullptr && ! s.amountGestureOpen)
            {
                s.amount->beginChangeGesture();
                s.amountGestureOpen = true;
            }
        };
        amount.onDragEnd = [this, m]
        {
            auto& s = slots[(size_t) m];
            if (s.amount != nullptr && s.amountGestureOpen)
                s.amount->endChangeGesture();
            s.amountGestureOpen = false;
        };
        amount.onValueChange = [this, m, isUnused]
        {
            auto& s = slots[(size_t) m];
            const float value = (float) rows[(size_t) m].amount.getValue();
            const bool unused = isUnused (m);
            if (s.amountGestureOpen)
                write (s.amount, value);
            else
                writeAsGesture (s.amount, value);
            if (unused && value != 0.0f)
                switchOnIfUnused (m);
        };

        addAndMakeVisible (row.toggle);
        addAndMakeVisible (row.source);
        addAndMakeVisible (row.destination);
        addAndMakeVisible (amount);
    }
    refresh();
}

ModMatrixEditor::~ModMatrixEditor()
{
    // Closed mid-drag: the host must not wait for the gesture's end.
    for (auto& s : slots)
        if (s.amountGestureOpen && s.amount != nullptr)
            s.amount->endChangeGesture();
}

//==============================================================================
void ModMatrixEditor::write (juce::RangedAudioParameter* p, float plain)
{
    if (refreshing || p == nullptr)
        return;
    const float normalised = p->convertTo0to1 (plain);
    if (normalised != p->getValue())
        context.edit (*p, normalised, true);
}

void ModMatrixEditor::writeAsGesture (juce::RangedAudioParameter* p, float plain)
{
    if (refreshing || p == nullptr || p->convertTo0to1 (plain) == p->getValue())
        return;
    p->beginChangeGesture();
    write (p, plain);
    p->endChangeGesture();
}

// Setting up an unused row (off, with no amount) means using it: a route
// chosen but left off would do nothing, with nothing to say why. A route
// the user switched off keeps its amount, and stays off while edited. The
// edits decide (before they write) and call this for an unused row.
void ModMatrixEditor::switchOnIfUnused (int m)
{
    auto& slot = slots[(size_t) m];
    if (refreshing || slot.enabled == nullptr)
        return;
    writeAsGesture (slot.enabled, 1.0f);
    auto& row = rows[(size_t) m];
    row.toggle.setToggleState (true, juce::dontSendNotification);
    applyRowStyle (row, true);
}

//==============================================================================
ModMatrixEditor::Inputs ModMatrixEditor::currentInputs() const
{
    const auto& skin = context.skin;
    return { getLookAndFeel().findColour (juce::Label::textColourId), skin.colourFor (N::controlActive, juce::Colour (0xff3ad4ce)),
             skin.colourFor (N::surfaceControl, juce::Colour (0xff142127)), skin.colourFor (N::controlTrack, juce::Colour (0xff284047)),
             skin.colourFor (N::background, juce::Colour (0xff10151a)) };
}

ModMatrixEditor::RowStyle ModMatrixEditor::rowStyle (bool enabled) const
{
    const auto in = currentInputs();
    RowStyle s;
    // An unused row's boxes take the colour of the module plate under them
    // (opaque: the wells' shadow must not show through), so the row reads
    // as empty; a darker body made it a route, and grey on grey in light
    // themes. Its text is lighter than a route's but still readable.
    const auto plate = in.background.overlaidWith (context.skin.colourFor (N::surfaceRaised, juce::Colour (0xff1b2930)).withAlpha (0.68f))
                           .overlaidWith (Shade::brightened (in.control, 0.035f).withAlpha (0.4f));
    s.text = in.labelText.withAlpha (enabled ? 0.9f : 0.6f);
    s.accent = in.active.withAlpha (enabled ? 0.72f : 0.3f);
    s.body = enabled ? Shade::darkened (in.control, 0.16f) : plate;
    s.outline = in.track.withAlpha (enabled ? 0.6f : 0.3f);
    s.toggleOn = in.active;
    s.toggleOffText = in.labelText.withAlpha (0.56f);
    s.toggleOnText = in.background.withAlpha (0.95f);
    return s;
}

void ModMatrixEditor::applyRowStyle (Row& row, bool enabled)
{
    const auto s = rowStyle (enabled);
    for (auto* box : { &row.source, &row.destination })
    {
        box->setColour (juce::ComboBox::textColourId, s.text);
        box->setColour (juce::ComboBox::backgroundColourId, s.body);
        box->setColour (juce::ComboBox::outlineColourId, s.outline);
        box->setColour (juce::ComboBox::arrowColourId, s.accent);
    }
    auto& amount = row.amount;
    amount.setColour (juce::Slider::textBoxTextColourId, s.text);
    amount.setColour (juce::Slider::backgroundColourId, s.body);
    amount.setColour (juce::Slider::rotarySliderOutlineColourId, s.outline);
    amount.setColour (juce::Slider::trackColourId, s.accent);
    amount.setColour (juce::Slider::thumbColourId, s.accent);
    amount.setColour (juce::Slider::rotarySliderFillColourId, s.accent);
    row.toggle.setColour (juce::TextButton::buttonColourId, s.body);
    row.toggle.setColour (juce::TextButton::buttonOnColourId, s.toggleOn);
    row.toggle.setColour (juce::TextButton::textColourOffId, s.toggleOffText);
    row.toggle.setColour (juce::TextButton::textColourOnId, s.toggleOnText);
    row.shownEnabled = enabled;
    repaint (row.bounds);
}

void ModMatrixEditor::refresh()
{
    const juce::ScopedValueSetter<bool> scope (refreshing, true);

    // Setting a colour that is already set does nothing, but restyling
    // every row 30 times a second would still walk every property; only a
    // switched slot or new colours restyle.
    const auto inputs = currentInputs();
    const bool restyleAll = ! styled || inputs != styledWith;
    styledWith = inputs;
    styled = true;

    for (int m = 0; m < numSlots; ++m)
    {
        auto& row = rows[(size_t) m];
        const auto& slot = slots[(size_t) m];

        // A position without an item clears the selection.
        const int source = (int) plainValue (slot.source);
        if (row.source.getSelectedItemIndex() != source)
            row.source.setSelectedItemIndex (source, juce::dontSendNotification);
        const int destination = (int) plainValue (slot.destination);
        if (row.destination.getSelectedItemIndex() != destination)
            row.destination.setSelectedItemIndex (destination, juce::dontSendNotification);

        const bool enabled = plainValue (slot.enabled) >= 0.5f;
        row.toggle.setToggleState (enabled, juce::dontSendNotification);
        // Not while the user drags it: the parameter follows the slider then.
        if (! slots[(size_t) m].amountGestureOpen)
            row.amount.setValue (plainValue (slot.amount), juce::dontSendNotification);

        if (restyleAll || enabled != row.shownEnabled)
            applyRowStyle (row, enabled);
    }
}

//==============================================================================
void ModMatrixEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    const int a = juce::jmax (H - 16, 0);
    const int c = juce::jmin (a, 31);
    const int b = a - c;
    const int d = juce::jmax (W - 16, 0);
    const int t = juce::jmin (d, 28);
    const int g = d - t;
    const int s = juce::jmin (g, g / 3);
    const int rest = g - s;
    const int q = juce::jmin (rest, rest / 2);
    const int u = juce::jmax (b / 8, 20);

    int y = c + 8;
    int remaining = b;
    for (auto& row : rows)
    {
        const int h = juce::jmin (remaining, u);
        const int top = y + 1, height = juce::jmax (h - 2, 0);
        row.toggle.setBounds (8, top, juce::jmax (t - 2, 0), height);
        row.source.setBounds (t + 9, top, s < 2 ? 0 : s - 2, height);
        row.destination.setBounds (t + s + 9, top, juce::jmax (q - 2, 0), height);
        row.amount.setBounds (t + s + q + 9, top, juce::jmax (rest - q - 2, 0), height);
        row.bounds = { 8, top, d, height };
        y += h;
        remaining -= h;
    }

    const auto& first = rows.front();
    sourceHeader = first.source.getBounds();
    destinationHeader = first.destination.getBounds();
    amountHeader = first.amount.getBounds();
}

void ModMatrixEditor::paint (juce::Graphics& g)
{
    const auto active = context.skin.colourFor (SkinThemes::Name::controlActive, juce::Colour (0xff3ad4ce));
    const auto control = context.skin.colourFor (SkinThemes::Name::surfaceControl, juce::Colour (0xff142127));
    for (int m = 0; m < numSlots; ++m)
    {
        const auto& row = rows[(size_t) m];
        const auto r = row.bounds.toFloat();
        if (r.isEmpty() || ! g.clipRegionIntersects (row.bounds))
            continue;
        if (row.shownEnabled)
        {
            g.setColour (active.withAlpha (0.145f));
            g.fillRoundedRectangle (r, 3.0f);
            g.setColour (active.withAlpha (0.22f));
            g.drawRoundedRectangle (r.reduced (0.45f), 2.6f, 0.65f);
        }
        else
        {
            g.setColour (Shade::brightened (control, m % 2 == 0 ? 0.025f : 0.045f).withAlpha (0.4f));
            g.fillRoundedRectangle (r, 3.0f);
        }
    }

    const auto labelText = getLookAndFeel().findColour (juce::Label::textColourId);
    const int H = getHeight();
    const int h = H < 32 ? juce::jmin (juce::jmax (H - 4, 0), 15) : 15;
    g.setColour (labelText.withAlpha (0.78f));
    g.setFont (juce::Font (13.0f));
    g.drawText ("MODULATION MATRIX", juce::Rectangle<int> (8, 2, juce::jmax (getWidth() - 16, 0), h), juce::Justification::centredLeft, false);

    const int stripTop = h + 2;
    const int stripHeight = juce::jmax (rows.front().bounds.getY() - stripTop, 0);
    const auto strip = [stripTop, stripHeight] (juce::Rectangle<int> column) { return juce::Rectangle<int> (column.getX(), stripTop, column.getWidth(), stripHeight); };
    g.setColour (labelText.withAlpha (0.48f));
    g.setFont (juce::Font (7.5f));
    g.drawText ("SOURCE", strip (sourceHeader), juce::Justification::bottomLeft, false);
    g.drawText ("DESTINATION", strip (destinationHeader), juce::Justification::bottomLeft, false);
    g.drawText ("AMOUNT", strip (amountHeader), juce::Justification::bottomRight, false);
}
