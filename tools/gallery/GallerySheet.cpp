#include "GallerySheet.h"

#include "editor/ColourShades.h"
#include "editor/SkinColours.h"
#include "editor/VorlinDisplayGlow.h"
#include "editor/VorlinStyles.h"

#include <cmath>
#include <functional>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Paints through a function: the states a mouse would cause, drawn with
// the painters directly. `subject` is an invisible child standing in for
// the control (it finds colours through this sheet's look-and-feel).
template <typename Subject>
class Preview : public juce::Component
{
public:
    std::function<void (juce::Graphics&, Subject&)> draw;
    Subject subject;

    Preview() { addChildComponent (subject); }
    void resized() override { subject.setBounds (getLocalBounds()); }
    void paint (juce::Graphics& g) override { draw (g, subject); }
};

std::unique_ptr<juce::Slider> knob (const char* style, double value)
{
    auto s = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    s->setComponentID (style);
    s->setRotaryParameters (1.2f * pi, 2.8f * pi, true);
    s->setRange (0.0, 1.0);
    s->setValue (value, juce::dontSendNotification);
    return s;
}

std::unique_ptr<juce::Slider> linear (const char* style, double low, double high, double value,
                                      juce::Slider::SliderStyle sliderStyle = juce::Slider::LinearHorizontal)
{
    auto s = std::make_unique<juce::Slider> (sliderStyle, juce::Slider::NoTextBox);
    s->setComponentID (style);
    s->setRange (low, high);
    s->setValue (value, juce::dontSendNotification);
    return s;
}

std::unique_ptr<juce::ComboBox> combo (const char* style, bool withSelection)
{
    auto c = std::make_unique<juce::ComboBox>();
    c->setComponentID (style);
    c->addItemList ({ "Sine", "Triangle", "Saw" }, 1);
    if (withSelection)
        c->setSelectedId (2, juce::dontSendNotification);
    c->setTextWhenNothingSelected ("(none)");
    return c;
}

std::unique_ptr<juce::TextButton> button (const char* style, const juce::String& text, bool on)
{
    auto b = std::make_unique<juce::TextButton> (text);
    b->setComponentID (style);
    b->setClickingTogglesState (true);
    b->setToggleState (on, juce::dontSendNotification);
    return b;
}

juce::String styleName (const char* style) { return juce::String (style).isEmpty() ? juce::String ("(default)") : juce::String (style); }
} // namespace

GallerySheet::GallerySheet (const juce::String& theme)
{
    // The theme's palette only: the gallery never touches the user's skin.
    skin.theme = theme;
    skin.palette = VorlinSkin::paletteForTheme (theme);
    applySkinPalette (lookAndFeel, skin);
    setLookAndFeel (&lookAndFeel);
    setSize (sheetWidth, sheetHeight);

    addKnobs (40);
    addHorizontalSliders (190);
    addComboBoxes (440);
    addButtons (560);
    addLabeledSliders (700);
    addVerticalAndGlow (820);
}

GallerySheet::~GallerySheet()
{
    setLookAndFeel (nullptr);
}

template <typename ComponentType>
ComponentType& GallerySheet::add (std::unique_ptr<ComponentType> c, juce::Rectangle<int> bounds, const juce::String& caption)
{
    auto& ref = *c;
    c->setBounds (bounds);
    addAndMakeVisible (*c);
    controls.push_back (std::move (c));
    if (caption.isNotEmpty())
        captions.push_back ({ { bounds.getX() - 20, bounds.getBottom() + 2, bounds.getWidth() + 40, 14 }, caption, false });
    return ref;
}

void GallerySheet::heading (int y, const juce::String& text)
{
    captions.push_back ({ { 16, y - 26, 600, 18 }, text, true });
}

