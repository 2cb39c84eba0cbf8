#pragma once

#include <vector>

// An output filter's magnitude response as the voices would produce it: the
// engine's own two-pass state-variable filter (clamped states, no drive) run
// on a test sine per frequency, its output level measured after it
// settles. So the plot shows clipping and the cutoff limit the voices hit,
// not a textbook formula.
namespace FilterResponse
{
struct Settings
{
    float cutoff = 1000.0f;   // Hz
    float resonance = 1.0f;   // Q
    int type = 0;             // 0 LP, 1 BP, 2 HP, 3 notch, 4 peak (low - high)
    double sampleRate = 44100.0;

    bool operator== (const Settings& o) const noexcept
    {
        return cutoff == o.cutoff && resonance == o.resonance && type == o.type && sampleRate == o.sampleRate;
    }
    bool operator!= (const Settings& o) const noexcept { return ! operator== (o); }
};

// Rates of 1000 Hz and below are treated as 1000 Hz.
double effectiveRate (double sampleRate) noexcept;
// The plot's top frequency: min (0.45 fs, 18000) Hz, 450 Hz for slow rates.
double topFrequency (double sampleRate) noexcept;
// Column i of n: 20 Hz to the top frequency, evenly on a log axis.
double columnFrequency (int column, int numColumns, double topHz) noexcept;

// Each measurement lets the filter settle, then takes the RMS of whole
// cycles of the test sine: a window that cut a cycle short (the low
// columns) made the curve lumpy.
constexpr int settleSamples = 256;       // the least settling
constexpr int maxSettleSamples = 8192;
constexpr int measuredSamples = 512;     // the shortest window
int settleSamplesFor (float cutoff, float q, double sampleRate) noexcept;
int measuredSamplesFor (double hz, double sampleRate) noexcept;
constexpr double testAmplitude = 0.2;
constexpr double testRms = 0.14142136;   // the test sine's RMS

// Output RMS over input RMS at `hz` (linear).
double gainAt (const Settings&, double hz);

// Plot scale: -48 dB on the floor, +18 dB at the top; 0 to 1 of the height.
constexpr double floorDb = -48.0;
constexpr double rangeDb = 66.0;
float heightFraction (double gain) noexcept;

// heightFraction per column, max (numColumns, 2) columns.
std::vector<float> columnHeights (const Settings&, int numColumns);
} // namespace FilterResponse
