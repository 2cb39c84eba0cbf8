#include "editor/BankPanel.h"

#include "editor/ColourShades.h"
#include "editor/VorlinDisplayGlow.h"
#include "editor/VorlinStyles.h"
#include "skin/VorlinSkin.h"

#include <cmath>

namespace
{
namespace N = SkinThemes::Name;

constexpr float pi = juce::MathConstants<float>::pi;
const juce::String times = juce::String (juce::CharPointer_UTF8 ("\xc3\x97"));   // U+00D7

// Harmonic-series levels in dB, -72 standing for silence.
constexpr float silentDb = -72.0f;

float harmonicLevelDb (int waveform, int harmonic)
{
    if (harmonic > 11)
        return silentDb;
    const int k = juce::jlimit (1, 11, harmonic);
    double amplitude = 1.0 / k;                 // 0 sawtooth
    if (waveform == 1 && k % 2 == 0)            // square: odd harmonics
        return silentDb;
    if (waveform == 2)                          // triangle: odd, 1/k^2
    {
        if (k % 2 == 0)
            return silentDb;
        amplitude = 1.0 / ((double) k * k);
    }
    const double db = 20.0 * std::log10 (amplitude);
    return db > silentDb ? (float) db : silentDb;
}

float plainValue (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

juce::Rectangle<int> atLeastZero (int x, int y, int w, int h) { return { x, y, juce::jmax (w, 0), juce::jmax (h, 0) }; }
} // namespace

juce::Colour BankPanel::bankColour (int index)
{
    static const juce::Colour colours[] = { juce::Colour (0xffd99a4c), juce::Colour (0xff4fa9d9), juce::Colour (0xff66b77b) };
    return colours[juce::jlimit (0, 2, index)];
}

BankPanel::BankPanel (EditorContext& c, int index)
    : context (c), bankIndex (juce::jlimit (0, 2, index)), colour (bankColour (bankIndex))
{
    const auto bankId = [this] (const char* suffix) { return bankPrefix() + suffix; };

    title.setText ("BANK " + juce::String (bankIndex + 1), juce::dontSendNotification);
    title.setFont (juce::Font (16.0f));
    title.setColour (juce::Label::textColourId, juce::Colours::white);
    title.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (title);

    response.setDisplayColour (colour);
    response.onSelect = [this] (int i) { selectResonator (i); };
    response.onDragStart = [this] (int i) { startDrag (i); };
    response.onDrag = [this] (int i, float dx, float dy) { drag (i, dx, dy); };
    response.onDragEnd = [this] (int) { endDrag(); };
    response.onWheel = [this] (int i, float dy) { wheel (i, dy); };
    response.onMenuRequested = [this] (juce::Point<int> p) { showHarmonicSeriesMenu (p); };
    response.handleParameters = [this] (int r)
    {
        juce::StringArray ids;
        for (const char* suffix : { "gain", "fine", "overtone" })
            if (auto* p = resonatorParameter (r, suffix))
                ids.add (p->getParameterID());
        return ids;
    };
    response.handleReadout = [this] (int r)
    {
        juce::StringArray parts;
        for (auto [suffix, name] : { std::pair { "gain", "Level" }, { "fine", "Tune" }, { "overtone", "Overtone" } })
            if (auto* p = resonatorParameter (r, suffix))
                parts.add (juce::String (name) + " " + p->getCurrentValueAsText());
        return "Resonator " + juce::String (r + 1) + ": " + parts.joinIntoString (", ");
    };
    addAndMakeVisible (response);

    // Bank-wide controls.
    exciter.leftCaption = "PEAK";
    exciter.rightCaption = "NOISE";
    exciter.markerFill = true;
    tune.inlineLabel = true;
    velocity.inlineLabel = true;
    velocity.strongCentreLine = true;
    vibrato.inlineLabel = true;
    vibrato.strongCentreLine = true;
    for (auto* s : { &exciter, &tune, &velocity, &vibrato })
    {
        styleLabeled (*s);
        addAndMakeVisible (*s);
    }
    bindLabeled (exciter, bankId ("peakNoise"));
    bindLabeled (tune, bankId ("fine"));
    bindLabeled (velocity, bankId ("velVol"));
    bindLabeled (vibrato, bankId ("vibrato"));

    for (int v = -4; v <= 4; ++v)
        octave.addItem ("OCT " + juce::String (v), v + 5);
    octave.setSelectedId (5, juce::dontSendNotification);
    for (int v = -11; v <= 11; ++v)
        semitone.addItem ("SEMI " + juce::String (v), v + 12);
    semitone.setSelectedId (12, juce::dontSendNotification);
    for (auto* box : { &octave, &semitone })
    {
        box->setComponentID (VorlinStyle::bareSelector);
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
        box->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        addAndMakeVisible (*box);
    }
    bind (octave, bankId ("octave"));
    bind (semitone, bankId ("semi"));

    route.setComponentID (VorlinStyle::bipolarRotary);
    setUpKnob (route, bankId ("sharedFilter"));
    route.setTooltip ("F1 / F2 routing: centre sends equally to both filters");
    routeCaption.setText ("F1 / F2", juce::dontSendNotification);
    routeCaption.setFont (juce::Font (10.0f));
    routeCaption.setJustificationType (juce::Justification::centred);
    routeCaption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (routeCaption);
    setUpKnob (distortion, bankId ("dist"));
    setUpKnob (outputLevel, bankId ("vol"));

    // Resonators.
    for (int r = 0; r < numResonators; ++r)
    {
        auto& row = rows[(size_t) r];
        for (int k = 1; k <= 11; ++k)
            row.overtone.addItem (times + juce::String (k), k);
        row.overtone.setSelectedId (r + 1, juce::dontSendNotification);
        addAndMakeVisible (row.overtone);
        if (auto* p = resonatorParameter (r, "overtone"))
            bindings.push_back (std::make_unique<ComboBoxBinding> (context.bindings, *p, row.overtone));

        const std::pair<LabeledSlider*, const char*> sliders[] = { { &row.level, "gain" }, { &row.fine, "fine" }, { &row.resonance, "res" } };
        for (const auto& [slider, suffix] : sliders)
        {
            styleLabeled (*slider);
            addAndMakeVisible (*slider);
            bindLabeled (*slider, bankPrefix() + "f" + juce::String (r + 1) + "_" + suffix);
            auto readout = slider->slider.onDragStart;
            slider->slider.onDragStart = [this, r, readout]
            {
                if (readout)
                    readout();
                selectResonator (r);
            };
        }

        const std::pair<juce::Label*, const char*> labels[] = { { &row.levelLabel, "Vol" }, { &row.fineLabel, "Fine" }, { &row.resonanceLabel, "Res" } };
        for (const auto& [label, text] : labels)
        {
            label->setText (text, juce::dontSendNotification);
            label->setFont (juce::Font (11.0f));
            label->setJustificationType (juce::Justification::centredLeft);
            label->setBorderSize ({});
            addAndMakeVisible (*label);
        }

        auto& raw = rawResonators[(size_t) r];
        const auto id = [this, r] (const char* suffix) { return bankPrefix() + "f" + juce::String (r + 1) + "_" + suffix; };
        raw.overtone = context.rawValue (id ("overtone"));
        raw.fine = context.rawValue (id ("fine"));
        raw.resonance = context.rawValue (id ("res"));
    }
    rawOctave = context.rawValue (bankId ("octave"));
    rawSemi = context.rawValue (bankId ("semi"));
    rawFine = context.rawValue (bankId ("fine"));

    // Presses on the children (and theirs) reach mouseDown too; the panel's
    // own arrive there directly.
    for (auto* child : getChildren())
        child->addMouseListener (this, true);

    refreshResonatorSelectionStyle();
}

BankPanel::~BankPanel()
{
    for (auto* child : getChildren())
        child->removeMouseListener (this);
    // An editor closed mid-drag: the host must not wait for these.
    endDrag();
}

juce::String BankPanel::bankPrefix() const { return "b" + juce::String (bankIndex + 1) + "_"; }

juce::Colour BankPanel::paletteColour (const char* name, juce::Colour fallback) const { return context.skin.colourFor (name, fallback); }

juce::RangedAudioParameter* BankPanel::resonatorParameter (int resonatorIndex, const juce::String& suffix) const
{
    if (resonatorIndex < 0 || resonatorIndex >= numResonators)
        return nullptr;
    return context.parameter (bankPrefix() + "f" + juce::String (resonatorIndex + 1) + "_" + suffix);
}

void BankPanel::setParameterValue (juce::RangedAudioParameter& parameter, double value)
{
    const auto& range = parameter.getNormalisableRange();
    const float snapped = range.snapToLegalValue ((float) value);
    context.edit (parameter, parameter.convertTo0to1 (snapped), true);
}

//==============================================================================
void BankPanel::bind (juce::Slider& slider, const juce::String& id)
{
    if (auto* p = context.parameter (id))
        bindings.push_back (std::make_unique<SliderBinding> (context.bindings, *p, slider));
}

void BankPanel::bind (juce::ComboBox& box, const juce::String& id)
{
    if (auto* p = context.parameter (id))
        bindings.push_back (std::make_unique<ComboBoxBinding> (context.bindings, *p, box));
}

void BankPanel::bindLabeled (LabeledSlider& s, const juce::String& id)
{
    auto* p = context.parameter (id);
    if (p == nullptr)
        return;
    s.slider.onValueChange = [&s, p]
    {
        if (s.valueTooltip)
            s.slider.setTooltip (p->getCurrentValueAsText());
        s.repaint();
    };
    bind (s.slider, id);
}

void BankPanel::styleLabeled (LabeledSlider& s)
{
    s.trackStyle = true;
    LabeledSlider::Colours colours;
    colours.fill = Shade::atBrightness (paletteColour (N::controlActive, juce::Colour (0xff3ad4ce)), 0.78f);
    colours.outline = paletteColour (N::outline, juce::Colour (0xff31434b)).withAlpha (0.55f);
    colours.background = paletteColour (N::surfaceControl, juce::Colour (0xff142127));
    colours.text = paletteColour (N::textSecondary, juce::Colour (0xffafbec1)).withAlpha (0.86f);
    s.setColours (colours);
}

void BankPanel::setUpKnob (juce::Slider& knob, const juce::String& id)
{
    knob.setRotaryParameters (1.2f * pi, 2.8f * pi, true);
    knob.setPopupDisplayEnabled (true, true, this, 2000);
    knob.setColour (juce::Slider::rotarySliderFillColourId, colour);
    knob.setColour (juce::Slider::thumbColourId, colour);
    knob.setColour (juce::Slider::rotarySliderOutlineColourId, paletteColour (N::controlTrack, juce::Colour (0xff284047)));
    addAndMakeVisible (knob);
    if (auto* p = context.parameter (id))
        knob.setTooltip (p->getName (64));
    bind (knob, id);
}

//==============================================================================
void BankPanel::applyPaletteColours()
{
    title.setColour (juce::Label::textColourId, paletteColour (N::text, juce::Colours::white));
    const auto text = paletteColour (N::text, juce::Colours::white);
    const float alpha = context.skin.theme == SkinThemes::studioLight ? 0.92f : 0.78f;
    routeCaption.setColour (juce::Label::textColourId, paletteColour (N::textSecondary, text).withAlpha (alpha));
    route.setColour (juce::Slider::rotarySliderOutlineColourId, paletteColour (N::controlTrack, juce::Colour (0xff284047)));
    distortion.setColour (juce::Slider::rotarySliderOutlineColourId, paletteColour (N::controlTrack, juce::Colour (0xff284047)));
    outputLevel.setColour (juce::Slider::rotarySliderOutlineColourId, paletteColour (N::controlTrack, juce::Colour (0xff284047)));
    for (auto* s : { &exciter, &tune, &velocity, &vibrato })
        styleLabeled (*s);
}

void BankPanel::refreshResonatorSelectionStyle()
{
    const auto text = paletteColour (N::text, juce::Colour (0xfff2f6f7));
    for (int i = 0; i < numResonators; ++i)
    {
        auto& row = rows[(size_t) i];
        LabeledSlider::Colours c;
        if (i == selectedResonator)
        {
            // Opaque, so that the handles' caps (drawn in the background
            // colour) are solid; on a light panel a brightened bank colour
            // would vanish, so the rim goes darker there instead.
            const auto panel = paletteColour (N::panel, juce::Colour (0xff172128));
            c.outline = colour.withAlpha (0.95f);
            c.background = Shade::darkened (panel, 0.2f).overlaidWith (colour.withAlpha (0.14f));
            c.fill = VorlinDisplayGlow::isLight (panel) ? Shade::darkened (colour, 0.5f) : Shade::brightened (colour, 0.18f);
            c.text = text.withAlpha (0.98f);
        }
        else
        {
            c.outline = paletteColour (N::outline, juce::Colour (0xff31434b)).withAlpha (0.42f);
            c.background = Shade::darkened (paletteColour (N::panel, juce::Colour (0xff172128)), 0.2f);
            c.fill = Shade::atBrightness (colour, 0.68f);
            c.text = text.withAlpha (0.78f);
        }
        row.overtone.setColour (juce::ComboBox::outlineColourId, c.outline);
        row.overtone.setColour (juce::ComboBox::backgroundColourId, c.background);
        row.overtone.setColour (juce::ComboBox::textColourId, c.text);
        for (auto* s : { &row.level, &row.fine, &row.resonance })
            s->setColours (c);
        for (auto* l : { &row.levelLabel, &row.fineLabel, &row.resonanceLabel })
            l->setColour (juce::Label::textColourId, c.text);
        row.overtone.repaint();
    }
    repaint();
}

void BankPanel::selectResonator (int index)
{
    index = juce::jlimit (0, numResonators - 1, index);
    if (index == selectedResonator)
        return;
    selectedResonator = index;
    response.setSelectedResonator (index);
    refreshResonatorSelectionStyle();
}

//==============================================================================
void BankPanel::refreshDisplay (int voice, double sampleRate)
{
    const auto raw = [] (const std::atomic<float>* v) { return v != nullptr ? (double) v->load (std::memory_order_relaxed) : 0.0; };
    const double fundamental = 440.0 * std::pow (2.0, raw (rawOctave)) * std::pow (2.0, raw (rawSemi) / 12.0)
                               * std::pow (2.0, raw (rawFine) / 1200.0);

    const DisplayState::Voice* shown = voice >= 0 && voice < DisplayState::numVoices ? &context.display.voices[(size_t) voice] : nullptr;

    std::array<BankResponseComponent::Resonator, numResonators> data;
    for (int r = 0; r < numResonators; ++r)
    {
        const auto& rr = rawResonators[(size_t) r];
        const auto& row = rows[(size_t) r];
        const auto& previous = response.getResonator (r);
        auto& d = data[(size_t) r];
        d.frequency = ((double) (int) raw (rr.overtone) + 1.0) * fundamental * std::pow (2.0, raw (rr.fine) / 1200.0);
        d.resonance = raw (rr.resonance);
        d.sampleRate = sampleRate;
        const double levelDb = row.level.slider.getValue();
        d.gain = levelDb > -72.0 ? (float) std::pow (10.0, levelDb / 20.0) : 0.0f;
        d.overtone = juce::jlimit (1, 11, row.overtone.getSelectedId());

        const float meter = shown != nullptr ? shown->resonatorMeter[(size_t) bankIndex][(size_t) r].load (std::memory_order_relaxed) : 0.0f;
        d.activity = 0.85f * previous.activity;
        if (meter > 0.0f)
            d.activity += 0.15f * juce::jlimit (0.0f, 1.0f, std::pow (meter * 400.0f, 0.35f));
    }
    response.setData (data, fundamental);
}

//==============================================================================
void BankPanel::startDrag (int index)
{
    if (index < 0 || index >= numResonators)
        return;
    endDrag();
    dragState.resonator = index;
    dragState.level = resonatorParameter (index, "gain");
    dragState.fine = resonatorParameter (index, "fine");
    dragState.overtone = resonatorParameter (index, "overtone");
    if (dragState.level != nullptr)
    {
        dragState.startLevel = plainValue (*dragState.level);
        dragState.level->beginChangeGesture();
        dragState.levelOpen = true;
    }
    if (dragState.fine != nullptr)
    {
        dragState.startFine = plainValue (*dragState.fine);
        dragState.fine->beginChangeGesture();
        dragState.fineOpen = true;
    }
    if (dragState.overtone != nullptr)
        dragState.startOvertone = plainValue (*dragState.overtone);
}

void BankPanel::drag (int index, float dx, float dy)
{
    if (index != dragState.resonator || index < 0)
        return;
    const double w = juce::jmax (response.getWidth(), 80);
    const double h = juce::jmax (response.getHeight(), 80);
    const auto span = [] (const juce::RangedAudioParameter& p)
    {
        const auto& range = p.getNormalisableRange();
        return (double) (range.end - range.start);
    };

    if (auto* level = dragState.level)
        setParameterValue (*level, dragState.startLevel - dy / h * span (*level));

    if (std::abs (dx) < 54.0f)
    {
        if (dragState.overtoneOpen && dragState.overtone != nullptr)
            setParameterValue (*dragState.overtone, dragState.startOvertone);
        if (auto* fine = dragState.fine)
            setParameterValue (*fine, dragState.startFine + dx / w * span (*fine));
    }
    else
    {
        if (auto* fine = dragState.fine)
            setParameterValue (*fine, dragState.startFine);
        if (auto* overtone = dragState.overtone)
        {
            if (! dragState.overtoneOpen)
            {
                overtone->beginChangeGesture();
                dragState.overtoneOpen = true;
            }
            const double steps = std::floor ((std::abs (dx) - 54.0) / 42.0) + 1.0;
            setParameterValue (*overtone, dragState.startOvertone + (dx > 0.0f ? steps : -steps));
        }
    }
}

void BankPanel::endDrag()
{
    if (dragState.levelOpen && dragState.level != nullptr)
        dragState.level->endChangeGesture();
    if (dragState.fineOpen && dragState.fine != nullptr)
        dragState.fine->endChangeGesture();
    if (dragState.overtoneOpen && dragState.overtone != nullptr)
        dragState.overtone->endChangeGesture();
    dragState = {};
}

void BankPanel::wheel (int index, float deltaY)
{
    auto* resonance = resonatorParameter (index, "res");
    if (resonance == nullptr)
        return;
    const auto& range = resonance->getNormalisableRange();
    resonance->beginChangeGesture();
    setParameterValue (*resonance, plainValue (*resonance) + (double) (range.end - range.start) * deltaY * 0.08);
    resonance->endChangeGesture();
}

//==============================================================================
juce::PopupMenu BankPanel::createHarmonicSeriesMenu() const
{
    juce::PopupMenu menu;
    const auto header = [&menu] (const juce::String& text, int id)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.isSectionHeader = true;
        menu.addItem (std::move (item));
    };
    header ("Harmonic series - Bank " + juce::String (bankIndex + 1), -1);
    menu.addItem (1, "Sawtooth");
    menu.addItem (2, "Square");
    menu.addItem (3, "Triangle");
    menu.addSeparator();
    header ("Harmonic series - All banks", -2);
    menu.addItem (4, "Sawtooth");
    menu.addItem (5, "Square");
    menu.addItem (6, "Triangle");
    return menu;
}

