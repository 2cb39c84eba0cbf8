#pragma once

// What the check measures on the takes of one preset. Levels in dB, times in
// seconds; NaN where a figure does not exist (a decay that never reaches
// -40 dB, a note without partials).

#include "check/Spectrum.h"
#include "check/Takes.h"

#include <limits>
#include <vector>

namespace check
{
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Resonators are held at or below this share of the sample rate; a partial
// that would lie higher piles up there.
constexpr double resonatorLimit = 0.16;

struct NoteFigures // one note as heard
{
    bool finite = true;
    double peakDb = -200.0;
    double loudness = -200.0; // K-weighted, loudest 400 ms, LUFS-like
    double dcDb = -200.0;     // largest channel mean while held, dBFS
    double balanceDb = 0.0;   // left over right energy
    double widthDb = -120.0;  // side over mid energy; -120 for mono
    double attack = notANumber;
    int clicks = 0;
    std::vector<double> levels; // 10 ms frames, dB
    BandLevels bands {};        // third octaves while held and just after, dB to the loudest band
};

struct DryFigures // one note without the echo
{
    Peak lowPartial;            // strongest partial below 1.45 times the note, at its mean frequency
    double pinnedDb = -200.0;   // partial standing at the resonator limit, dB to the loudest partial
};

struct PresetFigures
{
    std::array<NoteFigures, 3> notes;
    std::array<DryFigures, 3> dry;
    double chordPeak = 0.0; // linear
    bool chordFinite = true;

    // Held C4 without the echo.
    double noiseShare = notANumber;
    double movement = notANumber; // dB, spread of the band levels (43 ms frames) from 2 s to 8 s
    double decay40 = notANumber;  // from the note-on to 40 dB below the peak
    double sustainDb = notANumber; // 1.2 to 1.5 s, dB to the peak
    double centroid = notANumber;
    std::vector<Peak> partials; // strongest first, dB to the first
    std::vector<Peak> earlyPeaks; // every spectral peak of the first 0.3 s, dB to the loudest

    double balanceDb() const;
    double widthDb() const;
    bool finite() const;
};

PresetFigures measure (const Takes& takes);

// A preset that plays noise (each voice seeds its own) or keeps a vibrato
// running sounds a little different at every hearing: its loudest 400 ms
// of a noise-excited note varies by up to 2 dB. Its levels, spectra and
// level courses are then the mean over several hearings of the same notes
// (loudness as mean power, the rest as mean dB), which is what a listener
// takes away; peaks, DC and the rest stay those of the first hearing.
constexpr int hearingsOfUnsteadySounds = 6;
bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
void averageHearings (PresetFigures& fig, const std::vector<std::array<Take, 3>>& moreHearings);

// The pieces, for the gallery and for tests.
std::vector<double> levelCourse (const juce::AudioBuffer<float>& audio);
constexpr double frameSeconds = 0.01;
double loudness (const juce::AudioBuffer<float>& audio);
double dcDb (const Take& take);
Peak lowPartial (const Take& dry, double noteHz);
double pinnedPartialDb (const Take& dry);
double movement (const Take& dry);

// Cents from `expected` to `frequency`.
double centsBetween (double frequency, double expected);
} // namespace check
