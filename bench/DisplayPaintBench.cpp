// What the live displays cost the message thread per frame: one refresh
// tick of the whole editor (controls polled, displays handed their data and
// their repaints asked for, but nothing painted), idle and with 24 voices
// sounding between ticks; one paint of
// the scope with a sounding trace (every frame while notes sound), its
// trace glow alone with either joint style, and a filter curve measured afresh (only when its
// settings change). Painted into images at the default skin's sizes, with
// no window, so the figures are the drawing alone.

#include "editor/BankResponseComponent.h"
#include "editor/FilterResponse.h"
#include "editor/Oscilloscope.h"
#include "editor/PluginEditor.h"
#include "editor/VorlinDisplayGlow.h"
#include "editor/VorlinLookAndFeel.h"
#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// A chord of partials and a little noise: what 24 voices look like.
std::vector<float> soundingTrace (int frame)
{
    std::vector<float> samples (512);
    juce::Random random (frame);
    for (size_t j = 0; j < samples.size(); ++j)
    {
        const float t = (float) (j + (size_t) frame * 256) / 48000.0f;
        float s = 0.0f;
        for (const float hz : { 130.8f, 164.8f, 196.0f, 523.3f, 1568.0f })
            s += 0.12f * std::sin (juce::MathConstants<float>::twoPi * hz * t);
        samples[j] = s + 0.03f * (random.nextFloat() - 0.5f);
    }
    return samples;
}

void scopeFrame (benchmark::State& state)
{
    VorlinLookAndFeel lookAndFeel;
    Oscilloscope scope;
    scope.setLookAndFeel (&lookAndFeel);
    scope.setSize (188, 58);
    juce::Image image (juce::Image::ARGB, 188, 58, true);
    std::vector<std::vector<float>> frames;
    for (int f = 0; f < 8; ++f)
        frames.push_back (soundingTrace (f));
    int f = 0;
    for (auto _ : state)
    {
        scope.setData (frames[(size_t) (f++ % 8)], 3.0f);
        juce::Graphics g (image);
        scope.paintEntireComponent (g, true);
    }
    scope.setLookAndFeel (nullptr);
}
BENCHMARK (scopeFrame)->Unit (benchmark::kMicrosecond);

void traceGlow (benchmark::State& state)
{
    VorlinLookAndFeel lookAndFeel;
    juce::Component owner;
    owner.setLookAndFeel (&lookAndFeel);
    const auto samples = soundingTrace (0);
    juce::Path trace;
    for (size_t j = 0; j < samples.size(); ++j)
    {
        const float x = 8.0f + (float) j / 511.0f * 172.0f, y = 29.0f - 30.0f * 0.45f * samples[j];
        j == 0 ? trace.startNewSubPath (x, y) : trace.lineTo (x, y);
    }
    const auto joint = state.range (0) != 0 ? juce::PathStrokeType::mitered : juce::PathStrokeType::curved;
    juce::Image image (juce::Image::ARGB, 188, 58, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        VorlinDisplayGlow::drawTraceGlow (g, trace, { 8.0f, 14.0f, 172.0f, 30.0f }, juce::Colour (0xff34d1ff), 1.2f, owner, 0.46f, joint);
    }
    owner.setLookAndFeel (nullptr);
}
// The scope's 512-point trace with curved (0) and mitered (1) joints.
BENCHMARK (traceGlow)->ArgName ("mitered")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// A bank's response display (720 x 150, the default skin's): arg 0 draws
// the whole picture after a change of its data (curve, glow, grid and
// labels rendered again), arg 1 a frame in which only a handle's glow
// moved (the cached picture copied under the glow's small area), which is
// what a sounding note costs it.
void bankResponse (benchmark::State& state)
{
    const bool glowOnly = state.range (0) != 0;
    VorlinLookAndFeel lookAndFeel;
    BankResponseComponent display;
    display.setLookAndFeel (&lookAndFeel);
    display.setSize (720, 150);
    std::array<BankResponseComponent::Resonator, 4> data;
    for (int k = 0; k < 4; ++k)
    {
        data[(size_t) k].frequency = 220.0 * (k + 1);
        data[(size_t) k].resonance = 0.8;
        data[(size_t) k].sampleRate = 48000.0;
        data[(size_t) k].gain = 0.7f;
        data[(size_t) k].overtone = k + 1;
    }
    display.setData (data, 220.0);
    juce::Image image (juce::Image::ARGB, 720, 150, true);
    {
        juce::Graphics g (image);
        display.paintEntireComponent (g, true);
    }
    int i = 0;
    for (auto _ : state)
    {
        ++i;
        if (glowOnly)
            data[0].activity = 0.3f + 0.3f * (float) (i % 2);
        else
            data[0].gain = 0.5f + 0.2f * (float) (i % 2);
        display.setData (data, 220.0);
        juce::Graphics g (image);
        if (glowOnly)
            g.reduceClipRegion (display.glowArea (0, 0.6f));
        display.paintEntireComponent (g, true);
    }
    display.setLookAndFeel (nullptr);
}
BENCHMARK (bankResponse)->ArgName ("glowOnly")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// One refresh tick; between ticks the engine renders a tick's worth of
// blocks (about 33 ms at 48 kHz) with `held` notes held.
void editorTick (benchmark::State& state)
{
    const int held = (int) state.range (0);
    VorlinV2AudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi, empty;
    for (int n = 0; n < held; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * n, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& e = dynamic_cast<VorlinV2AudioProcessorEditor&> (*editor);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int b = 0; b < 6; ++b)
            processor.processBlock (buffer, empty);
        state.ResumeTiming();
        e.refreshDisplays();
    }
}
BENCHMARK (editorTick)->ArgName ("voices")->Arg (0)->Arg (24)->Unit (benchmark::kMicrosecond);

// A filter plot 218 columns wide measured from scratch.
void filterCurve (benchmark::State& state)
{
    float cutoff = 1000.0f;
    for (auto _ : state)
    {
        cutoff = cutoff > 8000.0f ? 1000.0f : cutoff * 1.01f;
        benchmark::DoNotOptimize (FilterResponse::columnHeights ({ cutoff, 2.0f, 0, 48000.0 }, 218));
    }
}
BENCHMARK (filterCurve)->Unit (benchmark::kMicrosecond);
} // namespace
