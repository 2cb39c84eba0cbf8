// The main window: sizes and limits, the canvas scaling, module places from
// the skin and their fallbacks, a skin that names no canvas, themes, the
// update notice and the order of the display refresh.

#include "EditorFixture.h"

#include "editor/EditorLayout.h"
#include "editor/VorlinStyles.h"
#include "skin/SkinThemes.h"

#include <algorithm>

namespace
{
juce::Rectangle<int> canvasBounds (VorlinV2AudioProcessorEditor& e, juce::Component& c)
{
    return e.getCanvas().getLocalArea (&c, c.getLocalBounds());
}

// A version-3 skin with the embedded canvas and no sections but `extra`.
std::string skinWith (const std::string& sections, const std::string& canvas = "\"canvasWidth\": 1544, \"canvasHeight\": 944")
{
    return "{\"version\": 3, " + canvas + ", \"sections\": {" + sections + "}}";
}
} // namespace

TEST_F (EditorFixture, OpensAtTheCanvasSizeWithTheAspectFixedAndTheLimitsReachable)
{
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 1544);
    EXPECT_EQ (e.getHeight(), 944);
    EXPECT_TRUE (e.isResizable());
    auto* c = e.getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_NEAR (c->getFixedAspectRatio(), 1544.0 / 944.0, 1e-9);
    // The largest size of that aspect inside 800 by 640 and 5000 by 4000.
    EXPECT_EQ (c->getMinimumWidth(), 800);
    EXPECT_EQ (c->getMinimumHeight(), 489);
    EXPECT_EQ (c->getMaximumWidth(), 5000);
    EXPECT_EQ (c->getMaximumHeight(), 3057);

    // Dragging the corner to any size lands on the aspect, within limits.
    const struct { int w, h; } asks[] = { { 700, 300 }, { 1000, 1000 }, { 2000, 900 }, { 9000, 9000 } };
    for (const auto& ask : asks)
    {
        juce::Rectangle<int> bounds (0, 0, ask.w, ask.h);
        c->checkBounds (bounds, e.getBounds(), {}, false, false, true, true);
        EXPECT_NEAR ((double) bounds.getWidth() / bounds.getHeight(), 1544.0 / 944.0, 0.004) << ask.w << "x" << ask.h;
        EXPECT_GE (bounds.getWidth(), 800);
        EXPECT_GE (bounds.getHeight(), 489);
        EXPECT_LE (bounds.getWidth(), 5000);
        EXPECT_LE (bounds.getHeight(), 4000);
    }
}

TEST (EditorLayout, SizeLimitsAndScreenFit)
{
    const struct { int cw, ch, iw, ih; int minW, minH, maxW, maxH; } cases[] = {
        { 1544, 944, 1544, 944, 800, 489, 5000, 3057 },
        { 1100, 1000, 1100, 1000, 704, 640, 4400, 4000 },   // the fallback canvas: height bound
        { 1544, 944, 700, 428, 700, 428, 5000, 3057 },      // shrunk below 800: the initial size is the minimum
        { 400, 300, 400, 300, 400, 300, 5000, 3750 },
    };
    for (const auto& c : cases)
    {
        const auto limits = EditorLayout::sizeLimits ({ c.cw, c.ch }, { c.iw, c.ih });
        EXPECT_EQ (limits.minWidth, c.minW) << c.cw << "x" << c.ch;
        EXPECT_EQ (limits.minHeight, c.minH) << c.cw << "x" << c.ch;
        EXPECT_EQ (limits.maxWidth, c.maxW) << c.cw << "x" << c.ch;
        EXPECT_EQ (limits.maxHeight, c.maxH) << c.cw << "x" << c.ch;
    }

    // The standalone window leaves 48 px on its screen.
    const struct { int sw, sh; int w, h; } screens[] = {
        { 1920, 1200, 1544, 944 }, { 1280, 800, 1230, 752 }, { 1592, 992, 1544, 944 }, { 1591, 2000, 1543, 943 }, { 40, 40, 1, 1 },
    };
    for (const auto& s : screens)
    {
        const auto size = EditorLayout::fitToScreen ({ 1544, 944 }, { 0, 0, s.sw, s.sh });
        EXPECT_EQ (size.x, s.w) << s.sw << "x" << s.sh;
        EXPECT_EQ (size.y, s.h) << s.sw << "x" << s.sh;
    }
}

