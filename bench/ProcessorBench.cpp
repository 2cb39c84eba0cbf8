// Whole-engine cost of one 256-sample block at 48 kHz. Counters: ns per
// voice-sample and the real-time factor (seconds of audio per second of CPU).
//
// Full polyphony means 24 held notes with every one of the 12 resonators at
// 0 dB, all three banks at their default level, both output filters in the
// path (filter 2 as a high-pass), the delay mixed in and the limiter on.

#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int ringMode = 0, fmMode = 2;

struct Engine
{
    explicit Engine (int held, int routeMode = ringMode)
    {
        processor.prepareToPlay (rate, blockSize);
        set ("modRouteMode", (float) routeMode);
        set ("modRouteAmountA", 0.5f);
        set ("modRouteAmountB", 0.5f);
        set ("sharedFilter2_type", 2.0f);
        set ("delayMix", 0.25f);
        set ("limiterEnabled", 1.0f);
        for (int b = 1; b <= 3; ++b)
        {
            set (("b" + std::to_string (b) + "_vol").c_str(), 0.8f);
            for (int r = 1; r <= 4; ++r)
                set (("b" + std::to_string (b) + "_f" + std::to_string (r) + "_gain").c_str(), 0.0f);
        }
        juce::MidiBuffer midi;
        for (int n = 0; n < held; ++n)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 2 * n, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
    }

    // As a host does it: the engine reads the value the parameter's
    // listeners publish, which a bare setValue() would not reach.
    void set (const char* id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Out of line: tools/count-instructions.sh counts the instructions of
    // one block as the cost of this function.
    __attribute__ ((noinline)) void block() { processor.processBlock (buffer, empty); }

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

// VORLIN_BENCH_BLOCKS=n runs each benchmark for exactly n blocks, one note
// start, so that instruction counts (tools/count-instructions.sh) compare.
void fixedBlocks (benchmark::internal::Benchmark* b)
{
    if (const char* n = std::getenv ("VORLIN_BENCH_BLOCKS"))
        b->Iterations (std::max (1, std::atoi (n)));
}

void run (benchmark::State& state, Engine& engine, int voices)
{
    for (auto _ : state)
        engine.block();
    report (state, voices);
}
} // namespace

// Cost by number of held notes; it should step with each group of four.
static void heldNotes (benchmark::State& state)
{
    Engine engine ((int) state.range (0));
    run (state, engine, (int) state.range (0));
}
BENCHMARK (heldNotes)->Arg (0)->Arg (1)->Arg (4)->Arg (8)->Arg (16)->Arg (24)->Apply (fixedBlocks);

static void fullPolyphonyRing (benchmark::State& state)
{
    Engine engine (24, ringMode);
    run (state, engine, 24);
}
BENCHMARK (fullPolyphonyRing)->Apply (fixedBlocks);

static void fullPolyphonyFm (benchmark::State& state)
{
    Engine engine (24, fmMode);
    run (state, engine, 24);
}
BENCHMARK (fullPolyphonyFm)->Apply (fixedBlocks);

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
BENCHMARK (fullPolyphonyAutomated)->Apply (fixedBlocks);

// The same engine with each voice rendered on its own, filters lane by lane:
// what the four-voice vectors buy.
static void fullPolyphonyLaneByLane (benchmark::State& state)
{
    Engine engine (24);
    engine.processor.setLaneByLaneRendering (true);
    run (state, engine, 24);
}
BENCHMARK (fullPolyphonyLaneByLane)->Apply (fixedBlocks);

// The renderer's baseline SSE2 build, as on a CPU without AVX2.
static void fullPolyphonyBaselineInstructions (benchmark::State& state)
{
    VorlinVoice::allowWideInstructions (false);
    Engine engine (24);
    run (state, engine, 24);
    VorlinVoice::allowWideInstructions (true);
}
BENCHMARK (fullPolyphonyBaselineInstructions)->Apply (fixedBlocks);
