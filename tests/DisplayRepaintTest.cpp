// What the live displays repaint: nothing while their picture stands
// still, a small strip when only a play head, marker or handle glow moves,
// and the costly picture (curves and glows) drawn again only when it
// changed. The editor stays cheap to leave open because of this.

#include "PanelFixture.h"

#include "editor/BankResponseComponent.h"
#include "editor/CachedLayer.h"
#include "editor/LfoEditor.h"
#include "editor/MultiStageEnvelopeEditor.h"
#include "editor/RepaintProbe.h"

namespace
{
juce::Image paintOnce (juce::Component& c) { return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f); }

std::array<BankResponseComponent::Resonator, 4> fourResonators()
{
    std::array<BankResponseComponent::Resonator, 4> data;
    for (int k = 0; k < 4; ++k)
    {
        data[(size_t) k].frequency = 220.0 * (k + 1);
        data[(size_t) k].resonance = 0.8;
        data[(size_t) k].sampleRate = 48000.0;
        data[(size_t) k].gain = 0.7f;
        data[(size_t) k].overtone = k + 1;
    }
    return data;
}
} // namespace

TEST (CachedLayer, RendersOnlyWhenInvalidOrResizedOrRescaled)
{
    CachedLayer layer;
    int renders = 0;
    const auto render = [&renders] (juce::Graphics& g)
    {
        ++renders;
        g.setColour (juce::Colours::red);
        g.fillRect (10, 10, 5, 5);
    };
    const auto drawInto = [&] (juce::Image& image, float scale, juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white.withAlpha (0.1f));   // must not fade the layer
        layer.draw (g, area, render);
    };

    juce::Image image (juce::Image::ARGB, 100, 100, true);
    drawInto (image, 1.0f, { 0, 0, 50, 50 });
    drawInto (image, 1.0f, { 0, 0, 50, 50 });
    EXPECT_EQ (renders, 1);
    EXPECT_EQ (image.getPixelAt (12, 12), juce::Colours::red);
    EXPECT_TRUE (image.getPixelAt (30, 30).isTransparent());

    layer.invalidate();
    drawInto (image, 1.0f, { 0, 0, 50, 50 });
    EXPECT_EQ (renders, 2);
    drawInto (image, 1.0f, { 0, 0, 60, 50 });
    EXPECT_EQ (renders, 3);

    // At twice the scale it is drawn again, sharp: the 5 px square is 10.
    juce::Image large (juce::Image::ARGB, 200, 200, true);
    drawInto (large, 2.0f, { 0, 0, 60, 50 });
    EXPECT_EQ (renders, 4);
    EXPECT_EQ (large.getPixelAt (21, 21), juce::Colours::red);
    EXPECT_EQ (large.getPixelAt (28, 28), juce::Colours::red);
    EXPECT_TRUE (large.getPixelAt (31, 31).isTransparent());
}

