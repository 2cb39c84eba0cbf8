#include "editor/VorlinLookAndFeel.h"

#include "editor/ColourShades.h"
#include "editor/VorlinRotaryKnob.h"
#include "editor/VorlinStyles.h"

namespace
{
bool isOneOf (const juce::String& id, std::initializer_list<const char*> styles)
{
    for (const auto* style : styles)
        if (id == style)
            return true;
    return false;
}

bool isTab (const juce::String& id)
{
    return isOneOf (id, { VorlinStyle::lfoModeButton, VorlinStyle::envelopeTab, VorlinStyle::limiterButton, VorlinStyle::matrixRouteToggle });
}

bool isFlatSelector (const juce::String& id)
{
    return isOneOf (id, { VorlinStyle::bareSelector, VorlinStyle::compactSelector, VorlinStyle::compactDropdown, VorlinStyle::noArrow });
}

bool isWellSelector (const juce::String& id)
{
    return isOneOf (id, { VorlinStyle::matrixSelector, VorlinStyle::lfoDropdown });
}

bool hasFocusWithin (juce::Component& c)
{
    return c.hasKeyboardFocus (true);
}

bool isMouseOverWithin (juce::Component& c)
{
    return c.isMouseOver (true);
}
} // namespace

void VorlinLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool highlighted, bool down)
{
    const auto id = button.getComponentID();
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const auto body = juce::Rectangle<float> (0.35f, 0.65f, w - 0.7f, h - 1.3f);
    const auto on = button.findColour (juce::TextButton::buttonOnColourId);

    if (isTab (id))
    {
        // The colour JUCE passes is the button's colour for its state (the
        // on-colour while on), which the on- and off-text colours are
        // chosen to read against.
        const auto base = backgroundColour;
        g.setColour (highlighted || down ? Shade::brightened (base, 0.08f) : base);
        g.fillRoundedRectangle (body, 3.2f);

        const auto rim = juce::Rectangle<float> (0.7f, 1.0f, w - 1.4f, h - 2.0f);
        if (button.getToggleState())
        {
            g.setColour (Shade::tinted (on, juce::Colours::white, 0.3f).withAlpha (0.9f));
            g.drawRoundedRectangle (rim, 2.8f, 0.9f);
            g.setColour (Shade::tinted (on, juce::Colours::white, 0.55f).withAlpha (0.78f));
        }
        else
        {
            g.setColour (button.findColour (juce::ComboBox::outlineColourId).withAlpha (0.74f));
            g.drawRoundedRectangle (rim, 2.8f, 0.75f);
            g.setColour (Shade::brightened (base, 0.13f).withAlpha (0.46f));
        }
        g.drawLine (2.75f, 1.2f, w - 2.75f, 1.2f, 0.75f);
        return;
    }

    if (id == VorlinStyle::noticeButton)
    {
        g.setColour (highlighted || down ? Shade::brightened (backgroundColour, down ? 0.13f : 0.07f) : backgroundColour);
        g.fillRoundedRectangle (body, 3.2f);
        return;
    }

    if (id == VorlinStyle::lfoSegment)
    {
        HalvoricLookAndFeel::drawButtonBackground (g, button, backgroundColour, highlighted, down);
        return;
    }

    // Toggle: lit when on, a hint of itself when hovered or pressed, else
    // nothing (the label alone on the panel).
    if (button.getToggleState())
    {
        g.setGradientFill (juce::ColourGradient (Shade::brightened (on, down ? 0.02f : 0.1f), 0.0f, body.getY(),
                                                 Shade::darkened (on, 0.12f), 0.0f, body.getBottom(), false));
        g.fillRoundedRectangle (body, 3.2f);
        g.setColour (Shade::tinted (on, juce::Colours::white, 0.48f).withAlpha (0.8f));
        g.drawLine (2.0f, body.getY() + 0.4f, w - 2.0f, body.getY() + 0.4f, 0.8f);
    }
    else if (highlighted || down)
    {
        g.setColour (Shade::brightened (backgroundColour, down ? 0.13f : 0.07f));
        g.fillRoundedRectangle (body, 3.2f);
    }
}

void VorlinLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                      juce::ComboBox& box)
{
    const auto id = box.getComponentID();
    const bool well = isWellSelector (id);
    const bool flat = isFlatSelector (id);
    const bool active = isButtonDown || (box.isEnabled() && isMouseOverWithin (box));
    const bool focused = hasFocusWithin (box);

    // "BareSelector" sits on panels that tint their own boxes: it keeps the
    // theme's colours whatever was set on it.
    const bool bare = id == VorlinStyle::bareSelector;
    const auto background = bare ? findColour (juce::ComboBox::backgroundColourId) : box.findColour (juce::ComboBox::backgroundColourId);
    const auto outline = bare ? findColour (juce::ComboBox::outlineColourId) : box.findColour (juce::ComboBox::outlineColourId);
    const auto arrow = box.findColour (juce::ComboBox::arrowColourId);
    const float w = (float) width, h = (float) height;

    if (well)
    {
        const bool inset = id == VorlinStyle::lfoDropdown;
        const auto area = inset ? juce::Rectangle<float> (0.35f, 0.65f, w - 0.7f, h - 1.3f) : juce::Rectangle<float> (0.0f, 0.0f, w, h);
        auto body = Shade::darkened (background, 0.2f);
        if (active)
            body = Shade::tinted (body, arrow, 0.09f);

        g.setColour (juce::Colours::black.withAlpha (0.46f));
        g.fillRoundedRectangle (area.translated (0.0f, 0.7f), 3.5f);
        g.setColour (body);
        g.fillRoundedRectangle (area, 3.5f);

        const auto rimColour = focused ? Shade::tinted (outline, arrow, 0.52f) : outline;
        g.setColour (rimColour);
        g.drawRoundedRectangle (area.reduced (0.45f), 3.15f, 0.75f);

        g.setColour (Shade::brightened (body, active ? 0.18f : 0.06f));
        g.drawLine (area.getX() + 3.5f, area.getY() + 0.8f, area.getRight() - 3.5f, area.getY() + 0.8f, 0.75f);
        return;
    }

    auto body = flat ? background.interpolatedWith (outline, 0.08f) : background;
    if (active)
        body = Shade::brightened (body, 0.1f);
    g.setColour (body);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);

    if (focused || (flat && active))
    {
        g.setColour (outline.isTransparent() ? arrow.withAlpha (0.4f) : outline.withAlpha (0.52f));
        g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 4.0f, 0.8f);
    }
}

void VorlinLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto id = box.getComponentID();
    const int w = box.getWidth(), h = box.getHeight();
    if (id == VorlinStyle::matrixSelector)
    {
        label.setBounds (5, 1, w - 10, h - 2);
        label.setJustificationType (juce::Justification::centredLeft);
    }
    else
    {
        label.setBounds (4, 1, w - 8, h - 2);
        if (id == VorlinStyle::lfoDropdown)
            label.setJustificationType (juce::Justification::centred);
    }
    label.setFont (getComboBoxFont (box));
}

bool VorlinLookAndFeel::isHorizontalStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
        || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
}

VorlinSliderVisuals::Metrics VorlinLookAndFeel::metricsFor (const juce::Slider& slider)
{
    const auto id = slider.getComponentID();
    if (id == VorlinStyle::prominentLinear)
        return VorlinSliderVisuals::prominentMetrics;
    if (id == VorlinStyle::matrixAmount || id == VorlinStyle::effectAmount)
        return VorlinSliderVisuals::amountMetrics;
    return VorlinSliderVisuals::defaultMetrics;
}

int VorlinLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    if (isHorizontalStyle (slider.getSliderStyle()))
        return (int) (metricsFor (slider).handleWidth * 0.5f);
    if (slider.isVertical() && ! slider.isBar())
        return 7;   // half the base's thumb
    return HalvoricLookAndFeel::getSliderThumbRadius (slider);
}

void VorlinLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    if (! isHorizontalStyle (style))
    {
        HalvoricLookAndFeel::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // JUCE passes the area less the thumb indent (or a 1-px bar border):
    // the track takes the full width back.
    const int indent = slider.isBar() ? 1 : getSliderThumbRadius (slider);
    const auto area = juce::Rectangle<int> (x - indent, y, width + 2 * indent, height).toFloat();
    const auto metrics = metricsFor (slider);
    const auto track = VorlinSliderVisuals::trackIn (area, metrics);
    const auto mapping = VorlinSliderVisuals::HorizontalValueMapping::forSlider (slider, track, metrics.handleWidth);
    const VorlinSliderVisuals::Colours trackColours { slider.findColour (juce::Slider::thumbColourId),
                                                 slider.findColour (juce::Slider::rotarySliderOutlineColourId) };

    VorlinSliderVisuals::drawHorizontalTrackAndFill (g, slider, track, mapping, trackColours, metrics, false, false);

    const auto handleFill = slider.findColour (juce::Slider::thumbColourId);
    const auto handleBody = slider.findColour (juce::Slider::backgroundColourId);
    if (slider.isTwoValue() || slider.isThreeValue())
        VorlinSliderVisuals::drawHorizontalHandle (g, slider, track, mapping.zeroX, handleFill, handleBody, metrics);
    if (! slider.isTwoValue())
    {
        const float valueX = slider.isThreeValue()
                                 ? VorlinSliderVisuals::HorizontalValueMapping::positionOf (
                                     track, metrics.handleWidth, (float) slider.valueToProportionOfLength (slider.getValue()))
                                 : mapping.valueX;
        VorlinSliderVisuals::drawHorizontalHandle (g, slider, track, valueX, handleFill, handleBody, metrics);
    }
    else
        VorlinSliderVisuals::drawHorizontalHandle (g, slider, track, mapping.valueX, handleFill, handleBody, metrics);
}

void VorlinLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float startAngle, float endAngle, juce::Slider& slider)
{
    drawVorlinRotaryKnob (g, x, y, width, height, sliderPos, startAngle, endAngle, slider, knobColour);
}

//==============================================================================
namespace
{
// Lives in the menu window's properties, so it goes with the window and
// never outlives what it listens to.
struct MenuClosedWatch final : public juce::ReferenceCountedObject,
                               private juce::ComponentListener
{
    MenuClosedWatch (juce::Component& window, std::function<void()> callback) : closed (std::move (callback))
    {
        window.addComponentListener (this);
    }

    void componentBeingDeleted (juce::Component& window) override
    {
        window.removeComponentListener (this);
        if (closed)
            juce::MessageManager::callAsync (closed);
    }

    std::function<void()> closed;
};
} // namespace

void VorlinLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    HalvoricLookAndFeel::preparePopupMenuWindow (window);
    if (onPopupMenuClosed)
        window.getProperties().set ("vorlinMenuClosedWatch", new MenuClosedWatch (window, onPopupMenuClosed));
}
