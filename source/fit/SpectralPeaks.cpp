#include "fit/SpectralPeaks.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>

namespace Fit
{

Spectrum hannSpectrum (const double* samples, int count, double sampleRate, int padFactor)
{
    int size = 1;
    while (size < count * std::max (1, padFactor))
        size *= 2;
    std::vector<double> input ((size_t) size, 0.0);
    for (int i = 0; i < count; ++i)
        input[(size_t) i] = samples[i] * (0.5 - 0.5 * std::cos (2.0 * M_PI * (i + 0.5) / count));

    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> out;
    fft.fwd (out, input);

    Spectrum s;
    s.binHz = sampleRate / size;
    s.power.resize ((size_t) size / 2 + 1);
    for (size_t k = 0; k < s.power.size(); ++k)
        s.power[k] = std::norm (out[k]);
    return s;
}

std::vector<SpectralPeak> strongestPeaks (const Spectrum& spectrum, int maxCount, double lowHz, double highHz,
                                          double minProminenceDb, double minSeparationHz)
{
    const auto& p = spectrum.power;
    const int n = (int) p.size();
    std::vector<double> db ((size_t) n);
    for (int k = 0; k < n; ++k)
        db[(size_t) k] = 10.0 * std::log10 (p[(size_t) k] + 1.0e-300);

    const int lo = std::max (1, (int) std::ceil (lowHz / spectrum.binHz));
    const int hi = std::min (n - 2, (int) std::floor (highHz / spectrum.binHz));

    std::vector<SpectralPeak> found;
    for (int k = lo; k <= hi; ++k)
    {
        if (! (db[(size_t) k] > db[(size_t) k - 1] && db[(size_t) k] >= db[(size_t) k + 1]))
            continue;
        // Valleys on both sides: walk down until the curve rises again.
        int l = k;
        while (l > 0 && db[(size_t) l - 1] <= db[(size_t) l])
            --l;
        int r = k;
        while (r < n - 1 && db[(size_t) r + 1] <= db[(size_t) r])
            ++r;
        const double prominence = db[(size_t) k] - std::max (db[(size_t) l], db[(size_t) r]);
        if (prominence < minProminenceDb)
            continue;

        const double a = db[(size_t) k - 1], b = db[(size_t) k], c = db[(size_t) k + 1];
        const double denom = a - 2.0 * b + c;
        const double offset = denom < 0.0 ? 0.5 * (a - c) / denom : 0.0;
        found.push_back ({ (k + offset) * spectrum.binHz, b - 0.25 * (a - c) * offset });
    }

    std::sort (found.begin(), found.end(), [] (const auto& x, const auto& y) { return x.level > y.level; });
    std::vector<SpectralPeak> kept;
    for (const auto& peak : found)
    {
        if ((int) kept.size() >= maxCount)
            break;
        const bool crowded = std::any_of (kept.begin(), kept.end(), [&] (const auto& k) {
            return std::abs (k.frequency - peak.frequency) < minSeparationHz;
        });
        if (! crowded)
            kept.push_back (peak);
    }
    return kept;
}

} // namespace Fit
