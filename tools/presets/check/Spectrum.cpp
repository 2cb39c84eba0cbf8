/*
 * Turns audio into power spectra and reads partials, third-octave bands and a noise share from
 * them. Both builders mix to mono, Hann-window, run the in-place radix-2 fft and scale the bins to
 * sum to the mean square. averagedSpectrum averages half-overlapping frames of the given size.
 * longSpectrum takes one zero-padded transform of the whole span for fine bin spacing. findPeaks
 * refines local maxima by a parabola in dB and feeds strongestPeak and strongestPartials, while
 * bandLevels and noiseShare read the bins directly.
 */
#include "check/Spectrum.h"

#include <algorithm>
#include <cmath>

namespace check
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Averages the first two channels and ignores any others. A non-finite sample becomes 0 so one bad
// value cannot spread through a whole transform.
double monoSample (const juce::AudioBuffer<float>& audio, int i)
{
    double s = audio.getSample (0, i);
    if (audio.getNumChannels() > 1)
        s = 0.5 * (s + audio.getSample (1, i));
    return std::isfinite (s) ? s : 0.0;
}

// E.g. 1000 gives 1024; 0 or 1 gives 1.
size_t nextPowerOfTwo (size_t n)
{
    size_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}
} // namespace

// Power is floored at 1e-20, so silence reads -200 dB, the same value the figures start from.
double toDb (double power) { return 10.0 * std::log10 (std::max (power, 1.0e-20)); }

// Forward, unnormalised, in place. The length must be a power of two, so frameSize in
// averagedSpectrum must be one too. The first loop keeps j as the bit-reverse of i and swaps each
// pair once (i < j).
void fft (std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        // Twiddles from the angle each time: repeated multiplication drifts
        // over the 2^17 steps of the longest stage.
        const double angle = -2.0 * pi / (double) len;
        for (size_t k = 0; k < len / 2; ++k)
        {
            const auto w = std::polar (1.0, angle * (double) k);
            for (size_t i = k; i < n; i += len)
            {
                const auto u = x[i], v = x[i + len / 2] * w;
                x[i] = u + v;
                x[i + len / 2] = u - v;
            }
        }
    }
}

Spectrum averagedSpectrum (const juce::AudioBuffer<float>& audio, int start, int end, int frameSize)
{
    Spectrum s;
    end = std::min (end, audio.getNumSamples());
    start = std::max (0, start);
    if (end - start < 16)
        return s;

    const auto size = (size_t) frameSize;
    s.binHz = sampleRate / (double) size;
    s.power.assign (size / 2, 0.0);

    std::vector<double> window (size);
    double windowPower = 0.0;
    for (size_t i = 0; i < size; ++i)
    {
        // Periodic Hann (divides by size), whose copies at half-frame hops add up to a constant.
        window[i] = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) size);
        windowPower += window[i] * window[i];
    }

    std::vector<std::complex<double>> x (size);
    int frames = 0;
    // Runs at least once, and the last frame is zero-padded past end. A span of 3000 samples with
    // frameSize 2048 gives frames at 0 and 1024, and stops because 1024 + 2048 >= 3000.
    for (int frameStart = start;; frameStart += frameSize / 2)
    {
        for (size_t i = 0; i < size; ++i)
        {
            const int at = frameStart + (int) i;
            x[i] = at < end ? window[i] * monoSample (audio, at) : 0.0;
        }
        fft (x);
        for (size_t k = 0; k < size / 2; ++k)
            s.power[k] += std::norm (x[k]);
        ++frames;
        if (frameStart + frameSize >= end)
            break;
    }
    // Scaled so that the bins sum to the mean square of the signal.
    const double scale = 2.0 / (windowPower * (double) size * frames);
    for (auto& p : s.power)
        p *= scale;
    return s;
}

Spectrum longSpectrum (const juce::AudioBuffer<float>& audio, int start, int end)
{
    Spectrum s;
    end = std::min (end, audio.getNumSamples());
    start = std::max (0, start);
    const int length = end - start;
    if (length < 256)
        return s;

    // Pads to at least four times the length, capped at 2^18. E.g. 48000 samples gives 192000,
    // rounded to 262144 = 2^18. A span longer than the cap is cut to its first 2^18 samples.
    const size_t size = std::min (nextPowerOfTwo ((size_t) length * 4), (size_t) 1 << 18);
    const int used = std::min (length, (int) size);
    std::vector<std::complex<double>> x (size);
    double windowPower = 0.0;
    for (int i = 0; i < used; ++i)
    {
        // Symmetric Hann over the samples used, zero at both ends of the span.
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) (used - 1));
        x[(size_t) i] = w * monoSample (audio, start + i);
        windowPower += w * w;
    }
    fft (x);
    s.binHz = sampleRate / (double) size;
    s.power.resize (size / 2);
    for (size_t k = 0; k < size / 2; ++k)
        s.power[k] = 2.0 * std::norm (x[k]) / (windowPower * (double) size);
    return s;
}

