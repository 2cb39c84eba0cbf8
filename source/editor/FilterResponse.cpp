#include "editor/FilterResponse.h"

#include "voice/dsp/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

namespace FilterResponse
{
double effectiveRate (double sampleRate) noexcept { return sampleRate > 1000.0 ? sampleRate : 1000.0; }

double topFrequency (double sampleRate) noexcept { return std::min (0.45 * effectiveRate (sampleRate), 18000.0); }

double columnFrequency (int column, int numColumns, double topHz) noexcept
{
    const double t = (double) column / (double) std::max (numColumns - 1, 1);
    return 20.0 * std::pow (topHz / 20.0, t);
}

namespace
{
struct Probe
{
    DSP::StateVariableFilter filter;
    int settle = settleSamples;
};

// The filter as the voices set it up, tuned for one plot, and how long its
// own ringing takes to die away when a test sine starts.
Probe prepared (const Settings& s)
{
    const double fs = effectiveRate (s.sampleRate);
    Probe probe;
    auto& filter = probe.filter;
    filter.oversample = true;
    filter.clampStates = true;
    filter.saturate = false;
    filter.mode = std::clamp (s.type, 0, 4);   // the voices read types above 4 as peak
    filter.prepare (fs);
    // Cutoffs past 0.45 fs are where modulation stops the voices too.
    const float cutoff = std::clamp (std::isfinite (s.cutoff) ? s.cutoff : 20.0f, 20.0f, (float) (0.45 * fs));
    const float q = std::max (s.resonance, 0.5f);
    filter.setCoefficients (cutoff, q);
    probe.settle = settleSamplesFor (cutoff, q, fs);
    return probe;
}

double measure (const Probe& probe, double hz)
{
    auto filter = probe.filter;
    filter.reset();
    const double step = 2.0 * 3.14159265358979323846 * hz / filter.sampleRate;
    const int window = measuredSamplesFor (hz, filter.sampleRate);
    double sum = 0.0;
    for (int j = 0; j < probe.settle + window; ++j)
    {
        const float y = filter.process ((float) (testAmplitude * std::sin (step * j)));
        if (j >= probe.settle)
            sum += (double) y * y;
    }
    return std::sqrt (sum / window) / testRms;
}
} // namespace

int settleSamplesFor (float cutoff, float q, double sampleRate) noexcept
{
    // A resonance decays by e in Q / (pi fc) seconds; six of those leave
    // under 0.3 % of the start-up ringing.
    const double tau = (double) q / (3.14159265358979323846 * (double) cutoff);
    const double samples = std::ceil (6.0 * tau * effectiveRate (sampleRate));
    return (int) std::clamp (samples, (double) settleSamples, (double) maxSettleSamples);
}

int measuredSamplesFor (double hz, double sampleRate) noexcept
{
    // Whole cycles, at least measuredSamples long: a part cycle's RMS
    // depends on where the window cuts the sine.
    const double period = effectiveRate (sampleRate) / hz;
    if (! (period > 0.0) || ! std::isfinite (period))
        return measuredSamples;
    const double cycles = std::ceil ((double) measuredSamples / period);
    return std::max (1, (int) std::lround (cycles * period));
}

double gainAt (const Settings& s, double hz) { return measure (prepared (s), hz); }

float heightFraction (double gain) noexcept
{
    if (! (gain > 0.0001))
        return 0.0f;
    const double db = 20.0 * std::log10 (gain);
    if (! (db > -100.0))
        return 0.0f;
    const double n = (db - floorDb) / rangeDb;
    return n < 0.0 ? 0.0f : (float) std::min (n, 1.0);
}

std::vector<float> columnHeights (const Settings& s, int numColumns)
{
    const int n = std::max (numColumns, 2);
    const auto filter = prepared (s);
    const double top = topFrequency (s.sampleRate);
    std::vector<float> heights ((size_t) n);
    for (int i = 0; i < n; ++i)
        heights[(size_t) i] = heightFraction (measure (filter, columnFrequency (i, n, top)));
    return heights;
}
} // namespace FilterResponse
