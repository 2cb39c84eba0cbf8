// The bank panel: its selectors' items and IDs against the parameters, the
// harmonic-series menu and what it writes, resonator selection and its
// styling, and the layout from the skin and from the fallbacks.

#include "EditorFixture.h"
#include "EditorMouse.h"

#include "editor/BankPanel.h"
#include "editor/ColourShades.h"
#include "editor/VorlinStyles.h"

namespace
{
juce::StringArray itemTexts (const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i) + "=" + juce::String (box.getItemId (i)));
    return texts;
}

const juce::String times = juce::String (juce::CharPointer_UTF8 ("\xc3\x97"));
} // namespace

class BankPanelFixture : public EditorFixture
{
protected:
    BankPanel& panel (int i = 0) { return editor->getBankPanel (i); }
    float plain (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }
    void set (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
};

TEST_F (BankPanelFixture, SelectorsCarryTheRangesAndFollowTheParameters)
{
    open();
    auto& p = panel (1);
    EXPECT_EQ (p.getTitle().getText(), "BANK 2");

    juce::StringArray octave, semi, overtone;
    for (int v = -4; v <= 4; ++v)
        octave.add ("OCT " + juce::String (v) + "=" + juce::String (v + 5));
    for (int v = -11; v <= 11; ++v)
        semi.add ("SEMI " + juce::String (v) + "=" + juce::String (v + 12));
    for (int k = 1; k <= 11; ++k)
        overtone.add (times + juce::String (k) + "=" + juce::String (k));
    EXPECT_EQ (itemTexts (p.getOctave()), octave);
    EXPECT_EQ (itemTexts (p.getSemitone()), semi);
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ (itemTexts (p.getRow (r).overtone), overtone);
        EXPECT_EQ (p.getRow (r).overtone.getSelectedId(), r + 1) << "resonator " << r + 1 << " starts on overtone x" << r + 1;
    }
    EXPECT_EQ (p.getOctave().getSelectedId(), 5);
    EXPECT_EQ (p.getSemitone().getSelectedId(), 12);
    EXPECT_EQ (p.getOctave().getComponentID(), VorlinStyle::bareSelector);
    EXPECT_EQ (p.getRouteKnob().getComponentID(), VorlinStyle::bipolarRotary);
    EXPECT_EQ (p.getRouteKnob().getTooltip(), "F1 / F2 routing: centre sends equally to both filters");
    EXPECT_EQ (p.getRouteCaption().getText(), "F1 / F2");
    EXPECT_EQ (p.getExciter().leftCaption, "PEAK");
    EXPECT_EQ (p.getExciter().rightCaption, "NOISE");

    // Parameter to control on the next tick, control to parameter at once.
    set ("b2_octave", -4.0f);
    set ("b2_f3_overtone", 10.0f);
    set ("b2_f1_gain", -12.0f);
    editor->refreshDisplays();
    EXPECT_EQ (p.getOctave().getSelectedId(), 1);
    EXPECT_EQ (p.getRow (2).overtone.getSelectedId(), 11);
    EXPECT_EQ (p.getRow (0).level.slider.getTooltip(), processor.apvts.getParameter ("b2_f1_gain")->getCurrentValueAsText());

    p.getSemitone().setSelectedId (23, juce::sendNotificationSync);
    EXPECT_EQ (plain ("b2_semi"), 11.0f);
    p.getRow (3).overtone.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (plain ("b2_f4_overtone"), 0.0f);

    EXPECT_EQ (BankPanel::bankColour (0).getARGB(), 0xffd99a4cu);
    EXPECT_EQ (BankPanel::bankColour (1).getARGB(), 0xff4fa9d9u);
    EXPECT_EQ (BankPanel::bankColour (7).getARGB(), 0xff66b77bu);
    EXPECT_EQ (p.getResponse().getDisplayColour().getARGB(), 0xff4fa9d9u);
}