void GallerySheet::addKnobs (int y)
{
    heading (y + 6, "Rotary knobs: default, \"BipolarRotary\", small and tiny (9 and 11 px)");
    plate ({ 8, y - 2, sheetWidth - 16, 140 });
    int x = 24;
    for (const double v : { 0.0, 0.35, 0.75, 1.0 })
    {
        add (knob ("", v), { x, y + 14, 56, 56 }, "default " + juce::String (v, 2));
        x += 84;
    }
    for (const double v : { 0.0, 0.5, 0.85 })
    {
        add (knob (VorlinStyle::bipolarRotary, v), { x, y + 14, 56, 56 }, "bipolar " + juce::String (v, 2));
        x += 84;
    }
    add (knob ("", 0.6), { x, y + 26, 32, 32 }, "32 px");
    x += 64;
    add (knob ("", 0.6), { x, y + 36, 11, 11 }, "11 px");
    x += 48;
    add (knob ("", 0.6), { x, y + 37, 9, 9 }, "9 px");
    x += 48;

    // The pointer in the value colour when the text colour is transparent.
    auto& plain = add (knob ("", 0.6), { x, y + 14, 56, 56 }, "no text colour");
    plain.setColour (juce::Slider::textBoxTextColourId, juce::Colours::transparentBlack);
}

void GallerySheet::addHorizontalSliders (int y)
{
    heading (y + 6, "Horizontal sliders: idle unipolar, idle bipolar, hovered, dragged");
    plate ({ 8, y - 2, sheetWidth - 16, 230 });
    const char* styles[] = { "", VorlinStyle::prominentLinear, VorlinStyle::matrixAmount, VorlinStyle::effectAmount };
    int row = y + 20;
    for (const char* style : styles)
    {
        captions.push_back ({ { 16, row, 130, 24 }, styleName (style), false });
        add (linear (style, 0.0, 1.0, 0.62), { 150, row, 200, 24 }, {});
        add (linear (style, -1.0, 1.0, -0.4), { 370, row, 200, 24 }, {});

        for (const float interaction : { 0.55f, 1.0f })
        {
            auto preview = std::make_unique<Preview<juce::Slider>>();
            preview->subject.setComponentID (style);
            preview->subject.setRange (-1.0, 1.0);
            preview->subject.setValue (0.5, juce::dontSendNotification);
            preview->draw = [interaction] (juce::Graphics& g, juce::Slider& s)
            {
                const auto metrics = VorlinLookAndFeel::metricsFor (s);
                const auto track = VorlinSliderVisuals::trackIn (s.getLocalBounds().toFloat(), metrics);
                const auto mapping = VorlinSliderVisuals::HorizontalValueMapping::forSlider (s, track, metrics.handleWidth);
                const auto accent = s.findColour (juce::Slider::thumbColourId);
                VorlinSliderVisuals::drawHorizontalTrackAndFill (g, interaction, track, mapping,
                                                                 { accent, s.findColour (juce::Slider::rotarySliderOutlineColourId) },
                                                                 metrics, false, false, VorlinSliderVisuals::grooveDarkeningFor (s));
                VorlinSliderVisuals::drawHorizontalHandle (g, interaction, track, mapping.valueX, accent,
                                                           s.findColour (juce::Slider::backgroundColourId), metrics);
            };
            add (std::move (preview), { interaction < 1.0f ? 590 : 810, row, 200, 24 }, {});
        }
        row += 46;
    }
    captions.push_back ({ { 150, row - 8, 200, 14 }, "0..1 at 0.62", false });
    captions.push_back ({ { 370, row - 8, 200, 14 }, "-1..1 at -0.4", false });
    captions.push_back ({ { 590, row - 8, 200, 14 }, "hovered, -1..1 at 0.5", false });
    captions.push_back ({ { 810, row - 8, 200, 14 }, "dragged, -1..1 at 0.5", false });
}

