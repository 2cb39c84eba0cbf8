#include "fit/FitMeasures.h"

#include "fit/Onset.h"
#include "fit/SpectralPeaks.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

namespace Fit
{

double t30 (const std::vector<double>& samples, double sampleRate, int onset)
{
    const int n = (int) samples.size() - onset;
    if (n < 16)
        return 0.0;
    // Schroeder's backward integral, sampled every millisecond.
    std::vector<double> tail ((size_t) n + 1, 0.0);
    for (int i = n - 1; i >= 0; --i)
        tail[(size_t) i] = tail[(size_t) i + 1] + samples[(size_t) (onset + i)] * samples[(size_t) (onset + i)];
    if (! (tail[0] > 0.0))
        return 0.0;
    const int hop = std::max (1, (int) (sampleRate * 0.001));
    std::vector<double> t, db;
    for (int i = 0; i < n; i += hop)
    {
        const double level = 10.0 * std::log10 (tail[(size_t) i] / tail[0] + 1.0e-30);
        t.push_back (i / sampleRate);
        db.push_back (level);
    }
    // The last tenth of the curve falls to minus infinity wherever the file
    // ends; stop the fit before it.
    const size_t usable = std::max<size_t> (2, db.size() * 9 / 10);
    double lowest = -35.0;
    if (db[usable - 1] > lowest)
        lowest = std::max (-25.0, db[usable - 1]);
    Eigen::MatrixXd design;
    std::vector<size_t> rows;
    for (size_t i = 0; i < usable; ++i)
        if (db[i] <= -5.0 && db[i] >= lowest)
            rows.push_back (i);
    if (rows.size() < 2)
        return 0.0;
    design.resize ((int) rows.size(), 2);
    Eigen::VectorXd y ((int) rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
    {
        design ((int) r, 0) = 1.0;
        design ((int) r, 1) = t[rows[r]];
        y ((int) r) = db[rows[r]];
    }
    const Eigen::Vector2d line = design.colPivHouseholderQr().solve (y);
    return line (1) < 0.0 ? -60.0 / line (1) : 0.0;
}

std::vector<double> thirdOctaveLevels (const std::vector<double>& samples, double sampleRate, int onset)
{
    const int count = std::max (0, std::min ((int) samples.size() - onset, (int) std::lround (sampleRate)));
    std::vector<double> levels;
    if (count < 16)
        return levels;
    // Hann-windowed: a plain cut would spread the loud low partials over the
    // quiet high bands.
    const auto spectrum = hannSpectrum (samples.data() + onset, count, sampleRate, 1);

    double total = 0.0;
    for (int b = 0; b <= 25; ++b) // 50 Hz .. 16 kHz: 26 bands
    {
        const double centre = 1000.0 * std::pow (2.0, (b - 13) / 3.0);
        const double lo = centre * std::pow (2.0, -1.0 / 6.0), hi = centre * std::pow (2.0, 1.0 / 6.0);
        double sum = 0.0;
        for (size_t k = (size_t) std::ceil (lo / spectrum.binHz); k < spectrum.power.size() && k * spectrum.binHz < hi; ++k)
            sum += spectrum.power[k];
        levels.push_back (sum);
        total += sum;
    }
    double loudest = -1.0e9;
    for (auto& l : levels)
    {
        l = 10.0 * std::log10 (l / std::max (total, 1.0e-300) + 1.0e-30);
        loudest = std::max (loudest, l);
    }
    for (auto& l : levels)
        l = std::max (l, loudest - 60.0);
    return levels;
}

double bandDistance (const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1.0e9;
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt (sum / (double) a.size());
}

Measures measure (const std::vector<double>& recording, double recordingRate,
                  const std::vector<double>& render, double renderRate, double engineRate)
{
    Measures m;
    const int recOnset = findOnset (recording, recordingRate);
    const int renOnset = findOnset (render, renderRate);
    const double ceiling = ceilingFraction * engineRate;

    const auto halfSecond = [] (const std::vector<double>& x, int onset, double rate) {
        const int count = std::max (0, std::min ((int) x.size() - onset, (int) std::lround (0.5 * rate)));
        return hannSpectrum (x.data() + onset, count, rate, 8);
    };
    const auto recSpectrum = halfSecond (recording, recOnset, recordingRate);
    const auto renSpectrum = halfSecond (render, renOnset, renderRate);

    const auto recPeaks = strongestPeaks (recSpectrum, comparedPeaks, 20.0, ceiling, 6.0, 4.0 * recSpectrum.binHz);
    const auto renPeaks = strongestPeaks (renSpectrum, candidatePeaks, 20.0, 0.5 * renderRate, 6.0, 4.0 * renSpectrum.binHz);
    const auto allRec = strongestPeaks (recSpectrum, 1, 20.0, 0.5 * recordingRate, 6.0);
    const auto aboveRec = strongestPeaks (recSpectrum, 1, ceiling, 0.5 * recordingRate, 6.0);
    m.strongAboveCeiling = ! allRec.empty() && ! aboveRec.empty() && aboveRec[0].level > allRec[0].level - 20.0;

    std::vector<double> errors;
    for (const auto& p : recPeaks)
    {
        PeakMatch match { p.frequency, 0.0, 0.0 };
        double best = matchCents + 1.0;
        for (const auto& q : renPeaks)
        {
            const double c = 1200.0 * std::log2 (q.frequency / p.frequency);
            if (std::abs (c) < std::abs (best))
            {
                best = c;
                match.renderHz = q.frequency;
            }
        }
        if (std::abs (best) <= matchCents)
        {
            match.cents = best;
            errors.push_back (std::abs (best));
        }
        else
            match.renderHz = 0.0;
        m.peaks.push_back (match);
    }
    m.matched = (int) errors.size();
    if (! errors.empty())
    {
        std::sort (errors.begin(), errors.end());
        const size_t h = errors.size() / 2;
        m.medianCents = errors.size() % 2 == 1 ? errors[h] : 0.5 * (errors[h - 1] + errors[h]);
    }

    m.recordingT30 = t30 (recording, recordingRate, recOnset);
    m.renderT30 = t30 (render, renderRate, renOnset);
    m.decayRatio = m.recordingT30 > 0.0 ? m.renderT30 / m.recordingT30 : 0.0;

    m.bandDistanceDb = bandDistance (thirdOctaveLevels (recording, recordingRate, recOnset),
                                     thirdOctaveLevels (render, renderRate, renOnset));
    return m;
}

} // namespace Fit
