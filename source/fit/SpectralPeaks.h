#pragma once

#include <vector>

namespace Fit
{

struct SpectralPeak
{
    double frequency = 0.0; // Hz, interpolated between bins
    double level = 0.0;     // dB of the windowed magnitude
};

// Power spectrum of a Hann-windowed stretch, zero-padded to at least
// padFactor times its length (a power of two). Bin k is k * rate / size.
struct Spectrum
{
    std::vector<double> power;
    double binHz = 0.0;
};

Spectrum hannSpectrum (const double* samples, int count, double sampleRate, int padFactor = 4);

// The strongest local maxima between lowHz and highHz, strongest first,
// each interpolated on the log magnitude (a parabola through three bins).
// A peak must stand minProminenceDb above the lower of its two valleys, so
// that window side lobes and ripples do not count, and no two peaks lie
// closer than minSeparationHz.
std::vector<SpectralPeak> strongestPeaks (const Spectrum& spectrum, int maxCount, double lowHz, double highHz,
                                          double minProminenceDb = 6.0, double minSeparationHz = 0.0);

} // namespace Fit
