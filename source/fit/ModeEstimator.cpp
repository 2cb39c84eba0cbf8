#include "fit/ModeEstimator.h"

#include "fit/SpectralPeaks.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <complex>

namespace Fit
{
namespace
{
struct Track
{
    double frequency;
    double decayRate;
    bool usable;
};

// Decay and frequency of the partial near `frequency`, from Hann-weighted
// block sums of the signal shifted down by that frequency.
Track followPartial (const double* x, int count, double sampleRate, double frequency, int window)
{
    const int hop = std::max (1, window / 2);
    std::vector<double> w ((size_t) window);
    for (int m = 0; m < window; ++m)
        w[(size_t) m] = 0.5 - 0.5 * std::cos (2.0 * M_PI * (m + 0.5) / window);

    const double step = -2.0 * M_PI * frequency / sampleRate;
    std::vector<std::complex<double>> blocks;
    std::vector<double> times;
    const std::complex<double> rotate (std::cos (step), std::sin (step));
    for (int start = 0; start + window <= count; start += hop)
    {
        // The oscillator restarts at each block from the exact phase, so
        // that rounding does not drift over seconds.
        std::complex<double> osc (std::cos (step * start), std::sin (step * start));
        std::complex<double> sum = 0.0;
        for (int m = 0; m < window; ++m)
        {
            sum += w[(size_t) m] * x[start + m] * osc;
            osc *= rotate;
        }
        blocks.push_back (sum);
        times.push_back ((start + 0.5 * window) / sampleRate);
    }
    if (blocks.size() < 3)
        return { frequency, 0.0, false };

    // Use the blocks until the partial has fallen 45 dB below its loudest or
    // sinks into what follows it (the tail's floor).
    double loudest = 0.0;
    for (const auto& b : blocks)
        loudest = std::max (loudest, std::abs (b));
    size_t peakAt = 0;
    while (std::abs (blocks[peakAt]) < loudest * 0.5)
        ++peakAt;
    size_t end = peakAt;
    while (end < blocks.size() && std::abs (blocks[end]) > loudest * 0.0056)
        ++end;
    if (end - peakAt < 3)
        return { frequency, 0.0, false };

    // Weighted lines through log magnitude and unwrapped phase; the weight is
    // the block's power, as the quiet end carries more of the others' leakage.
    const int rows = (int) (end - peakAt);
    Eigen::MatrixXd design (rows, 2);
    Eigen::VectorXd logMag (rows), phase (rows);
    double previous = std::arg (blocks[peakAt]), unwrapped = previous;
    for (int r = 0; r < rows; ++r)
    {
        const auto& b = blocks[peakAt + (size_t) r];
        const double weight = std::abs (b) / loudest;
        const double a = std::arg (b);
        double delta = a - previous;
        delta -= 2.0 * M_PI * std::round (delta / (2.0 * M_PI));
        unwrapped += r == 0 ? 0.0 : delta;
        previous = a;
        design (r, 0) = weight;
        design (r, 1) = weight * times[peakAt + (size_t) r];
        logMag (r) = weight * std::log (std::abs (b));
        phase (r) = weight * unwrapped;
    }
    const auto qr = design.colPivHouseholderQr();
    const Eigen::Vector2d magLine = qr.solve (logMag);
    const Eigen::Vector2d phaseLine = qr.solve (phase);
    return { frequency + phaseLine (1) / (2.0 * M_PI), std::max (0.0, -magLine (1)), true };
}
} // namespace

void fitAmplitudes (const std::vector<double>& samples, double sampleRate, int start, int rows, std::vector<Mode>& modes)
{
    rows = std::min (rows, (int) samples.size() - start);
    if (modes.empty() || rows < 2 * (int) modes.size())
        return;
    const int cols = 2 * (int) modes.size();
    Eigen::MatrixXd basis (rows, cols);
    for (size_t k = 0; k < modes.size(); ++k)
    {
        const double w = 2.0 * M_PI * modes[k].frequency / sampleRate;
        const double r = std::exp (-modes[k].decayRate / sampleRate);
        // Rotated step by step (exact phase every 1024 samples).
        const std::complex<double> step (r * std::cos (w), r * std::sin (w));
        std::complex<double> z = 1.0;
        for (int n = 0; n < rows; ++n)
        {
            if ((n & 1023) == 0)
                z = std::polar (std::pow (r, n), w * n);
            basis (n, (int) (2 * k)) = z.real();
            basis (n, (int) (2 * k + 1)) = z.imag();
            z *= step;
        }
    }
    const Eigen::Map<const Eigen::VectorXd> target (samples.data() + start, rows);
    const Eigen::VectorXd coef = basis.colPivHouseholderQr().solve (target);
    for (size_t k = 0; k < modes.size(); ++k)
    {
        const double c = coef ((int) (2 * k)), s = coef ((int) (2 * k + 1));
        modes[k].amplitude = std::hypot (c, s);
        modes[k].phase = std::atan2 (-s, c);
    }
}

ModeEstimate estimateModes (const std::vector<double>& samples, double sampleRate, int start, int maxModes,
                            double maxHz, const std::atomic<bool>* cancel)
{
    ModeEstimate result;
    // Skip the first 5 ms: the strike itself is not a sum of partials.
    start = std::min ((int) samples.size() - 1, start + (int) std::lround (0.005 * sampleRate));
    result.analysisStart = start;
    const double* x = samples.data() + start;
    const int available = (int) samples.size() - start;
    const int spectrumLength = std::min (available, (int) std::lround (1.5 * sampleRate));
    if (spectrumLength < (int) (0.02 * sampleRate))
        return result;

    const auto spectrum = hannSpectrum (x, spectrumLength, sampleRate, 4);
    const double resolution = sampleRate / spectrumLength;
    auto peaks = strongestPeaks (spectrum, maxModes * 2, 20.0, std::min (maxHz, 0.45 * sampleRate), 6.0, 1.5 * resolution);
    if (peaks.empty())
        return result;
    // Quieter than 60 dB below the loudest: noise, not a partial worth a resonator.
    const double floorDb = peaks.front().level - 60.0;
    peaks.erase (std::remove_if (peaks.begin(), peaks.end(), [&] (const auto& p) { return p.level < floorDb; }), peaks.end());

    const int trackLength = std::min (available, (int) std::lround (4.0 * sampleRate));
    std::vector<Mode> modes;
    for (const auto& peak : peaks)
    {
        if (cancel != nullptr && cancel->load())
            return result;
        double gap = 1.0e9;
        for (const auto& other : peaks)
            if (&other != &peak)
                gap = std::min (gap, std::abs (other.frequency - peak.frequency));
        // Wide enough that the neighbour falls outside the Hann main lobe
        // (2 bins), short enough to give the line some blocks.
        int window = (int) std::ceil (3.0 * sampleRate / std::max (gap, 1.0));
        window = std::clamp (window, (int) (0.004 * sampleRate), std::max ((int) (0.004 * sampleRate), trackLength / 6));
        auto track = followPartial (x, trackLength, sampleRate, peak.frequency, window);
        if (track.usable)
            track = followPartial (x, trackLength, sampleRate, track.frequency, window);
        if (! track.usable || ! (track.frequency > 0.0))
            continue;
        modes.push_back ({ track.frequency, track.decayRate, 0.0, 0.0 });
    }
    if (modes.empty())
        return result;

    // Amplitudes and phases of all partials at once, from the first stretch.
    fitAmplitudes (samples, sampleRate, start, std::min (available, (int) std::lround (0.3 * sampleRate)), modes);
    std::sort (modes.begin(), modes.end(), [] (const auto& a, const auto& b) { return a.amplitude > b.amplitude; });
    if ((int) modes.size() > maxModes)
        modes.resize ((size_t) maxModes);
    result.modes = std::move (modes);
    return result;
}

} // namespace Fit