void GallerySheet::addComboBoxes (int y)
{
    heading (y + 6, "Combo boxes: idle, and active (pressed or hovered) below");
    plate ({ 8, y - 2, sheetWidth - 16, 104 });
    const char* styles[] = { "", VorlinStyle::bareSelector, VorlinStyle::compactSelector, VorlinStyle::compactDropdown,
                             VorlinStyle::noArrow, VorlinStyle::matrixSelector, VorlinStyle::lfoDropdown };
    int x = 24;
    for (const char* style : styles)
    {
        add (combo (style, true), { x, y + 16, 120, 22 }, {});

        auto preview = std::make_unique<Preview<juce::ComboBox>>();
        preview->subject.setComponentID (style);
        preview->draw = [] (juce::Graphics& g, juce::ComboBox& box)
        {
            auto& lf = box.getLookAndFeel();
            lf.drawComboBox (g, box.getWidth(), box.getHeight(), true, 0, 0, 0, 0, box);
            juce::Label label;
            label.setJustificationType (juce::Justification::centredLeft);
            lf.positionComboBoxText (box, label);
            g.setColour (box.findColour (juce::ComboBox::textColourId));
            g.setFont (lf.getComboBoxFont (box));
            g.drawText ("Triangle", label.getBounds(), label.getJustificationType(), true);
        };
        add (std::move (preview), { x, y + 46, 120, 22 }, styleName (style));
        x += 142;
    }
}

void GallerySheet::addButtons (int y)
{
    heading (y + 6, "Buttons: tabs, \"LfoSegment\", toggles (off idle draws nothing); hovered and pressed below");
    plate ({ 8, y - 2, sheetWidth - 16, 124 });
    struct Entry
    {
        const char* style;
        const char* text;
    };
    const Entry entries[] = { { VorlinStyle::lfoModeButton, "SYNC" }, { VorlinStyle::envelopeTab, "ENV 1" },
                              { VorlinStyle::limiterButton, "LIMIT" }, { VorlinStyle::matrixRouteToggle, "ON" },
                              { VorlinStyle::lfoSegment, "1/4" }, { "", "Toggle" } };
    int x = 24;
    for (const auto& e : entries)
    {
        add (button (e.style, e.text, false), { x, y + 16, 64, 22 }, {});
        add (button (e.style, e.text, true), { x + 70, y + 16, 64, 22 }, {});

        for (const bool down : { false, true })
        {
            auto preview = std::make_unique<Preview<juce::TextButton>>();
            preview->subject.setButtonText (e.text);
            preview->subject.setComponentID (e.style);
            preview->draw = [down] (juce::Graphics& g, juce::TextButton& b)
            {
                auto& lf = b.getLookAndFeel();
                lf.drawButtonBackground (g, b, b.findColour (juce::TextButton::buttonColourId), true, down);
                lf.drawButtonText (g, b, true, down);
            };
            add (std::move (preview), { x + (down ? 70 : 0), y + 46, 64, 22 }, {});
        }
        captions.push_back ({ { x, y + 72, 134, 14 }, styleName (e.style), false });
        captions.push_back ({ { x, y + 86, 134, 14 }, "off / on; hover / press", false });
        x += 164;
    }
}

void GallerySheet::addLabeledSliders (int y)
{
    heading (y + 6, "LabeledSlider: bank styling (track style) and the framed default");
    plate ({ 8, y - 2, sheetWidth - 16, 104 });

    namespace N = SkinThemes::Name;
    LabeledSlider::Colours bank;
    bank.fill = Shade::atBrightness (skin.colourFor (N::controlActive, juce::Colour (0xff3ad4ce)), 0.78f);
    bank.outline = skin.colourFor (N::outline, juce::Colour (0xff31434b)).withAlpha (0.55f);
    bank.background = skin.colourFor (N::surfaceControl, juce::Colour (0xff142127));
    bank.text = skin.colourFor (N::textSecondary, juce::Colour (0xffafbec1)).withAlpha (0.86f);

    auto labeled = [&] (const char* label, double low, double high, double value, juce::Rectangle<int> bounds, const juce::String& caption,
                        std::function<void (LabeledSlider&)> setUp)
    {
        auto s = std::make_unique<LabeledSlider> (label, LabeledSlider::Orientation::horizontal);
        s->trackStyle = true;
        s->setColours (bank);
        s->slider.setRange (low, high);
        s->slider.setValue (value, juce::dontSendNotification);
        setUp (*s);
        add (std::move (s), bounds, caption);
    };

    labeled ("Blend", 0.0, 1.0, 0.3, { 24, y + 20, 168, 24 }, "captions, marker fill", [] (LabeledSlider& s)
             { s.leftCaption = "PEAK"; s.rightCaption = "NOISE"; s.markerFill = true; s.resized(); });
    labeled ("TUNE", -100.0, 100.0, 35.0, { 216, y + 24, 168, 16 }, "inline label", [] (LabeledSlider& s) { s.inlineLabel = true; s.resized(); });
    labeled ("VELOCITY", -1.0, 1.0, 0.45, { 408, y + 24, 168, 16 }, "inline, strong centre",
             [] (LabeledSlider& s) { s.inlineLabel = true; s.strongCentreLine = true; s.resized(); });
    labeled ("Vol", 0.0, 1.0, 0.7, { 600, y + 12, 96, 40 }, "row label", [] (LabeledSlider&) {});
    labeled ("Fine", -50.0, 50.0, -12.0, { 712, y + 12, 96, 40 }, "bipolar row", [] (LabeledSlider&) {});

    auto framed = std::make_unique<LabeledSlider> ("Framed", LabeledSlider::Orientation::horizontal);
    framed->slider.setRange (0.0, 1.0);
    framed->slider.setValue (0.4, juce::dontSendNotification);
    add (std::move (framed), { 840, y + 12, 160, 40 }, "default colours");
}