TEST_F (EditorFixture, HalfSizeScalesTheCanvasAndKeepsTheLayout)
{
    auto& e = open();
    auto& knob = e.getKnob (0);
    const auto full = canvasBounds (e, knob);
    const auto onWindowFull = e.getLocalArea (&knob, knob.getLocalBounds());
    EXPECT_EQ (full, onWindowFull);

    e.setSize (772, 472);
    EXPECT_EQ (canvasBounds (e, knob), full) << "canvas pixels do not depend on the window";
    EXPECT_EQ (e.getCanvas().getBounds(), juce::Rectangle<int> (0, 0, 1544, 944));
    const auto onWindow = e.getLocalArea (&knob, knob.getLocalBounds().toFloat());
    EXPECT_NEAR (onWindow.getX(), full.getX() * 0.5f, 0.01f);
    EXPECT_NEAR (onWindow.getWidth(), full.getWidth() * 0.5f, 0.01f);

    // A window of another aspect (a host that ignores it) scales by the
    // tighter side, anchored top left.
    e.setSize (1544, 472);
    EXPECT_NEAR (e.getLocalArea (&knob, knob.getLocalBounds().toFloat()).getWidth(), full.getWidth() * 0.5f, 0.01f);
}

TEST_F (EditorFixture, ModulesSitInTheirEmbeddedRectanglesWithKnobsAndLabels)
{
    auto& e = open();
    // The vibrato module (320, 56, 112, 104): Wi 104, Hi 96, t 16, k =
    // min (52, 64) = 52, centre 376: speed (324, 76), attack (376, 76).
    EXPECT_EQ (canvasBounds (e, e.getKnob (0)), juce::Rectangle<int> (324, 76, 52, 52));
    EXPECT_EQ (canvasBounds (e, e.getKnob (1)), juce::Rectangle<int> (376, 76, 52, 52));
    EXPECT_EQ (canvasBounds (e, e.getKnobLabel (0)), juce::Rectangle<int> (324, 130, 52, 14));
    EXPECT_EQ (e.getKnobLabel (0).getText(), "Speed");
    EXPECT_EQ (canvasBounds (e, e.getModuleTitle (0)), juce::Rectangle<int> (324, 60, 104, 16));
    EXPECT_EQ (e.getModuleTitle (1).getText(), "MOD ROUTE");

    // The envelope editor inset by 3, the LFO editor by 4.
    EXPECT_EQ (canvasBounds (e, e.getEnvelopeEditor()), juce::Rectangle<int> (1051, 259, 482, 186));
    EXPECT_EQ (canvasBounds (e, e.getLfoEditor()), juce::Rectangle<int> (1052, 60, 480, 184));
    EXPECT_EQ (canvasBounds (e, e.getBankPanel (1)), juce::Rectangle<int> (8, 440, 1032, 240));

    // Header row.
    EXPECT_EQ (canvasBounds (e, e.getThemeSelector()), juce::Rectangle<int> (1544 - 318, 8, 132, 24));
    EXPECT_EQ (canvasBounds (e, e.getTitleLabel()), juce::Rectangle<int> (1544 - 166, 6, 150, 30));
    EXPECT_EQ (canvasBounds (e, e.getPresetHeader().presetButton), juce::Rectangle<int> (39, 8, 180, 24));
    EXPECT_EQ (canvasBounds (e, e.getPresetHeader().saveAsButton), juce::Rectangle<int> (318, 8, 80, 24));
    EXPECT_EQ (e.getPresetHeader().presetButton.getButtonText(), "Select Preset...");
    EXPECT_EQ (e.getTitleLabel().getText(), "Vorlin V2");
    EXPECT_EQ (e.getThemeSelector().getComponentID(), VorlinStyle::noArrow);

    // Every knob has its parameter's name as tooltip.
    EXPECT_EQ (e.getKnob (13).getTooltip(), processor.apvts.getParameter ("masterVol")->getName (64));
    EXPECT_EQ (e.getLimiterButton().getButtonText(), "LIMIT");
    EXPECT_EQ (e.getLimiterButton().getComponentID(), VorlinStyle::limiterButton);
}