void BankPanel::showHarmonicSeriesMenu (juce::Point<int> screenPosition)
{
    createHarmonicSeriesMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
        [safe = juce::WeakReference<BankPanel> (this)] (int result)
        {
            if (safe != nullptr && result != 0)
                safe->applyHarmonicSeries (result);
        });
}

void BankPanel::applyHarmonicSeries (int item)
{
    if (item < 1 || item > 6)
        return;
    const int waveform = (item - 1) % 3;   // sawtooth, square, triangle
    const bool allBanks = item >= 4;
    // One pick, one undo step.
    const EditHistory::ScopedStep step (context.history);

    for (int c = allBanks ? 0 : bankIndex; c <= (allBanks ? 2 : bankIndex); ++c)
    {
        const juce::String prefix = "b" + juce::String (c + 1) + "_";
        const std::pair<const char*, double> bankValues[] = { { "octave", 0.0 }, { "semi", 0.0 }, { "fine", 0.0 }, { "vol", 0.8 } };
        for (const auto& [suffix, value] : bankValues)
            if (auto* p = context.parameter (prefix + suffix))
                setParameterValue (*p, value);

        for (int r = 1; r <= numResonators; ++r)
        {
            const int harmonic = allBanks ? r + 4 * c : r;
            const juce::String resonator = prefix + "f" + juce::String (r) + "_";
            auto* overtone = context.parameter (resonator + "overtone");
            auto* level = context.parameter (resonator + "gain");
            if (overtone == nullptr || level == nullptr)
                continue;
            setParameterValue (*overtone, juce::jlimit (1, 11, harmonic) - 1);
            if (auto* fine = context.parameter (resonator + "fine"))
                setParameterValue (*fine, 0.0);
            setParameterValue (*level, harmonicLevelDb (waveform, harmonic));
        }
    }
}