TEST_F (BankPanelFixture, HarmonicSeriesMenuItems)
{
    open();
    const auto menu = panel (2).createHarmonicSeriesMenu();
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.add (item.isSeparator ? juce::String ("--") : item.text + "=" + juce::String (item.itemID) + (item.isSectionHeader ? " header" : ""));
    }
    const juce::StringArray expected { "Harmonic series - Bank 3=-1 header", "Sawtooth=1", "Square=2", "Triangle=3", "--",
                                       "Harmonic series - All banks=-2 header", "Sawtooth=4", "Square=5", "Triangle=6" };
    EXPECT_EQ (items, expected);
}

TEST_F (BankPanelFixture, HarmonicSeriesWritesOvertonesAndLevels)
{
    open();
    const auto levels = [this] (int bank)
    {
        std::vector<float> v;
        for (int r = 1; r <= 4; ++r)
            v.push_back (plain ("b" + juce::String (bank) + "_f" + juce::String (r) + "_gain"));
        return v;
    };
    const auto overtones = [this] (int bank)
    {
        std::vector<float> v;
        for (int r = 1; r <= 4; ++r)
            v.push_back (plain ("b" + juce::String (bank) + "_f" + juce::String (r) + "_overtone"));
        return v;
    };
    const auto near = [] (const std::vector<float>& got, const std::vector<float>& want)
    {
        for (size_t i = 0; i < want.size(); ++i)
            if (std::abs (got[i] - want[i]) > 0.01f)
                return false;
        return true;
    };

    // Sawtooth on bank 1 alone; bank 2 keeps what it had.
    set ("b1_octave", 2.0f);
    set ("b1_vol", 0.3f);
    set ("b1_f2_fine", 40.0f);
    set ("b2_f1_gain", -30.0f);
    set ("b1_f1_res", 0.5f);
    panel (0).applyHarmonicSeries (1);
    EXPECT_TRUE (near (levels (1), { 0.0f, -6.02f, -9.54f, -12.04f }));
    EXPECT_TRUE (near (overtones (1), { 0.0f, 1.0f, 2.0f, 3.0f }));
    EXPECT_EQ (plain ("b1_octave"), 0.0f);
    EXPECT_NEAR (plain ("b1_vol"), 0.8f, 1e-6f);
    EXPECT_EQ (plain ("b1_f2_fine"), 0.0f);
    EXPECT_NEAR (plain ("b1_f1_res"), 0.5f, 1e-6f) << "resonance is not touched";
    EXPECT_NEAR (plain ("b2_f1_gain"), -30.0f, 1e-4f) << "other banks untouched";

    // Triangle on bank 2: odd harmonics at 1/k^2.
    panel (1).applyHarmonicSeries (3);
    EXPECT_TRUE (near (levels (2), { 0.0f, -72.0f, -19.08f, -72.0f }));

    // Square on all banks: harmonics 1-4, 5-8, 9-12; 12 does not exist.
    panel (1).applyHarmonicSeries (5);
    EXPECT_TRUE (near (levels (1), { 0.0f, -72.0f, -9.54f, -72.0f }));
    EXPECT_TRUE (near (overtones (1), { 0.0f, 1.0f, 2.0f, 3.0f }));
    EXPECT_TRUE (near (levels (2), { -13.98f, -72.0f, -16.90f, -72.0f }));
    EXPECT_TRUE (near (overtones (2), { 4.0f, 5.0f, 6.0f, 7.0f }));
    EXPECT_TRUE (near (levels (3), { -19.08f, -72.0f, -20.83f, -72.0f }));
    EXPECT_TRUE (near (overtones (3), { 8.0f, 9.0f, 10.0f, 10.0f }));

    // Headers and a dismissed menu change nothing.
    const auto state = processor.apvts.copyState().toXmlString();
    for (const int item : { -1, -2, 0, 7 })
        panel (0).applyHarmonicSeries (item);
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), state);
}

