// Whole-engine cost of one 256-sample block at 48 kHz. Counters: ns per
// voice-sample and the real-time factor (seconds of audio per second of CPU).
//
// Full polyphony means 24 held notes with every one of the 12 resonators at
// 0 dB, all three banks at their default level, both output filters in the
// path (filter 2 as a high-pass), the delay mixed in and the limiter on.

#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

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

// The renderer's narrower builds, as on CPUs without AVX-512 (AVX2) or
// without AVX2 (baseline SSE2).
static void fullPolyphonyAvx2Instructions (benchmark::State& state)
{
    VorlinVoice::limitInstructions (VorlinVoice::InstructionSet::avx2);
    Engine engine (24);
    run (state, engine, 24);
    VorlinVoice::limitInstructions (VorlinVoice::InstructionSet::avx512);
}
BENCHMARK (fullPolyphonyAvx2Instructions)->Apply (fixedBlocks);

static void fullPolyphonyBaselineInstructions (benchmark::State& state)
{
    VorlinVoice::limitInstructions (VorlinVoice::InstructionSet::sse2);
    Engine engine (24);
    run (state, engine, 24);
    VorlinVoice::limitInstructions (VorlinVoice::InstructionSet::avx512);
}
BENCHMARK (fullPolyphonyBaselineInstructions)->Apply (fixedBlocks);

// 24 MPE voices, one or two to each member channel, every channel's bend and
// pressure moving every block (a player sliding all fingers at once), with
// pressure routed to both filter cutoffs: the cost of per-note expression.
static void mpeMovingBends (benchmark::State& state)
{
    Engine engine (0);
    engine.set ("mpeEnabled", 1.0f);
    for (int m = 1; m <= 2; ++m)
    {
        const auto slot = "mod" + std::to_string (m) + "_";
        engine.set ((slot + "enabled").c_str(), 1.0f);
        engine.set ((slot + "source").c_str(), (float) Mod::aftertouch);
        engine.set ((slot + "destination").c_str(), (float) Mod::filterCutoff (m - 1));
        engine.set ((slot + "amount").c_str(), 0.5f);
    }
    juce::MidiBuffer notes;
    for (int n = 0; n < 24; ++n)
        notes.addEvent (juce::MidiMessage::noteOn (2 + n % 15, 36 + 2 * n, (juce::uint8) 100), 0);
    engine.processor.processBlock (engine.buffer, notes);

    juce::MidiBuffer moves;
    moves.ensureSize (2048);
    int n = 0;
    for (auto _ : state)
    {
        // A slow +-2 semitone sweep at 48, a different phase per channel.
        moves.clear();
        for (int channel = 2; channel <= 16; ++channel)
        {
            const float phase = (float) ((n + 7 * channel) % 64) / 64.0f;
            const float shape = 1.0f - 4.0f * std::abs (phase - 0.5f);   // -1 to 1
            moves.addEvent (juce::MidiMessage::pitchWheel (channel, 8192 + (int) (shape * 2.0f / 48.0f * 8191.0f)), 0);
            moves.addEvent (juce::MidiMessage::channelPressureChange (channel, (int) (63.5f + 63.5f * shape)), 0);
        }
        ++n;
        engine.processor.processBlock (engine.buffer, moves);
    }
    report (state, 24);
}
BENCHMARK (mpeMovingBends)->Apply (fixedBlocks);

// prepareToPlay of a new engine: what a host waits for when it loads the
// instrument or changes the sample rate.
static void prepareNewEngine (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<VorlinV2AudioProcessor>();
        state.ResumeTiming();
        processor->prepareToPlay (rate, blockSize);
        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (prepareNewEngine)->Unit (benchmark::kMillisecond);
