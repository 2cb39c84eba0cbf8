#pragma once

#include <vector>

namespace Fit
{

// How close a render of a fitted sound comes to the recording, both aligned
// at their onsets.
struct PeakMatch
{
    double recordingHz = 0.0;
    double renderHz = 0.0; // 0 when nothing lay within 50 cents
    double cents = 0.0;
};

struct Measures
{
    // The recording's 8 strongest peaks in the first 0.5 s below the
    // resonator ceiling, each matched to the nearest of the render's 16
    // strongest within 50 cents.
    std::vector<PeakMatch> peaks;
    int matched = 0;
    double medianCents = 0.0; // of the matched, absolute
    // Partials above the ceiling within 20 dB of the strongest peak: the
    // engine cannot follow them.
    bool strongAboveCeiling = false;

    double recordingT30 = 0.0; // s, extrapolated to 60 dB
    double renderT30 = 0.0;
    double decayRatio = 0.0;   // render / recording

    double bandDistanceDb = 0.0;
};

constexpr int comparedPeaks = 8;
constexpr int candidatePeaks = 16;
constexpr double matchCents = 50.0;
constexpr double ceilingFraction = 0.16; // of the engine's sample rate

// Decay time of the broadband energy: the backward-integrated energy curve
// from the onset, a straight line through its -5 dB to -35 dB stretch (or
// down to -25 dB when the recording ends first), extended to 60 dB.
double t30 (const std::vector<double>& samples, double sampleRate, int onset);

// Levels in third-octave bands from 50 Hz to 16 kHz of the first second
// after the onset, in dB, normalised to equal total power; bands are held
// at least 60 dB under the loudest one so that empty bands compare alike.
std::vector<double> thirdOctaveLevels (const std::vector<double>& samples, double sampleRate, int onset);

// RMS of the per-band difference of two such level sets.
double bandDistance (const std::vector<double>& a, const std::vector<double>& b);

// All three measures. The render may run at another sample rate than the
// recording; everything compares in Hz and seconds. engineRate sets the
// ceiling.
Measures measure (const std::vector<double>& recording, double recordingRate,
                  const std::vector<double>& render, double renderRate, double engineRate);

} // namespace Fit
