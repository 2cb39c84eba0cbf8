// The modulation matrix editor: item texts against the parameters' choices,
// automation shown on the next tick without echo, edits written (with
// gestures), row styling by the slot's state, layout down to nothing.

#include "PanelFixture.h"

#include <functional>

#include "editor/ColourShades.h"
#include "editor/ModMatrixEditor.h"
#include "editor/VorlinStyles.h"

namespace
{
juce::String slotId (int slot, const char* suffix) { return "mod" + juce::String (slot) + "_" + suffix; }

// What a click on a toggling button does (a real one arrives through the
// message loop).
void click (juce::Button& b)
{
    b.setToggleState (! b.getToggleState(), juce::dontSendNotification);
    b.onClick();
}

int maxChannelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
}
} // namespace

using ModMatrixEditorTest = PanelFixture;

TEST_F (ModMatrixEditorTest, ItemsAreShortNamesOfTheParametersChoicesInOrder)
{
    const char* sources[] = { "Vol Env", "Env 1", "Env 2", "Env 3", "LFO 1", "LFO 2",
                              "LFO 3", "LFO 4", "Velocity", "Pitch Bend", "Mod Wheel",
                              "Aftertouch", "Key", "Timbre" };
    // Each short name and the parameter's choice it stands for.
    const std::pair<const char*, const char*> destinations[] = {
        { "B1 Pitch", "Bank 1 Pitch" },      { "B2 Pitch", "Bank 2 Pitch" },     { "B3 Pitch", "Bank 3 Pitch" },
        { "B1 Vol", "Bank 1 Volume" },       { "B2 Vol", "Bank 2 Volume" },      { "B3 Vol", "Bank 3 Volume" },
        { "Mod A", "Mod A" },                { "Mod B", "Mod B" },               { "F1 Cutoff", "Filter 1 Cutoff" },
        { "F2 Cutoff", "Filter 2 Cutoff" },  { "Noise Vol", "Noise Vol" },       { "B1 Fine", "Bank 1 Fine Tune" },
        { "B2 Fine", "Bank 2 Fine Tune" },   { "B3 Fine", "Bank 3 Fine Tune" },  { "B1 Vibrato", "Bank 1 Vibrato Depth" },
        { "B2 Vibrato", "Bank 2 Vibrato Depth" }, { "B3 Vibrato", "Bank 3 Vibrato Depth" },
    };

    ModMatrixEditor panel (context);
    place (panel, 480, 288);
    auto* sourceParameter = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mod1_source"));
    auto* destinationParameter = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("mod1_destination"));
    ASSERT_NE (sourceParameter, nullptr);
    ASSERT_NE (destinationParameter, nullptr);
    ASSERT_EQ (sourceParameter->choices.size(), 14);
    ASSERT_EQ (destinationParameter->choices.size(), 17);

    for (int m = 0; m < ModMatrixEditor::numSlots; ++m)
    {
        auto& row = panel.getRow (m);
        ASSERT_EQ (row.source.getNumItems(), 14);
        ASSERT_EQ (row.destination.getNumItems(), 17);
        for (int i = 0; i < 11; ++i)
        {
            EXPECT_EQ (row.source.getItemText (i), sources[i]);
            EXPECT_EQ (row.source.getItemId (i), i + 1);
            EXPECT_EQ (sourceParameter->choices[i], sources[i]);
        }
        for (int i = 0; i < 17; ++i)
        {
            EXPECT_EQ (row.destination.getItemText (i), destinations[i].first);
            EXPECT_EQ (row.destination.getItemId (i), i + 1);
            EXPECT_EQ (destinationParameter->choices[i], destinations[i].second);
        }
        EXPECT_EQ (row.toggle.getButtonText(), juce::String (m + 1));
        EXPECT_TRUE (row.toggle.getClickingTogglesState());
        EXPECT_EQ (row.toggle.getComponentID(), VorlinStyle::matrixRouteToggle);
        EXPECT_EQ (row.source.getComponentID(), VorlinStyle::matrixSelector);
        EXPECT_EQ (row.destination.getComponentID(), VorlinStyle::matrixSelector);
        EXPECT_EQ (row.amount.getComponentID(), VorlinStyle::matrixAmount);
        EXPECT_EQ (row.amount.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (row.amount.getMinimum(), -1.0);
        EXPECT_EQ (row.amount.getMaximum(), 1.0);
        EXPECT_EQ (row.amount.getInterval(), 0.0);
        EXPECT_EQ (row.amount.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_FALSE (row.amount.isTextBoxEditable());
        EXPECT_EQ (row.amount.getTextBoxWidth(), 42);
        EXPECT_EQ (row.amount.getTextBoxHeight(), 16);
        EXPECT_EQ (row.amount.getTextFromValue (-0.257), "-0.26");
    }
}

TEST_F (ModMatrixEditorTest, AutomationReachesTheRowOnTheNextTickWithoutEcho)
{
    ModMatrixEditor panel (context);
    place (panel, 480, 288);

    hostSets (slotId (3, "enabled"), 1.0f);
    hostSets (slotId (3, "source"), 4.0f);        // LFO 1
    hostSets (slotId (3, "destination"), 8.0f);   // F1 Cutoff
    hostSets (slotId (3, "amount"), -0.25f);
    auto& row = panel.getRow (2);
    EXPECT_FALSE (row.toggle.getToggleState()) << "nothing moves before the tick";

    ParameterWatch watch (processor);
    panel.refresh();
    EXPECT_TRUE (row.toggle.getToggleState());
    EXPECT_EQ (row.source.getText(), "LFO 1");
    EXPECT_EQ (row.destination.getText(), "F1 Cutoff");
    EXPECT_NEAR (row.amount.getValue(), -0.25, 1e-6);
    EXPECT_EQ (watch.changes, 0) << "showing a value writes nothing back";
    EXPECT_EQ (watch.gestureStarts, 0);

    // Other rows untouched.
    EXPECT_FALSE (panel.getRow (1).toggle.getToggleState());
    EXPECT_EQ (panel.getRow (1).source.getText(), "Vol Env");
}

TEST_F (ModMatrixEditorTest, EditsWriteTheSlotsParametersAsGestures)
{
    ModMatrixEditor panel (context);
    place (panel, 480, 288);
    auto& row = panel.getRow (4);
    ParameterWatch watch (processor);

    // The unused slot's source: the route switches on with it.
    row.source.setSelectedItemIndex (9, juce::sendNotificationSync);   // Pitch Bend
    EXPECT_EQ (plain (slotId (5, "source")), 9.0f);
    EXPECT_EQ (plain (slotId (5, "enabled")), 1.0f);
    EXPECT_TRUE (row.toggle.getToggleState());
    row.destination.setSelectedItemIndex (16, juce::sendNotificationSync);
    EXPECT_EQ (plain (slotId (5, "destination")), 16.0f);
    row.amount.setValue (0.5, juce::sendNotificationSync);
    EXPECT_NEAR (plain (slotId (5, "amount")), 0.5f, 1e-6f);
    click (row.toggle);
    EXPECT_EQ (plain (slotId (5, "enabled")), 0.0f);
    EXPECT_EQ (watch.changes, 5);
    EXPECT_EQ (watch.gestureStarts, 5);
    EXPECT_EQ (watch.gestureEnds, 5);

    // A drag is one gesture over many values.
    row.amount.onDragStart();
    row.amount.setValue (0.1, juce::sendNotificationSync);
    row.amount.setValue (-0.3, juce::sendNotificationSync);
    panel.refresh();   // a tick mid-drag keeps the dragged value
    EXPECT_NEAR (row.amount.getValue(), -0.3, 1e-6);
    row.amount.onDragEnd();
    EXPECT_EQ (watch.gestureStarts, 6);
    EXPECT_EQ (watch.gestureEnds, 6);
    EXPECT_NEAR (plain (slotId (5, "amount")), -0.3f, 1e-6f);
    EXPECT_EQ (plain (slotId (5, "enabled")), 0.0f) << "a used slot the user switched off stays off";
}

TEST_F (ModMatrixEditorTest, ClosingMidDragEndsTheGesture)
{
    ParameterWatch watch (processor);
    {
        ModMatrixEditor panel (context);
        place (panel, 480, 288);
        panel.getRow (0).amount.onDragStart();
        panel.getRow (0).amount.setValue (0.7, juce::sendNotificationSync);
        // The unused row switched on, as a step of its own.
        EXPECT_EQ (watch.gestureEnds, 1);
    }
    EXPECT_EQ (watch.gestureStarts, 2);
    EXPECT_EQ (watch.gestureEnds, 2);
}

TEST_F (ModMatrixEditorTest, RowStylingFollowsTheSlotsState)
{
    ModMatrixEditor panel (context);
    place (panel, 480, 288);
    panel.refresh();   // with the look-and-feel in place

    const auto labelText = lookAndFeel.findColour (juce::Label::textColourId);
    const auto active = skin.colourFor ("controlActive", {});
    const auto control = skin.colourFor ("surfaceControl", {});
    const auto track = skin.colourFor ("controlTrack", {});
    const auto background = skin.colourFor ("background", {});

    // A route's body is the control surface darkened 16 %; an unused row's
    // is the colour of the plate under it.
    const struct { bool on; float textAlpha, accentAlpha, outlineAlpha; juce::Colour body; } cases[] = {
        { true, 0.9f, 0.72f, 0.6f, Shade::darkened (control, 0.16f) },
        { false, 0.6f, 0.3f, 0.3f, background.overlaidWith (skin.colourFor ("surfaceRaised", {}).withAlpha (0.68f))
                                          .overlaidWith (Shade::brightened (control, 0.035f).withAlpha (0.4f)) },
    };
    for (const auto& c : cases)
    {
        hostSets (slotId (6, "enabled"), c.on ? 1.0f : 0.0f);
        panel.refresh();
        const auto& row = panel.getRow (5);
        const auto body = c.body;
        const std::pair<juce::Colour, juce::Colour> pairs[] = {
            { row.source.findColour (juce::ComboBox::textColourId), labelText.withAlpha (c.textAlpha) },
            { row.destination.findColour (juce::ComboBox::backgroundColourId), body },
            { row.source.findColour (juce::ComboBox::outlineColourId), track.withAlpha (c.outlineAlpha) },
            { row.destination.findColour (juce::ComboBox::arrowColourId), active.withAlpha (c.accentAlpha) },
            { row.amount.findColour (juce::Slider::textBoxTextColourId), labelText.withAlpha (c.textAlpha) },
            { row.amount.findColour (juce::Slider::backgroundColourId), body },
            { row.amount.findColour (juce::Slider::rotarySliderOutlineColourId), track.withAlpha (c.outlineAlpha) },
            { row.amount.findColour (juce::Slider::thumbColourId), active.withAlpha (c.accentAlpha) },
            { row.amount.findColour (juce::Slider::trackColourId), active.withAlpha (c.accentAlpha) },
            { row.toggle.findColour (juce::TextButton::buttonColourId), body },
            { row.toggle.findColour (juce::TextButton::buttonOnColourId), active },
            { row.toggle.findColour (juce::TextButton::textColourOffId), labelText.withAlpha (0.56f) },
            { row.toggle.findColour (juce::TextButton::textColourOnId), background.withAlpha (0.95f) },
        };
        for (size_t i = 0; i < std::size (pairs); ++i)
            EXPECT_LE (maxChannelDifference (pairs[i].first, pairs[i].second), 1)
                << (c.on ? "on" : "off") << ", colour " << i << ": " << pairs[i].first.toDisplayString (true);
        EXPECT_EQ (row.toggle.getToggleState(), c.on);
    }
}

TEST_F (ModMatrixEditorTest, SwitchingASlotOffKeepsItsRouteAndRestylesItsRow)
{
    hostSets (slotId (2, "enabled"), 1.0f);
    hostSets (slotId (2, "source"), 10.0f);
    hostSets (slotId (2, "destination"), 3.0f);
    hostSets (slotId (2, "amount"), 0.8f);
    ModMatrixEditor panel (context);
    place (panel, 480, 288);
    panel.refresh();
    auto& row = panel.getRow (1);

    // A pixel of the row's own plate, between the toggle and the source.
    const juce::Point<int> gap (row.toggle.getRight() + 1, row.bounds.getCentreY());
    const auto plateOn = snapshot (panel).getPixelAt (gap.x, gap.y);
    const auto offBody = row.source.findColour (juce::ComboBox::backgroundColourId);

    click (row.toggle);
    EXPECT_EQ (plain (slotId (2, "enabled")), 0.0f);
    panel.refresh();
    EXPECT_EQ (plain (slotId (2, "source")), 10.0f);
    EXPECT_EQ (plain (slotId (2, "destination")), 3.0f);
    EXPECT_NEAR (plain (slotId (2, "amount")), 0.8f, 1e-6f);
    EXPECT_EQ (row.source.getText(), "Mod Wheel");
    EXPECT_NEAR (row.amount.getValue(), 0.8, 1e-6);
    EXPECT_NE (row.source.findColour (juce::ComboBox::backgroundColourId), offBody);

    // On: controlActive at 0.145 (with its frame nearby); off: the control
    // surface 4.5 % brighter (odd row) at 0.4.
    const auto plateOff = snapshot (panel).getPixelAt (gap.x, gap.y);
    const auto active = skin.colourFor ("controlActive", {});
    const auto control = Shade::brightened (skin.colourFor ("surfaceControl", {}), 0.045f);
    EXPECT_NEAR (plateOn.getAlpha(), 0.145f * 255.0f, 3.0f);
    EXPECT_LE (maxChannelDifference (plateOn.withAlpha ((juce::uint8) 255), active), 3);
    EXPECT_NEAR (plateOff.getAlpha(), 0.4f * 255.0f, 3.0f);
    EXPECT_LE (maxChannelDifference (plateOff.withAlpha ((juce::uint8) 255), control), 3);
}

TEST_F (ModMatrixEditorTest, LayoutOfRowsAndColumns)
{
    ModMatrixEditor panel (context);
    place (panel, 480, 288);
    // d 464, toggle 28, source 145, destination 145, amount the rest; rows
    // of 30 from y 39.
    for (int m = 0; m < 8; ++m)
    {
        const auto& row = panel.getRow (m);
        const int y = 39 + 30 * m + 1;
        EXPECT_EQ (row.toggle.getBounds(), juce::Rectangle<int> (8, y, 26, 28)) << m;
        EXPECT_EQ (row.source.getBounds(), juce::Rectangle<int> (37, y, 143, 28)) << m;
        EXPECT_EQ (row.destination.getBounds(), juce::Rectangle<int> (182, y, 143, 28)) << m;
        EXPECT_EQ (row.amount.getBounds(), juce::Rectangle<int> (327, y, 144, 28)) << m;
        EXPECT_EQ (row.bounds, juce::Rectangle<int> (8, y, 464, 28)) << m;
    }
    EXPECT_EQ (panel.getSourceHeader(), juce::Rectangle<int> (37, 40, 143, 28));
    EXPECT_EQ (panel.getDestinationHeader(), juce::Rectangle<int> (182, 40, 143, 28));
    EXPECT_EQ (panel.getAmountHeader(), juce::Rectangle<int> (327, 40, 144, 28));

    // Rows are at least 20 high: a short panel fills the first rows and
    // leaves the rest empty.
    panel.setSize (480, 100);   // a 84, c 31, b 53
    const int heights[] = { 18, 18, 11, 0, 0, 0, 0, 0 };
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ (panel.getRow (m).source.getHeight(), heights[m]) << m;

    // 16 px or less: header and rows collapse, the controls stay.
    for (const int h : { 16, 10, 0 })
    {
        panel.setSize (480, h);
        for (int m = 0; m < 8; ++m)
        {
            const auto& row = panel.getRow (m);
            EXPECT_EQ (row.source.getHeight(), 0) << h;
            EXPECT_EQ (row.bounds.getHeight(), 0) << h;
            EXPECT_EQ (row.source.getParentComponent(), &panel);
            EXPECT_EQ (row.amount.getWidth(), 144);
        }
        (void) snapshot (panel);   // draws without rows
    }

    // Narrow: columns give out before the toggle does.
    panel.setSize (30, 288);   // d 14, t 14, nothing left
    EXPECT_EQ (panel.getRow (0).toggle.getWidth(), 12);
    EXPECT_EQ (panel.getRow (0).source.getWidth(), 0);
    EXPECT_EQ (panel.getRow (0).amount.getWidth(), 0);
}

TEST_F (ModMatrixEditorTest, AThemeChangeRestylesTheRows)
{
    ModMatrixEditor panel (context);
    place (panel, 480, 288);
    panel.refresh();
    const auto before = panel.getRow (0).source.findColour (juce::ComboBox::backgroundColourId);

    skin.changeTheme (SkinThemes::studioLight);
    applySkinPalette (lookAndFeel, skin);
    panel.refresh();
    const auto after = panel.getRow (0).source.findColour (juce::ComboBox::backgroundColourId);
    EXPECT_NE (before, after);
    EXPECT_EQ (after, panel.rowStyle (false).body);
}

namespace
{
double luminance (juce::Colour c)
{
    const auto linear = [] (float v) { return v <= 0.03928f ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear (c.getFloatRed()) + 0.7152 * linear (c.getFloatGreen()) + 0.0722 * linear (c.getFloatBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}
} // namespace

// A row set up but left off did nothing, and nothing said so: choosing its
// source, destination or a non-zero amount now switches it on.
TEST_F (ModMatrixEditorTest, SettingUpAnUnusedRowSwitchesItOn)
{
    ModMatrixEditor panel (context);
    place (panel, 480, 288);
    const struct { const char* what; std::function<void (ModMatrixEditor::Row&)> edit; bool switchesOn; } cases[] = {
        { "source", [] (auto& row) { row.source.setSelectedItemIndex (4, juce::sendNotificationSync); }, true },
        { "destination", [] (auto& row) { row.destination.setSelectedItemIndex (8, juce::sendNotificationSync); }, true },
        { "amount", [] (auto& row) { row.amount.setValue (-0.25, juce::sendNotificationSync); }, true },
        { "amount back to 0", [] (auto& row) { row.amount.setValue (0.0, juce::sendNotificationSync); }, false },
    };
    int slot = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& row = panel.getRow (slot - 1);
        if (! c.switchesOn)
            hostSets (slotId (slot, "amount"), 0.5f), panel.refresh();
        ASSERT_EQ (plain (slotId (slot, "enabled")), 0.0f);
        c.edit (row);
        EXPECT_EQ (plain (slotId (slot, "enabled")), c.switchesOn ? 1.0f : 0.0f);
        EXPECT_EQ (row.toggle.getToggleState(), c.switchesOn);
        ++slot;
    }

    // Automation or a preset writing an unused row's source leaves it off.
    hostSets (slotId (7, "source"), 6.0f);
    panel.refresh();
    EXPECT_EQ (plain (slotId (7, "enabled")), 0.0f);

    for (int m = 0; m < ModMatrixEditor::numSlots; ++m)
        EXPECT_TRUE (panel.getRow (m).toggle.getTooltip().contains ("on")) << m;
}

// Unused rows were grey on grey in Studio Light, and darker than routes in
// every theme. The selectors are wells: their body is drawn 20 % darker than
// the colour given. In every theme an unused row's text stays readable, and
// its wells sit closer to the plate than a route's: the row reads as empty.
TEST_F (ModMatrixEditorTest, UnusedRowsLookUnusedAndReadableInEveryTheme)
{
    for (const char* theme : { SkinThemes::darkNeon, SkinThemes::studioLight, SkinThemes::slateContrast })
    {
        SCOPED_TRACE (theme);
        skin = themed (theme);
        applySkinPalette (lookAndFeel, skin);
        ModMatrixEditor panel (context);
        place (panel, 480, 288);

        // Rows sit on the module's plate: the raised surface over the background.
        const auto plate = skin.colourFor ("background", {}).overlaidWith (skin.colourFor ("surfaceRaised", {}).withAlpha (0.68f));
        struct Shown { double text, fromPlate; };
        const auto shown = [&] (bool on)
        {
            const auto style = panel.rowStyle (on);
            const auto well = Shade::darkened (plate.overlaidWith (style.body), 0.2f);
            return Shown { contrast (well.overlaidWith (style.text), well), contrast (well, plate) };
        };
        const auto route = shown (true), unused = shown (false);
        EXPECT_GE (route.text, 3.0);
        EXPECT_GE (unused.text, 3.0);
        EXPECT_LT (unused.fromPlate, route.fromPlate) << "an unused row reads like a route";
    }
}