TEST_F (EditorFixture, MeterAndLimiterFollowTheScopeAndSkinControlsMoveKnobs)
{
    writeSkin (skinWith ("\"footer-group/scope\": {\"x\": 100, \"y\": 200, \"width\": 150, \"height\": 60}, "
                         "\"footer-control/mod-a\": {\"x\": 500, \"y\": 600, \"width\": 40, \"height\": 30}"));
    auto& e = open();
    // Meter 4 px under the scope, 62 px narrower; limiter 58 wide at its
    // right edge.
    EXPECT_EQ (canvasBounds (e, e.getMeter()), juce::Rectangle<int> (100, 264, 88, 20));
    EXPECT_EQ (canvasBounds (e, e.getLimiterButton()), juce::Rectangle<int> (192, 264, 58, 20));
    EXPECT_EQ (canvasBounds (e, e.getScope()), juce::Rectangle<int> (100, 200, 150, 60));

    const int modA = 7;
    ASSERT_STREQ (VorlinV2AudioProcessorEditor::knobControlName (modA), "mod-a");
    EXPECT_EQ (canvasBounds (e, e.getKnob (modA)), juce::Rectangle<int> (500, 600, 40, 30));
    EXPECT_EQ (canvasBounds (e, e.getKnobLabel (modA)), juce::Rectangle<int> (500, 632, 40, 14));
    EXPECT_EQ (e.getKnobLabel (modA).getText(), "A");

    // A narrow scope: the meter keeps 20 px.
    EXPECT_EQ (EditorLayout::defaultFooterGroup (VorlinSkin(), "meter"), juce::Rectangle<int> (822, 962, 126, 20));
    VorlinSkin narrow;
    narrow.sections["footer-group/scope"] = { 0, 0, 30, 10 };
    EXPECT_EQ (EditorLayout::defaultFooterGroup (narrow, "meter"), juce::Rectangle<int> (0, 14, 20, 20));
    EXPECT_EQ (EditorLayout::defaultFooterGroup (narrow, "limiter"), juce::Rectangle<int> (20, 14, 58, 20));
    EXPECT_EQ (EditorLayout::defaultFooterGroup (narrow, "master"), juce::Rectangle<int> (1026, 900, 56, 82));
}

TEST_F (EditorFixture, ASkinWithoutCanvasLaysOutFromTheEmbeddedDefault)
{
    // What a broken file became before broken files were kept aside: a
    // valid skin naming no canvas and no rectangles. The fallback
    // rectangles would put four modules beyond a 1100-px canvas.
    const std::string stale = "{\"version\": 3, \"grid\": 8, \"theme\": \"Dark Neon\", \"canvasWidth\": 0, \"canvasHeight\": 0, "
                              "\"sections\": {\"bank-2\": {\"x\": 8, \"y\": 450, \"width\": 1032, \"height\": 230}}, \"palette\": {}}";
    writeSkin (stale);
    auto& e = open();
    EXPECT_EQ (e.getCanvasSize(), juce::Point<int> (1544, 944));
    EXPECT_EQ (e.getWidth(), 1544);
    const juce::Rectangle<int> canvas (0, 0, 1544, 944);
    for (auto* c : std::initializer_list<juce::Component*> { &e.getLfoEditor(), &e.getFilterEditor (0), &e.getFilterEditor (1),
                                                             &e.getMatrixEditor(), &e.getEnvelopeEditor(), &e.getScope(), &e.getMeter() })
    {
        const auto r = canvasBounds (e, *c);
        EXPECT_FALSE (r.isEmpty());
        EXPECT_TRUE (canvas.contains (r)) << r.toString();
    }
    EXPECT_EQ (canvasBounds (e, e.getBankPanel (1)), juce::Rectangle<int> (8, 450, 1032, 230)) << "the file's own rectangles stay";

    // The file keeps its layout: a theme change writes theme and palette
    // only.
    e.getThemeSelector().setSelectedId (2, juce::sendNotificationSync);
    const auto json = juce::JSON::parse (juce::String (skinText()));
    EXPECT_EQ ((int) json["canvasWidth"], 0);
    EXPECT_EQ (json["sections"].getDynamicObject()->getProperties().size(), 1);
    EXPECT_EQ (json["theme"].toString(), "Studio Light");

    // A usable skin is laid out as it stands.
    VorlinSkin usable;
    usable.canvasWidth = 1100;
    usable.canvasHeight = 1000;
    EXPECT_TRUE (EditorLayout::layoutFor (usable).sections.empty());
}