TEST_F (BankPanelFixture, SelectionFromRowsAndItsStyling)
{
    open();
    auto& p = panel (0);
    const auto bank = BankPanel::bankColour (0);
    EXPECT_EQ (p.getSelectedResonator(), 0);
    EXPECT_EQ (p.getRow (0).overtone.findColour (juce::ComboBox::outlineColourId), bank.withAlpha (0.95f));
    EXPECT_EQ (p.getRow (0).level.getColours().fill, Shade::brightened (bank, 0.18f));
    // The embedded palette's outline and panel (not Dark Neon's).
    EXPECT_EQ (p.getRow (1).overtone.findColour (juce::ComboBox::outlineColourId), juce::Colour (0xff313b4b).withAlpha (0.42f));
    EXPECT_EQ (p.getRow (1).level.getColours().fill, Shade::atBrightness (bank, 0.68f));
    EXPECT_EQ (p.getRow (1).level.getColours().background, Shade::darkened (juce::Colour (0xff273128), 0.2f));

    // A press in the selected row restyles nothing (a colour set by hand
    // survives); one in another row selects it and restyles.
    p.getRow (0).overtone.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);
    p.mouseDown (EditorMouse::at (p.getRow (0).fine.slider, { 3.0f, 3.0f }));
    EXPECT_EQ (p.getRow (0).overtone.findColour (juce::ComboBox::outlineColourId), juce::Colours::red);

    p.mouseDown (EditorMouse::at (p.getRow (2).resonanceLabel, { 1.0f, 1.0f }));
    EXPECT_EQ (p.getSelectedResonator(), 2);
    EXPECT_EQ (p.getResponse().getSelectedResonator(), 2);
    EXPECT_EQ (p.getRow (2).overtone.findColour (juce::ComboBox::outlineColourId), bank.withAlpha (0.95f));
    EXPECT_NE (p.getRow (0).overtone.findColour (juce::ComboBox::outlineColourId), juce::Colours::red);

    // A drag on a slider selects its row; the response display's own
    // presses do not count as rows.
    p.getRow (3).level.slider.onDragStart();
    EXPECT_EQ (p.getSelectedResonator(), 3);
    p.mouseDown (EditorMouse::at (p.getResponse(), { 300.0f, 120.0f }));
    EXPECT_EQ (p.getSelectedResonator(), 3);
}

TEST_F (BankPanelFixture, LayoutFromTheEmbeddedSkin)
{
    open();
    auto& p = panel (0);
    const auto in = [&p] (juce::Component& c) { return p.getLocalArea (&c, c.getLocalBounds()); };
    // Filters group (216, 0, 744, 232): a = 86, display 133 px tall,
    // columns 179 px from y 142.
    EXPECT_EQ (in (p.getResponse()), juce::Rectangle<int> (221, 5, 734, 133));
    EXPECT_EQ (in (p.getRow (0).overtone), juce::Rectangle<int> (223, 142, 175, 22));
    EXPECT_EQ (in (p.getRow (1).overtone).getX(), 223 + 179 + 5);
    // Output group (968, 0, 56, 232): 36-px knobs centred in the skin's rectangles.
    EXPECT_EQ (in (p.getDistortionKnob()), juce::Rectangle<int> (978, 58, 36, 36));
    EXPECT_EQ (in (p.getLevelKnob()), juce::Rectangle<int> (978, 130, 36, 36));
    // Left column from the skin's controls; the exciter 2 px in at top and bottom.
    EXPECT_EQ (in (p.getExciter()), juce::Rectangle<int> (24, 34, 168, 36));
    EXPECT_EQ (in (p.getOctave()), juce::Rectangle<int> (24, 112, 80, 24));
    EXPECT_EQ (in (p.getSemitone()), juce::Rectangle<int> (112, 112, 80, 24));
    // The skin's route row is 168 by 24: under its caption the knob would be
    // 13 px tall (a 2 px radius); beside it, a 24 px knob.
    EXPECT_EQ (in (p.getRouteKnob()), juce::Rectangle<int> (28, 152, 24, 24));
    EXPECT_EQ (in (p.getRouteCaption()), juce::Rectangle<int> (56, 152, 132, 24));
    EXPECT_EQ (in (p.getTitle()), juce::Rectangle<int> (10, 10, 168, 16));
}