void GallerySheet::addVerticalAndGlow (int y)
{
    heading (y + 6, "Vertical slider (base look) and a display trace with its glow");
    plate ({ 8, y - 2, sheetWidth - 16, 130 });
    add (linear ("", 0.0, 1.0, 0.65, juce::Slider::LinearVertical), { 40, y + 12, 28, 96 }, "vertical");

    auto display = std::make_unique<Preview<juce::Component>>();
    display->draw = [this] (juce::Graphics& g, juce::Component& c)
    {
        const auto area = c.getLocalBounds().toFloat();
        g.setColour (skin.colourFor (SkinThemes::Name::surface, juce::Colours::black).withAlpha (0.9f));
        g.fillRoundedRectangle (area, 4.0f);
        juce::Path trace;
        for (int i = 0; i <= 200; ++i)
        {
            const float x = area.getX() + 6.0f + (area.getWidth() - 12.0f) * (float) i / 200.0f;
            const float yy = area.getCentreY() - 0.35f * area.getHeight() * std::sin ((float) i / 200.0f * 2.0f * pi * 1.5f)
                                                      * std::exp (-1.2f * (float) i / 200.0f);
            i == 0 ? trace.startNewSubPath (x, yy) : trace.lineTo (x, yy);
        }
        const auto colour = skin.colourFor (SkinThemes::Name::accent, juce::Colours::cyan);
        VorlinDisplayGlow::drawTraceGlow (g, trace, area.reduced (2.0f), colour, 1.5f, c, 1.0f);
        g.setColour (colour);
        g.strokePath (trace, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    add (std::move (display), { 120, y + 12, 420, 96 }, "trace glow");
}

void GallerySheet::paint (juce::Graphics& g)
{
    namespace N = SkinThemes::Name;
    g.fillAll (skin.colourFor (N::background, juce::Colour (0xff111317)));
    g.setColour (skin.colourFor (N::surfaceRaised, juce::Colour (0xff171a21)).withAlpha (0.68f));
    for (const auto& p : plates)
        g.fillRoundedRectangle (p.toFloat().reduced (2.0f), 6.0f);

    g.setColour (skin.colourFor (N::text, juce::Colours::white));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("Vorlin V2 controls: " + skin.theme, 16, 4, 600, 24, juce::Justification::centredLeft);

    for (const auto& c : captions)
    {
        g.setColour (c.heading ? skin.colourFor (N::text, juce::Colours::white).withAlpha (0.7f)
                               : skin.colourFor (N::textSecondary, juce::Colours::grey));
        g.setFont (juce::Font (c.heading ? 12.0f : 10.0f, c.heading ? juce::Font::bold : juce::Font::plain));
        g.drawText (c.text, c.area, c.heading ? juce::Justification::centredLeft : juce::Justification::centred, true);
    }
}