TEST_F (EditorFixture, ABrokenSkinFileShowsTheEmbeddedLayout)
{
    writeSkin ("{\"version\": 3, \"canvasWidth\": 900, ");
    auto& e = open();
    EXPECT_EQ (e.getCanvasSize(), juce::Point<int> (1544, 944));
    EXPECT_EQ (canvasBounds (e, e.getMatrixEditor()), juce::Rectangle<int> (1052, 636, 480, 288));
    EXPECT_EQ (skinText(), "{\"version\": 3, \"canvasWidth\": 900, ") << "left alone until something is saved";
}

TEST_F (EditorFixture, ThemeChangeRecoloursAtOnceAndRewritesTheSkinFile)
{
    auto& e = open();
    EXPECT_EQ (skinText(), "<missing>") << "the embedded default is not written";
    EXPECT_EQ (e.getThemeSelector().getSelectedId(), 1);

    const auto panelPixel = [&e]
    {
        auto& panel = e.getBankPanel (0);
        // Inside the panel, right of the bank stripe, left of the left
        // column's plate.
        return panel.createComponentSnapshot (panel.getLocalBounds()).getPixelAt (7, 120);
    };
    const auto darkPanel = panelPixel();
    EXPECT_EQ (darkPanel.getARGB() & 0xffffff, 0x1c1f26u) << darkPanel.toDisplayString (true);

    e.getThemeSelector().setSelectedId (3, juce::sendNotificationSync);
    const auto json = juce::JSON::parse (juce::String (skinText()));
    EXPECT_EQ (json["theme"].toString(), "Slate Contrast");
    EXPECT_EQ (json["version"].toString(), "3");
    for (const auto& entry : SkinThemes::palettes)
        EXPECT_EQ ((juce::uint32) (juce::int64) json["palette"][entry.name], entry.slateContrast) << entry.name;

    // The bank plate and every control's colours follow at once.
    const auto slatePanel = panelPixel();
    EXPECT_EQ (slatePanel.getARGB() & 0xffffff, 0x27383cu) << slatePanel.toDisplayString (true);
    EXPECT_EQ (e.getLookAndFeel().findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff233438u);
    EXPECT_EQ (e.getTitleLabel().findColour (juce::Label::textColourId).getARGB(), 0xffffffffu);
    // 0.7 x 255 is 178.5 in decimals, a hair below in binary.
    EXPECT_NEAR (e.getModuleTitle (0).findColour (juce::Label::textColourId).getAlpha(), 178.5, 0.5);
    EXPECT_EQ (e.getKnobLabel (0).findColour (juce::Label::textColourId).getAlpha(), 153) << "0.6 as a byte";

    // Studio Light: dark titles from the palette, stronger alphas.
    e.getThemeSelector().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (e.getTitleLabel().findColour (juce::Label::textColourId).getARGB(), 0xff142126u);
    EXPECT_EQ (e.getModuleTitle (0).findColour (juce::Label::textColourId).getAlpha(), 240);
    EXPECT_EQ (e.getKnobLabel (0).findColour (juce::Label::textColourId).getAlpha(), 224);
    EXPECT_EQ (e.getKnobLabel (0).findColour (juce::Label::textColourId).withAlpha (1.0f).getARGB(), 0xff142126u);

    // A new editor starts in the saved theme.
    editor.reset();
    EXPECT_EQ (open().getThemeSelector().getSelectedId(), 2);
}