// The first and last two bins are skipped so every candidate has neighbours. A bin must beat its
// left neighbour and at least match its right one, so a flat top counts once. For a = -10, b = 0,
// c = -20, denom = -30 and offset = -1/6: the peak moves toward the louder side at 0 + 0.25 * 10 /
// 6, about 0.42 dB. A refined peak that slips out of the range is dropped.
std::vector<Peak> findPeaks (const Spectrum& s, double loHz, double hiHz)
{
    std::vector<Peak> peaks;
    if (s.empty())
        return peaks;
    const auto n = s.power.size();
    const auto lo = (size_t) std::max (2.0, std::floor (loHz / s.binHz));
    const auto hi = (size_t) std::min ((double) n - 2.0, std::ceil (hiHz / s.binHz));
    for (size_t k = lo; k <= hi; ++k)
    {
        if (! (s.power[k] > s.power[k - 1] && s.power[k] >= s.power[k + 1]))
            continue;
        const double a = toDb (s.power[k - 1]), b = toDb (s.power[k]), c = toDb (s.power[k + 1]);
        const double denom = a - 2.0 * b + c;
        const double offset = denom < 0.0 ? juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / denom) : 0.0;
        const double frequency = ((double) k + offset) * s.binHz;
        if (frequency >= loHz && frequency <= hiHz)
            peaks.push_back ({ frequency, b - 0.25 * (a - c) * offset });
    }
    return peaks;
}

// With no peak in range it returns a default Peak, which callers tell apart by its level.
Peak strongestPeak (const Spectrum& s, double loHz, double hiHz)
{
    Peak best;
    for (const auto& p : findPeaks (s, loHz, hiHz))
        if (p.db > best.db)
            best = p;
    return best;
}

// Loudest first. It stops at count peaks, or once a peak falls more than rangeDb under the
// loudest. A peak within 3 % of one already kept is skipped: with 440 Hz kept, 450 Hz is dropped
// and 460 Hz kept.
std::vector<Peak> strongestPartials (const Spectrum& s, int count, double rangeDb)
{
    auto peaks = findPeaks (s, 20.0, 20000.0);
    std::sort (peaks.begin(), peaks.end(), [] (const Peak& a, const Peak& b) { return a.db > b.db; });
    std::vector<Peak> kept;
    for (const auto& p : peaks)
    {
        if (! kept.empty() && p.db < kept.front().db - rangeDb)
            break;
        bool near = false;
        for (const auto& q : kept)
            near = near || std::abs (p.frequency / q.frequency - 1.0) < 0.03;
        if (! near)
            kept.push_back (p);
        if ((int) kept.size() >= count)
            break;
    }
    return kept;
}

// Band 16 is 1 kHz, with three bands to the octave: band 19 is 2 kHz and band 0 about 24.8 Hz.
double bandCentre (int band) { return 1000.0 * std::pow (2.0, (band - 16) / 3.0); }

BandLevels bandLevels (const Spectrum& s)
{
    BandLevels levels;
    levels.fill (-200.0);
    if (s.empty())
        return levels;
    for (int b = 0; b < numBands; ++b)
    {
        // Edges lie a sixth of an octave either side, so neighbouring bands meet. The half-open
        // test puts each bin in at most one band. Bin 0 (DC) is never counted, and an empty band
        // stays at -200 dB.
        const double lo = bandCentre (b) * std::pow (2.0, -1.0 / 6.0), hi = bandCentre (b) * std::pow (2.0, 1.0 / 6.0);
        double sum = 0.0;
        for (size_t k = 1; k < s.power.size(); ++k)
        {
            const double f = s.frequencyOf ((double) k);
            if (f >= lo && f < hi)
                sum += s.power[k];
        }
        levels[(size_t) b] = toDb (sum);
    }
    return levels;
}

// Every bin from 20 Hz (at least bin 2) is compared with the median of the bins around it, within
// max (6, 10 % of k), e.g. bins 900 to 1100 for bin 1000. A bin more than 10 times that median (10
// dB) counts as tonal, and the rest as noise. Returns noise power over total power, or 0 for
// spectra under 32 bins or with no power.
double noiseShare (const Spectrum& s)
{
    if (s.power.size() < 32)
        return 0.0;
    const auto n = s.power.size();
    const auto first = (size_t) std::max (2.0, std::ceil (20.0 / s.binHz));
    std::vector<double> around;
    double total = 0.0, noise = 0.0;
    for (size_t k = first; k < n; ++k)
    {
        const auto reach = (size_t) std::max (6.0, 0.1 * (double) k);
        const size_t lo = k > reach ? k - reach : 0, hi = std::min (n - 1, k + reach);
        around.assign (s.power.begin() + (long) lo, s.power.begin() + (long) hi + 1);
        std::nth_element (around.begin(), around.begin() + (long) around.size() / 2, around.end());
        const double median = around[around.size() / 2];
        total += s.power[k];
        if (! (s.power[k] > 10.0 * median))
            noise += s.power[k];
    }
    return total > 0.0 ? noise / total : 0.0;
}
} // namespace check
