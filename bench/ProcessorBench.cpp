// Whole-engine cost of one 256-sample block at 48 kHz. Counters: ns per
// voice-sample and the real-time factor (seconds of audio per second of CPU).

#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct Engine
{
    explicit Engine (int held, int routeMode = 0)
    {
        processor.prepareToPlay (rate, blockSize);
        set ("modRouteMode", (float) routeMode);
        set ("modRouteAmountA", 0.5f);
        set ("modRouteAmountB", 0.5f);
        set ("sharedFilter2_type", 2.0f);
        juce::MidiBuffer midi;
        for (int n = 0; n < held; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * n, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
    }

    void set (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValue (p->convertTo0to1 (value));
    }

    void block() { processor.processBlock (buffer, empty); }

    VorlinV2AudioProcessor processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer empty;
};

void report (benchmark::State& state, int voices)
{
    const double samples = (double) state.iterations() * blockSize;
    state.counters["realtime_x"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
    if (voices > 0)
        state.counters["ns_per_voice_sample"] = benchmark::Counter (samples * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                                   benchmark::Counter::kIs1000);
}
} // namespace

// Cost by number of held notes; it should step with each group of four.
static void heldNotes (benchmark::State& state)
{
    Engine engine ((int) state.range (0));
    for (auto _ : state)
        engine.block();
    report (state, (int) state.range (0));
}
BENCHMARK (heldNotes)->Arg (0)->Arg (1)->Arg (4)->Arg (8)->Arg (16)->Arg (24);

// Full polyphony with a ring route and with an FM route.
static void fullPolyphonyRouteMode (benchmark::State& state)
{
    Engine engine (24, (int) state.range (0));
    for (auto _ : state)
        engine.block();
    report (state, 24);
}
BENCHMARK (fullPolyphonyRouteMode)->Arg (0)->Arg (2);

// Full polyphony while the host automates an envelope curve and a resonator
// level every block.
static void fullPolyphonyAutomated (benchmark::State& state)
{
    Engine engine (24);
    int n = 0;
    for (auto _ : state)
    {
        engine.set ("env1_stage3Curve", (float) (n % 11) / 10.0f - 0.5f);
        engine.set ("b2_f3_gain", -(float) (n % 24));
        ++n;
        engine.block();
    }
    report (state, 24);
}
BENCHMARK (fullPolyphonyAutomated);
