#pragma once

// Spectral measuring tools of the preset check: FFT, averaged and single
// long-window spectra, peak picking, third-octave bands. Mono sums of
// stereo takes; double precision throughout.

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <complex>
#include <vector>

namespace check
{
constexpr double sampleRate = 48000.0;

double toDb (double power);

// In-place radix-2 FFT; the size must be a power of two.
void fft (std::vector<std::complex<double>>& x);

// Power per bin of the mono sum over [start, end).
struct Spectrum
{
    double binHz = 0.0;
    std::vector<double> power;

    double frequencyOf (double bin) const { return bin * binHz; }
    bool empty() const { return power.empty(); }
};

// Welch average of Hann frames of `frameSize` samples, half overlapping;
// a range shorter than one frame is zero padded.
Spectrum averagedSpectrum (const juce::AudioBuffer<float>& audio, int start, int end, int frameSize);

// One Hann window over the whole range, zero padded to at least four times
// its length (at most 2^18 points): fine resolution for pitch.
Spectrum longSpectrum (const juce::AudioBuffer<float>& audio, int start, int end);

struct Peak
{
    double frequency = 0.0;
    double db = -200.0; // level of the peak bin, interpolated
};

// Local maxima between loHz and hiHz, frequency and level interpolated on a
// parabola through the dB values of the three bins around each.
std::vector<Peak> findPeaks (const Spectrum& s, double loHz, double hiHz);

// Strongest peak between loHz and hiHz; db -200 when there is none.
Peak strongestPeak (const Spectrum& s, double loHz, double hiHz);

// Distinct partials, strongest first: side peaks within 3 % of a stronger
// one are dropped; at most `count`, none more than `rangeDb` below the first.
std::vector<Peak> strongestPartials (const Spectrum& s, int count, double rangeDb);

// Third-octave bands centred on 1 kHz · 2^(k/3), 25 Hz to 20 kHz.
constexpr int numBands = 30;
double bandCentre (int band);
using BandLevels = std::array<double, numBands>; // dB
BandLevels bandLevels (const Spectrum& s);

// Share of the power that is not tonal: a bin counts as tonal when it stands
// 10 dB above the median of its neighbourhood (a tenth of its frequency, at
// least six bins either side). 0 for a set of steady partials, 1 for noise.
double noiseShare (const Spectrum& s);
} // namespace check