TEST (BankResponseRepaints, AGlowRepaintsItsHandleAndNotTheCurve)
{
    BankResponseComponent display;
    display.setSize (720, 150);
    display.setVisible (true);
    auto data = fourResonators();
    display.setData (data, 220.0);
    (void) paintOnce (display);
    ASSERT_EQ (display.layerRenders(), 1);

    auto probe = RepaintProbe::attach (display);
    display.setData (data, 220.0);
    EXPECT_EQ (probe->requests, 0) << "same data";

    data[2].activity = 0.6f;   // handle 3 lights up
    display.setData (data, 220.0);
    EXPECT_GE (probe->requests, 1);
    const auto glow = display.glowArea (2, 0.6f);
    EXPECT_EQ (probe->requested, glow);
    EXPECT_LE (glow.getWidth(), 2 * (5 + 6 + 1) + 2);   // radius 5.5 + 9 a, a pixel around
    (void) paintOnce (display);
    EXPECT_EQ (display.layerRenders(), 1) << "the curve was not drawn again";

    probe = RepaintProbe::attach (display);
    data[2].activity = 0.6015f;   // no visible change
    display.setData (data, 220.0);
    EXPECT_EQ (probe->requests, 0);
    data[2].activity = 0.005f;    // below the threshold: the glow goes
    display.setData (data, 220.0);
    EXPECT_EQ (probe->requested, glow);
    (void) paintOnce (display);
    probe = RepaintProbe::attach (display);
    data[2].activity = 0.004f;    // still nothing to show
    display.setData (data, 220.0);
    EXPECT_EQ (probe->requests, 0);

    // A new curve, overtone label, fundamental or selection redraws it all.
    const std::function<void()> changes[] = {
        [&] { data[0].gain = 0.3f; display.setData (data, 220.0); },
        [&] { data[1].overtone = 7; display.setData (data, 220.0); },
        [&] { display.setData (data, 230.0); },
        [&] { display.setSelectedResonator (3); },
    };
    int renders = display.layerRenders();
    for (const auto& change : changes)
    {
        probe = RepaintProbe::attach (display);
        change();
        EXPECT_EQ (probe->requested, display.getLocalBounds());
        (void) paintOnce (display);
        EXPECT_EQ (display.layerRenders(), ++renders);
    }
}

TEST (BankResponseRepaints, GlowsStillDrawBetweenTheLayers)
{
    BankResponseComponent display;
    display.setSize (720, 150);
    auto data = fourResonators();
    display.setData (data, 220.0);
    const float x = display.xForFrequency (data[1].frequency);
    // Left of the dot, inside the glow's reach.
    const auto dark = paintOnce (display).getPixelAt (juce::roundToInt (x) - 8, 14);
    data[1].activity = 1.0f;
    display.setData (data, 220.0);
    const auto lit = paintOnce (display).getPixelAt (juce::roundToInt (x) - 8, 14);
    EXPECT_GT (lit.getBrightness(), dark.getBrightness() + 0.05f);
    EXPECT_EQ (display.layerRenders(), 1);
}

//==============================================================================
class MovingDisplays : public PanelFixture
{
protected:
    DisplayState& display() { return const_cast<DisplayState&> (processor.getDisplayState()); }

    void sound (int voice, float envelopeSeconds, float envelopeLevel, float lfoPhase)
    {
        auto& v = display().voices[(size_t) voice];
        v.sounding = true;
        v.envelopes[0].running = true;
        v.envelopes[0].position = envelopeSeconds;
        v.envelopes[0].output = envelopeLevel;
        v.lfoPhase[0] = lfoPhase;
        display().lastStartedVoice = voice;
    }

    void silence()
    {
        for (auto& v : display().voices)
            v.sounding = false;
        display().lastStartedVoice = -1;
    }
};

TEST_F (MovingDisplays, EnvelopePlayHeadRepaintsItsStripOnly)
{
    MultiStageEnvelopeEditor envelopes (context);
    place (envelopes, 482, 186);
    (void) paintOnce (envelopes);
    ASSERT_EQ (envelopes.graphRenders(), 1);

    auto probe = RepaintProbe::attach (envelopes);
    envelopes.refresh();
    EXPECT_EQ (probe->requests, 0) << "no note, nothing moved";

    sound (5, 0.5f, 0.8f, 0.0f);
    envelopes.refresh();
    EXPECT_EQ (probe->requested, envelopes.playHeadArea (0.5f));
    EXPECT_LE (probe->requested.getWidth(), 8);
    (void) paintOnce (envelopes);

    probe = RepaintProbe::attach (envelopes);
    envelopes.refresh();
    EXPECT_EQ (probe->requests, 0) << "the head stands still";

    sound (5, 0.6f, 0.75f, 0.0f);
    envelopes.refresh();
    EXPECT_EQ (probe->requested, envelopes.playHeadArea (0.5f).getUnion (envelopes.playHeadArea (0.6f)));
    (void) paintOnce (envelopes);

    probe = RepaintProbe::attach (envelopes);
    silence();
    envelopes.refresh();
    EXPECT_EQ (probe->requested, envelopes.playHeadArea (0.6f)) << "the head goes";
    (void) paintOnce (envelopes);
    EXPECT_EQ (envelopes.graphRenders(), 1) << "the graph was kept throughout";

    // The envelope itself changes: all of it, drawn again.
    probe = RepaintProbe::attach (envelopes);
    hostSets ("env0_stage3Level", 0.3f);
    envelopes.refresh();
    EXPECT_EQ (probe->requested, envelopes.getLocalBounds());
    (void) paintOnce (envelopes);
    EXPECT_EQ (envelopes.graphRenders(), 2);
    envelopes.selectEnvelope (2);
    (void) paintOnce (envelopes);
    EXPECT_EQ (envelopes.graphRenders(), 3);
}

