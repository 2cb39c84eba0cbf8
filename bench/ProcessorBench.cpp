#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

// One 256-sample block at 48 kHz with a given number of held notes.
static void processBlockWithVoices (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    const int held = (int) state.range (0);

    VorlinV2AudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int n = 0; n < held; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);

    juce::MidiBuffer empty;
    for (auto _ : state)
    {
        processor.processBlock (buffer, empty);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK (processBlockWithVoices)->Arg (0)->Arg (4)->Arg (24);