//==============================================================================
juce::Rectangle<int> BankPanel::groupBounds (const juce::String& name, juce::Rectangle<int> fallback) const
{
    return context.layout.sectionOr ("bank-group/" + name, fallback);
}

juce::Rectangle<int> BankPanel::controlBounds (const juce::String& name, juce::Rectangle<int> fallback) const
{
    return context.layout.sectionOr ("bank-control/" + name,
                                     context.layout.sectionOr ("bank-control/" + juce::String (bankIndex + 1) + "/" + name, fallback));
}

void BankPanel::resized()
{
    const int W = getWidth(), H = getHeight();

    // The left column: the mod and pitch groups together (or whichever has
    // a size). Later fallbacks stack on the fallback groups, whatever the
    // skin replaces.
    const auto unite = [] (juce::Rectangle<int> mod, juce::Rectangle<int> pitch)
    {
        if (pitch.getWidth() < 1 || pitch.getHeight() < 1)
            return mod;
        if (mod.getWidth() < 1 || mod.getHeight() < 1)
            return pitch;
        return mod.getUnion (pitch);
    };
    const juce::Rectangle<int> fallbackMod (4, 4, 46, H - 16), fallbackPitch (54, 4, 130, 120);
    const auto fallbackColumn = unite (fallbackMod, fallbackPitch);
    column = unite (groupBounds ("mod", fallbackMod), groupBounds ("pitch", fallbackPitch));
    const int d = fallbackColumn.getRight();
    outputGroup = groupBounds ("output", { W - 68, 4, 64, H - 16 });
    filtersGroup = groupBounds ("filters", { d + 4, 4, W - d - 76, H - 16 });

    // Left column rows.
    const int x = fallbackColumn.getX() + 6;
    const int w = juce::jmax (fallbackColumn.getWidth() - 12, 0);
    int y = fallbackColumn.getY() + 6;
    int remaining = juce::jmax (fallbackColumn.getHeight() - 12, 0);
    const auto nextRow = [&] (int cap)
    {
        const int h = juce::jmin (remaining, cap);
        const juce::Rectangle<int> row (x, y, w, h);
        y += h;
        remaining -= h;
        const int gap = juce::jmin (remaining, 3);
        y += gap;
        remaining -= gap;
        return row;
    };

    title.setBounds (nextRow (16));
    const auto exciterRow = controlBounds ("exciter", nextRow (42));
    exciter.setBounds (exciterRow.getX(), exciterRow.getY() + 2, exciterRow.getWidth(), juce::jmax (exciterRow.getHeight() - 4, 0));
    tune.setBounds (controlBounds ("tune", nextRow (18)));

    const auto values = controlBounds ("tune-values", nextRow (20));
    const int q = juce::jmin (values.getWidth(), (values.getWidth() - 8) / 2);
    const int gap = juce::jmin (values.getWidth() - q, 8);
    octave.setBounds (atLeastZero (values.getX(), values.getY(), q, values.getHeight()));
    semitone.setBounds (atLeastZero (values.getX() + q + gap, values.getY(), values.getWidth() - q - gap, values.getHeight()));

    const auto routeRow = controlBounds ("route", nextRow (42));
    const int caption = juce::jmin (routeRow.getHeight(), 11);
    if (routeRow.getHeight() - caption < routeKnobMinimum && routeRow.getWidth() >= 3 * routeRow.getHeight())
    {
        // A short, wide row (the embedded skin's is 168 by 24): stacked, the
        // knob would be 13 px tall, a dot. Knob as tall as the row, caption
        // beside it.
        const int side = routeRow.getHeight();
        route.setBounds (routeRow.getX() + 4, routeRow.getY(), side, side);
        routeCaption.setJustificationType (juce::Justification::centredLeft);
        routeCaption.setBounds (atLeastZero (routeRow.getX() + side + 8, routeRow.getY(), routeRow.getWidth() - side - 12, side));
    }
    else
    {
        routeCaption.setJustificationType (juce::Justification::centred);
        routeCaption.setBounds (routeRow.getX(), routeRow.getBottom() - caption, routeRow.getWidth(), caption);
        route.setBounds (atLeastZero (routeRow.getX() + 4, routeRow.getY(), routeRow.getWidth() - 8, routeRow.getHeight() - caption));
    }

    velocity.setBounds (controlBounds ("velocity", nextRow (18)));
    vibrato.setBounds (controlBounds ("vibrato", nextRow (18)));

    layOutFilters (filtersGroup);
    layOutOutput (outputGroup);
}