TEST_F (MovingDisplays, LfoMarkerRepaintsItsStripOnly)
{
    LfoEditor lfo (context);
    place (lfo, 480, 184);
    lfo.refresh();
    (void) paintOnce (lfo);
    ASSERT_EQ (lfo.pictureRenders(), 1);

    auto probe = RepaintProbe::attach (lfo);
    lfo.refresh();
    EXPECT_EQ (probe->requests, 0) << "no note, nothing moved";

    sound (3, 0.0f, 0.0f, 0.25f);
    lfo.refresh();
    EXPECT_GE (probe->requests, 1);
    EXPECT_LE (probe->requested.getWidth(), 9 + (int) (0.25f * lfo.getDisplayArea().getWidth()) + 2);
    EXPECT_LT (probe->requested.getWidth(), lfo.getWidth() / 2);
    (void) paintOnce (lfo);

    probe = RepaintProbe::attach (lfo);
    lfo.refresh();
    EXPECT_EQ (probe->requests, 0);
    sound (3, 0.0f, 0.0f, 0.26f);
    lfo.refresh();
    EXPECT_LE (probe->requested.getWidth(), 9 + 5 + 1);   // two strips a few pixels apart
    (void) paintOnce (lfo);
    EXPECT_EQ (lfo.pictureRenders(), 1);

    // A new shape redraws the wave.
    probe = RepaintProbe::attach (lfo);
    hostSets ("lfo1_shape", 0.5f);
    lfo.refresh();
    EXPECT_EQ (probe->requested, lfo.getLocalBounds());
    (void) paintOnce (lfo);
    EXPECT_EQ (lfo.pictureRenders(), 2);
}

TEST_F (MovingDisplays, LfoWaveChangeRedrawsAllOfItAfterAPopupPaintedAStrip)
{
    LfoEditor lfo (context);
    place (lfo, 480, 184);
    lfo.refresh();
    (void) paintOnce (lfo);

    // A waveform picked from the pop-up: the strip the pop-up covered
    // repaints before the editor's next tick.
    hostSets ("lfo1_waveform", 2.0f);
    (void) lfo.createComponentSnapshot ({ 150, 30, 80, 60 }, true, 1.0f);

    auto probe = RepaintProbe::attach (lfo);
    lfo.refresh();
    EXPECT_EQ (probe->requested, lfo.getLocalBounds()) << "the whole wave, not only the marker";

    // Playing: the marker's strips never carry a wave other than the rest.
    (void) paintOnce (lfo);
    probe = RepaintProbe::attach (lfo);
    hostSets ("lfo1_shape", -0.7f);
    sound (3, 0.0f, 0.0f, 0.4f);
    (void) lfo.createComponentSnapshot (lfo.markerArea (lfo.markerPoint (lfo.getDisplayArea(), 0.4f, -0.7f, 2)), true, 1.0f);
    lfo.refresh();
    EXPECT_EQ (probe->requested, lfo.getLocalBounds());
}