TEST_F (BankPanelFixture, FallbackLayoutAndNarrowColumns)
{
    // A usable skin without bank rectangles: the fallback places.
    writeSkin ("{\"version\": 3, \"canvasWidth\": 1544, \"canvasHeight\": 944, \"sections\": {}}");
    open();
    auto& p = panel (0);
    ASSERT_EQ (p.getBounds(), juce::Rectangle<int> (8, 48, 1084, 272));
    const auto in = [&p] (juce::Component& c) { return p.getLocalArea (&c, c.getLocalBounds()); };
    EXPECT_EQ (p.getColumnBounds(), juce::Rectangle<int> (4, 4, 180, 256));
    EXPECT_EQ (p.getOutputBounds(), juce::Rectangle<int> (1016, 4, 64, 256));
    EXPECT_EQ (p.getFiltersBounds(), juce::Rectangle<int> (188, 4, 824, 256));
    EXPECT_EQ (in (p.getTitle()), juce::Rectangle<int> (10, 10, 168, 16));
    EXPECT_EQ (in (p.getExciter()), juce::Rectangle<int> (10, 31, 168, 38));
    EXPECT_EQ (in (p.getTune()), juce::Rectangle<int> (10, 74, 168, 18));
    EXPECT_EQ (in (p.getSemitone()), juce::Rectangle<int> (98, 95, 80, 20));
    EXPECT_EQ (in (p.getRouteKnob()), juce::Rectangle<int> (14, 118, 160, 31));
    EXPECT_EQ (in (p.getVibrato()), juce::Rectangle<int> (10, 184, 168, 18));
    EXPECT_EQ (in (p.getResponse()), juce::Rectangle<int> (193, 9, 814, 157));
    EXPECT_EQ (in (p.getRow (0).overtone), juce::Rectangle<int> (195, 170, 195, 22));
    EXPECT_EQ (in (p.getRow (0).level), juce::Rectangle<int> (223, 194, 167, 18));
    EXPECT_EQ (in (p.getRow (0).levelLabel), juce::Rectangle<int> (196, 197, 25, 12));
    EXPECT_EQ (in (p.getRow (0).resonance), juce::Rectangle<int> (223, 234, 167, 20));
    EXPECT_EQ (in (p.getDistortionKnob()), juce::Rectangle<int> (1026, 33, 44, 44));
    EXPECT_EQ (in (p.getLevelKnob()), juce::Rectangle<int> (1026, 97, 44, 44));

    // A very narrow filters group: columns keep 48 px (44 for controls)
    // and overflow.
    editor.reset();
    writeSkin ("{\"version\": 3, \"canvasWidth\": 1544, \"canvasHeight\": 944, \"sections\": "
               "{\"bank-group/filters\": {\"x\": 200, \"y\": 0, \"width\": 60, \"height\": 200}}}");
    open();
    auto& narrow = panel (0);
    for (int k = 0; k < 4; ++k)
    {
        const auto box = narrow.getLocalArea (&narrow.getRow (k).overtone, narrow.getRow (k).overtone.getLocalBounds());
        EXPECT_EQ (box.getX(), 207 + k * 53);
        EXPECT_EQ (box.getWidth(), 44);
    }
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

// Studio Light drew the selected resonator's handles faint: their caps take
// the row's background, which was a see-through tint, and their rims a
// brightened bank colour, pale on a light panel. In every theme and bank the
// caps are solid and the rims stand out from them.
TEST (BankPanelThemes, SelectedResonatorHandlesStandOut)
{
    ScratchHome home ("vorlin-bank-themes");
    VorlinV2AudioProcessor processor;
    for (const char* theme : { SkinThemes::darkNeon, SkinThemes::studioLight, SkinThemes::slateContrast })
    {
        VorlinSkin skin;
        skin.theme = theme;
        skin.palette = VorlinSkin::paletteForTheme (theme);
        EditorContext context (processor, skin, skin);
        for (int b = 0; b < 3; ++b)
        {
            SCOPED_TRACE (juce::String (theme) + " bank " + juce::String (b + 1));
            BankPanel panel (context, b);
            panel.refreshResonatorSelectionStyle();
            const auto& selected = panel.getRow (0).level.getColours();
            EXPECT_EQ (selected.background.getAlpha(), 255);
            EXPECT_GE (contrast (selected.fill, selected.background), 3.0);
            // Still told apart from the other rows.
            EXPECT_NE (selected.background, panel.getRow (1).level.getColours().background);
        }
    }
}
