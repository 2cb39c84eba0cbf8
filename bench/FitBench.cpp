// Fitting a sound to a recording: a 3 s, 48 kHz recording of an inharmonic
// struck bar (sixteen decaying partials and a little noise), the whole fit
// with its calibration renders. Should stay well under 2 s.

#include "engine/PluginProcessor.h"
#include "fit/PresetFit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace
{
std::vector<double> struckBar (double rate, double seconds)
{
    const double partials[][3] = { // ratio to 220 Hz, T60 s, level
        { 1.0, 2.5, 1.0 },   { 2.76, 1.8, 0.5 }, { 5.40, 1.2, 0.35 }, { 8.93, 0.9, 0.2 },  { 13.34, 0.6, 0.12 },
        { 18.64, 0.4, 0.08 }, { 1.5, 2.0, 0.1 },  { 3.9, 1.5, 0.2 },   { 4.2, 1.4, 0.15 },  { 6.3, 1.0, 0.1 },
        { 7.1, 1.1, 0.08 },  { 10.2, 0.7, 0.05 }, { 11.4, 0.6, 0.06 }, { 15.8, 0.5, 0.04 }, { 21.0, 0.3, 0.03 },
        { 25.5, 0.25, 0.02 },
    };
    std::mt19937 rng (7);
    std::normal_distribution<double> noise (0.0, 1.0e-4);
    const int n = (int) (rate * seconds);
    std::vector<double> x ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = (i - 0.02 * rate) / rate;
        double v = noise (rng);
        if (t >= 0.0)
            for (const auto& p : partials)
                v += 0.2 * p[2] * std::exp (-6.9078 / p[1] * t) * std::sin (2.0 * M_PI * 220.0 * p[0] * t);
        x[(size_t) i] = v;
    }
    return x;
}
} // namespace

static void BM_FitThreeSecondRecording (benchmark::State& state)
{
    const auto recording = Fit::checkedRecording (struckBar (48000.0, 3.0), 48000.0);
    const auto scratch = std::make_unique<VorlinV2AudioProcessor>();
    Fit::FitOptions options;
    options.note = 57;
    for (auto _ : state)
    {
        const auto fit = Fit::fitRecording (recording, options, *scratch);
        benchmark::DoNotOptimize (fit.modes.size());
        if (! fit.ok)
            state.SkipWithError ("fit failed");
    }
}
BENCHMARK (BM_FitThreeSecondRecording)->Unit (benchmark::kMillisecond)->Iterations (3);
