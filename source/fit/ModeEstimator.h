#pragma once

#include <atomic>
#include <functional>
#include <vector>

namespace Fit
{

// One damped partial: a * exp(-decayRate * t) * cos(2 pi frequency t + phase),
// t in seconds from the analysis start.
struct Mode
{
    double frequency = 0.0;
    double decayRate = 0.0; // 1/s; 0 for a partial that does not fall
    double amplitude = 0.0;
    double phase = 0.0;

    double t60() const noexcept { return decayRate > 0.0 ? 6.907755278982137 / decayRate : 1.0e9; }
};

struct ModeEstimate
{
    std::vector<Mode> modes; // strongest first (by amplitude)
    int analysisStart = 0;   // sample of t = 0
};

// Finds the strongest damped partials after `start` up to maxHz. Each
// spectral peak is shifted to 0 Hz, low-passed and decimated (Hann-weighted
// block sums narrower than the gap to its neighbours), which leaves a
// single complex exponential; its decay and frequency offset come from a
// weighted line through the log magnitude and the unwrapped phase. The
// amplitudes of all partials are then solved together by least squares,
// which undoes what neighbouring partials leak into one another.
ModeEstimate estimateModes (const std::vector<double>& samples, double sampleRate, int start, int maxModes,
                            double maxHz, const std::atomic<bool>* cancel = nullptr);

// The amplitudes and phases of partials whose frequencies and decays are
// known, fitted together by least squares to `rows` samples from start.
void fitAmplitudes (const std::vector<double>& samples, double sampleRate, int start, int rows, std::vector<Mode>& modes);

} // namespace Fit