void BankPanel::layOutFilters (juce::Rectangle<int> F)
{
    const int iw = juce::jmax (F.getWidth() - 10, 0);
    const int ih = juce::jmax (F.getHeight() - 10, 0);
    const int a = 2 * ih < 299 ? juce::jmin (ih, 60) : juce::jmin (ih, juce::jmin (2 * ih / 5, 86));
    response.setBounds (atLeastZero (F.getX() + 5, F.getY() + 5, iw, ih - a - juce::jmin (ih - a, 3)));

    const int y0 = F.getY() + ih - a + 6;
    const int usable = juce::jmax (a - 2, 0);
    const int cw = iw < 15 ? juce::jmax ((iw - 12) / 4, 48) : juce::jmax ((iw - 15) / 4, 48);

    for (int k = 0; k < numResonators; ++k)
    {
        auto& row = rows[(size_t) k];
        const int x = F.getX() + 7 + k * (cw + 5);
        const int w = cw - 4;
        row.highlight = { x, y0, w, usable };

        const int boxHeight = juce::jmin (usable, 22);
        row.overtone.setBounds (x, y0, w, boxHeight);
        int y = y0 + boxHeight;
        int rest = usable - boxHeight;
        const auto gapOf = [&rest, &y]
        {
            const int g = juce::jmin (rest, 2);
            y += g;
            rest -= g;
        };
        gapOf();

        const int u = juce::jmax ((rest - 4) / 3, 12);
        const auto place = [&] (LabeledSlider& slider, juce::Label& label, int h)
        {
            h = juce::jmax (h, 0);
            const int labelWidth = juce::jmin (w / 3, 28);
            slider.setBounds (x + labelWidth, y, w - labelWidth, h);
            label.setBounds (x + 1, y + h / 2 - 6, juce::jmax (labelWidth - 3, 0), 12);
            y += h;
            rest -= h;
        };
        place (row.level, row.levelLabel, juce::jmin (rest, u));
        gapOf();
        place (row.fine, row.fineLabel, juce::jmin (u, rest));
        gapOf();
        place (row.resonance, row.resonanceLabel, rest);
    }
}