TEST_F (EditorFixture, UpdateNoticeCoversTheThemeSelector)
{
    auto& e = open();
    auto& button = e.getUpdateButton();
    EXPECT_FALSE (button.isVisible());
    EXPECT_EQ (button.getButtonText(), "Update available");

    e.showAvailableUpdate ("1.2");
    EXPECT_TRUE (button.isVisible());
    EXPECT_EQ (button.getButtonText(), "Update to v1.2");
    const auto over = canvasBounds (e, button).getIntersection (canvasBounds (e, e.getThemeSelector()));
    EXPECT_GE (over.getWidth(), 130) << "most of the selector";

    // In front and solid, in the palette's colours, in every theme and size
    // and after changes of either: the selector must not show through.
    e.setVisible (true);
    const int widths[] = { 1544, 800, 2316 };
    for (int theme = 1; theme <= 3; ++theme)
        for (int width : widths)
        {
            e.getThemeSelector().setSelectedId (theme, juce::sendNotificationSync);
            e.setSize (width, juce::roundToInt (width * 944.0 / 1544.0));
            const auto where = "theme " + std::to_string (theme) + ", width " + std::to_string (width);
            const auto accent = e.getSkin().colourFor (SkinThemes::Name::accent, {});
            const auto background = e.getSkin().colourFor (SkinThemes::Name::background, {});
            ASSERT_NE (accent, background) << where;

            const auto inEditor = e.getLocalArea (&button, button.getLocalBounds());
            EXPECT_EQ (e.getComponentAt (inEditor.getCentre()), &button) << where;
            EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId), accent) << where;
            EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId), background) << where;

            // What the window shows at the button's left end, clear of its
            // centred text: the accent, not the selector's body or text.
            const auto end = e.getLocalArea (&button, juce::Rectangle<int> (5, 8, 8, 8));
            const auto image = e.createComponentSnapshot (end, true, 1.0f);
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    const int off = std::max ({ std::abs (p.getRed() - accent.getRed()), std::abs (p.getGreen() - accent.getGreen()),
                                                std::abs (p.getBlue() - accent.getBlue()) });
                    ASSERT_LE (off, 4) << where << " at " << x << "," << y << ": " << p.toString();
                }
        }
}

TEST_F (EditorFixture, DisplayRefreshRunsInItsFixedOrder)
{
    auto& e = open();
    std::vector<VorlinV2AudioProcessorEditor::RefreshStep> steps;
    e.onRefreshStep = [&steps] (auto step) { steps.push_back (step); };
    e.refreshDisplays();
    using S = VorlinV2AudioProcessorEditor::RefreshStep;
    const std::vector<S> expected { S::controls, S::banks, S::lfo, S::filters, S::scope, S::meter, S::matrix, S::envelopes, S::presetHeader };
    EXPECT_EQ (steps, expected);
}

TEST (FramePacer, BusyWhileThingsMoveIdleASecondAfter)
{
    // Each row: a refresh at t ms that saw movement or not, and the wait
    // it asks for.
    FramePacer pacer;
    const struct { double t; bool moved; int wait; } ticks[] = {
        { 0.0, false, FramePacer::idleMs },       // nothing ever moved
        { 100.0, true, FramePacer::busyMs },
        { 133.0, false, FramePacer::busyMs },
        { 1099.0, false, FramePacer::busyMs },     // still within the settle time
        { 1100.0, false, FramePacer::idleMs },
        { 5000.0, false, FramePacer::idleMs },
        { 5100.0, true, FramePacer::busyMs },
    };
    for (const auto& k : ticks)
        EXPECT_EQ (pacer.next (k.t, k.moved), k.wait) << k.t;

    pacer.wake (9000.0);
    EXPECT_EQ (pacer.next (9033.0, false), FramePacer::busyMs) << "a key or click wakes it";
    EXPECT_EQ (pacer.next (10001.0, false), FramePacer::idleMs);
    static_assert (FramePacer::busyMs >= 30 && FramePacer::busyMs <= 35, "about 30 refreshes a second while busy");
}

