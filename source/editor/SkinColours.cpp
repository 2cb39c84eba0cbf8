#include "editor/SkinColours.h"

void applySkinPalette (VorlinLookAndFeel& lookAndFeel, const VorlinSkin& skin)
{
    namespace N = SkinThemes::Name;
    const auto active = skin.colourFor (N::controlActive, juce::Colour (0xff3ad4ce));
    const auto control = skin.colourFor (N::surfaceControl, juce::Colour (0xff142127));
    const auto track = skin.colourFor (N::controlTrack, juce::Colour (0xff284047));
    const auto text = skin.colourFor (N::text, juce::Colours::white);
    const auto background = skin.colourFor (N::background, juce::Colour (0xff10151a));

    lookAndFeel.flatStyle = true;
    lookAndFeel.knobColour = control.interpolatedWith (track, 0.18f);

    const std::pair<int, juce::Colour> colours[] = {
        { juce::Slider::rotarySliderFillColourId, active },
        { juce::Slider::thumbColourId, active },
        { juce::Slider::rotarySliderOutlineColourId, track },
        { juce::Slider::backgroundColourId, control },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxTextColourId, text.withAlpha (0.9f) },
        { juce::ComboBox::backgroundColourId, control },
        { juce::ComboBox::outlineColourId, track },
        { juce::ComboBox::arrowColourId, active },
        { juce::ComboBox::textColourId, text.withAlpha (0.9f) },
        { juce::TextButton::buttonColourId, control },
        { juce::TextButton::buttonOnColourId, active },
        { juce::TextButton::textColourOffId, text.withAlpha (0.92f) },
        { juce::TextButton::textColourOnId, background.withAlpha (0.95f) },
        { juce::Label::textColourId, text },
        { juce::PopupMenu::backgroundColourId, control },
        { juce::PopupMenu::textColourId, text.withAlpha (0.94f) },
        { juce::PopupMenu::highlightedBackgroundColourId, active },
        { juce::PopupMenu::highlightedTextColourId, background },
    };
    for (const auto& [id, colour] : colours)
        lookAndFeel.setColour (id, colour);
}