void BankPanel::layOutOutput (juce::Rectangle<int> O)
{
    const int iw = juce::jmax (O.getWidth() - 10, 0);
    const int ih = juce::jmax (O.getHeight() - 10, 0);
    const int t = juce::jmin (ih, 17);
    const int z = juce::jmax (juce::jmin (juce::jmin (iw - 10, 48), (ih - t - 8) / 2), 28);

    const juce::Rectangle<int> fallbackDist (O.getX() + 5, O.getY() + t + 5, iw, juce::jmax (juce::jmin (ih - t, z + 14), 0));
    const int rest = ih - t - fallbackDist.getHeight();
    const int gap = juce::jmin (rest, 6);
    const juce::Rectangle<int> fallbackLevel (O.getX() + 5, fallbackDist.getBottom() + gap, iw, juce::jmax (juce::jmin (z + 14, rest - gap), 0));

    const auto centreKnob = [z] (juce::Slider& knob, juce::Rectangle<int> r) { knob.setBounds (r.withSizeKeepingCentre (z, z)); };
    centreKnob (distortion, controlBounds ("distortion", fallbackDist));
    centreKnob (outputLevel, controlBounds ("output-level", fallbackLevel));
}

//==============================================================================
void BankPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto& theme = context.skin.theme;
    const bool light = theme == SkinThemes::studioLight, slate = theme == SkinThemes::slateContrast;

    g.setColour (light ? paletteColour (N::panel, juce::Colour (0xffdfe7e6))
                 : slate ? paletteColour (N::panel, juce::Colour (0xff27383c))
                         : juce::Colour (0xff1c1f26));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (colour.withAlpha (0.65f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);
    g.setColour (colour.withAlpha (0.18f));
    g.fillRoundedRectangle (bounds.withWidth (juce::jmin (6.0f, bounds.getWidth())), 4.0f);

    const auto plate = light ? paletteColour (N::surfaceRaised, juce::Colour (0xffe7eeec))
                       : slate ? paletteColour (N::surfaceRaised, juce::Colour (0xff2b3f43))
                               : juce::Colour (0xff171a21);
    g.setColour (plate.withAlpha (0.58f));
    for (const auto& group : { column, outputGroup, filtersGroup })
        if (group.getWidth() >= 1 && group.getHeight() >= 1)
            g.fillRoundedRectangle (group.toFloat().reduced (2.0f), 6.0f);

    for (int k = 0; k < numResonators; ++k)
    {
        const auto r = rows[(size_t) k].highlight.toFloat().reduced (1.0f);
        if (r.isEmpty())
            continue;
        if (k == selectedResonator)
        {
            g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.18f), 0.0f, r.getY(), colour.withAlpha (0.065f), 0.0f, r.getBottom(), false));
            g.fillRoundedRectangle (r, 4.0f);
            g.setColour (colour.withAlpha (0.48f));
            g.drawRoundedRectangle (r, 4.0f, 0.85f);
        }
        else
        {
            g.setColour (colour.withAlpha (0.035f));
            g.fillRoundedRectangle (r, 4.0f);
        }
    }

    g.setColour (paletteColour (N::textSecondary, juce::Colour (0xffafbec1)).withAlpha (0.68f));
    g.setFont (juce::Font (10.0f));
    g.drawText ("OUTPUT", outputGroup.reduced (4), juce::Justification::topLeft, false);

    g.setColour (paletteColour (N::text, juce::Colours::white).withAlpha (0.88f));
    g.setFont (juce::Font (11.0f));
    for (const auto& [knob, text] : { std::pair<juce::Slider*, const char*> { &distortion, "Dist" }, { &outputLevel, "Vol" } })
        g.drawText (text, juce::Rectangle<int> (knob->getX(), knob->getBottom() + 1, knob->getWidth(), 12), juce::Justification::centred, false);
}

//==============================================================================
void BankPanel::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (e.eventComponent == this)
            showHarmonicSeriesMenu (e.getScreenPosition());
        return;
    }
    if (e.eventComponent == this)
        return;

    for (auto* c = e.eventComponent; c != nullptr && c != this; c = c->getParentComponent())
    {
        for (int i = 0; i < numResonators; ++i)
        {
            auto& row = rows[(size_t) i];
            const juce::Component* parts[] = { &row.overtone, &row.level, &row.fine, &row.resonance,
                                               &row.levelLabel, &row.fineLabel, &row.resonanceLabel };
            for (const auto* part : parts)
                if (c == part)
                {
                    selectResonator (i);
                    return;
                }
        }
    }
}