TEST_F (EditorFixture, RefreshSeesMovementOnlyWhenSomethingMoves)
{
    auto& e = open();
    e.refreshDisplays();   // the first poll shows every value
    EXPECT_FALSE (e.refreshDisplays()) << "silent, nothing changed";

    auto* gain = processor.apvts.getParameter ("masterVol");
    ASSERT_NE (gain, nullptr);
    gain->setValueNotifyingHost (gain->getValue() > 0.5f ? 0.2f : 0.8f);
    EXPECT_TRUE (e.refreshDisplays()) << "an automated value";
    EXPECT_FALSE (e.refreshDisplays());
}

TEST_F (EditorFixture, TooltipsExistOnlyWhileTheMouseMoves)
{
    auto& e = open();
    auto& tips = e.getTooltips();
    EXPECT_EQ (tips.getWindow(), nullptr) << "no mouse yet: nothing polls";

    tips.mouseActivity (1000.0);
    auto* window = tips.getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getParentComponent(), &e);

    // Resting: kept for 5 s after the last event, then closed.
    const struct { double activityMs, tickMs; bool open; } steps[] = {
        { -1.0, 5999.0, true }, { 5500.0, 10400.0, true }, { -1.0, 10501.0, false }, { -1.0, 20000.0, false }, { 21000.0, 21010.0, true },
    };
    for (const auto& s : steps)
    {
        if (s.activityMs >= 0.0)
            tips.mouseActivity (s.activityMs);
        tips.tick (s.tickMs);
        EXPECT_EQ (tips.getWindow() != nullptr, s.open) << "at " << s.tickMs;
    }
}

TEST_F (EditorFixture, RefreshCopiesScopeOldestFirstAndMeters)
{
    auto& e = open();
    auto& chain = const_cast<OutputChain&> (processor.getOutputChain());
    for (int i = 0; i < OutputChain::scopeSize; ++i)
        chain.scopeRing[(size_t) i].store ((float) i);
    chain.scopeWrite.store (100);
    chain.meterLeft.store (0.25f);
    chain.meterRight.store (1.5f);
    e.refreshDisplays();
    const auto& samples = e.getScope().getSamples();
    ASSERT_EQ (samples.size(), 512u);
    EXPECT_EQ (samples.front(), 100.0f);
    EXPECT_EQ (samples[411], 511.0f);
    EXPECT_EQ (samples[412], 0.0f);
    EXPECT_EQ (samples.back(), 99.0f);
    EXPECT_EQ (e.getMeter().getLevel (0), 0.25f);
    EXPECT_EQ (e.getMeter().getLevel (1), 1.5f);
}

TEST_F (EditorFixture, AutomationReachesControlsOnTheNextTickWithoutWritingBack)
{
    auto& e = open();
    auto* param = processor.apvts.getParameter ("masterVol");
    int notifications = 0;
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        int& n;
        explicit Counter (int& count) : n (count) {}
        void parameterValueChanged (int, float) override { ++n; }
        void parameterGestureChanged (int, bool) override {}
    } counter (notifications);
    param->addListener (&counter);

    // As a host does it: value and listeners, no gesture.
    param->setValue (0.25f);
    EXPECT_NE (e.getKnob (13).getValue(), param->convertFrom0to1 (0.25f)) << "nothing arrives before the tick";
    e.refreshDisplays();
    EXPECT_NEAR (e.getKnob (13).getValue(), param->convertFrom0to1 (0.25f), 1e-4);
    EXPECT_EQ (notifications, 0) << "showing a value writes nothing back";
    param->removeListener (&counter);

    // The limiter button and the route selector follow too.
    processor.apvts.getParameter ("limiterEnabled")->setValue (0.0f);
    processor.apvts.getParameter ("modRouteMode")->setValue (1.0f);
    e.refreshDisplays();
    EXPECT_FALSE (e.getLimiterButton().getToggleState());
}
