#include "check/Measures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace check
{
namespace
{
constexpr double pi = 3.14159265358979323846;
const int frameSize = (int) std::lround (frameSeconds * sampleRate);

// Biquad in direct form I, double precision.
struct Biquad
{
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double process (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

double sampleOr0 (const juce::AudioBuffer<float>& audio, int ch, int i)
{
    const float v = audio.getSample (ch, i);
    return std::isfinite (v) ? v : 0.0;
}

double secondsToSample (double s) { return s * sampleRate; }

double maxOf (const std::vector<double>& v) { return v.empty() ? -200.0 : *std::max_element (v.begin(), v.end()); }

// Sounding part of a take for spectra: from `startSeconds` (later when the
// sound is still settling, earlier when it is gone by then) until the
// release, `limitSeconds` or the fall to 35 dB under the peak, at least 0.15 s.
std::pair<int, int> steadyRange (const Take& take, double limitSeconds)
{
    const auto levels = levelCourse (take.audio);
    if (levels.empty())
        return { 0, 0 };
    const double top = maxOf (levels);
    const int peakFrame = (int) (std::max_element (levels.begin(), levels.end()) - levels.begin());
    const auto levelAt = [&] (double s) { return levels[(size_t) std::min ((int) (s / frameSeconds), (int) levels.size() - 1)]; };

    const double startSeconds = levelAt (0.45) < top - 30.0 ? 0.03 : 0.25;
    int end = std::min ({ take.releaseSample, (int) secondsToSample (limitSeconds), take.audio.getNumSamples() });
    for (int f = peakFrame; f < (int) levels.size() && f * frameSize < end; ++f)
        if (levels[(size_t) f] < top - 35.0)
        {
            end = f * frameSize;
            break;
        }
    const int start = (int) secondsToSample (startSeconds);
    end = std::min (std::max (end, start + (int) secondsToSample (0.15)), take.audio.getNumSamples());
    return { start, end };
}

// Counts clicks: 2.5 ms frames whose energy above about 5 kHz jumps 15 dB
// over the median of the surrounding 100 ms and comes within 45 dB of the
// take's loudest full-band frame, later than 10 ms after the note-on.
int countClicks (const juce::AudioBuffer<float>& audio)
{
    const int n = audio.getNumSamples();
    const int frame = 120;
    const int numFrames = n / frame;
    if (numFrames < 8)
        return 0;

    // Second-order high-pass (RBJ, 5 kHz, Q 0.707) on the mono sum.
    const double w = 2.0 * pi * 5000.0 / sampleRate;
    const double alpha = std::sin (w) / (2.0 * 0.7071), cw = std::cos (w), a0 = 1.0 + alpha;
    Biquad hp { (1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0 };
    std::vector<double> high ((size_t) numFrames);
    double loudest = -200.0;
    for (int f = 0; f < numFrames; ++f)
    {
        double sumHigh = 0.0, sumAll = 0.0;
        for (int i = f * frame; i < (f + 1) * frame; ++i)
        {
            const double s = 0.5 * (sampleOr0 (audio, 0, i) + sampleOr0 (audio, 1, i));
            const double y = hp.process (s);
            sumHigh += y * y;
            sumAll += s * s;
        }
        high[(size_t) f] = toDb (sumHigh / frame);
        loudest = std::max (loudest, toDb (sumAll / frame));
    }

    int clicks = 0;
    bool inClick = false;
    const int firstFrame = (int) (0.01 * sampleRate) / frame, half = 20;
    std::vector<double> around;
    for (int f = firstFrame; f < numFrames; ++f)
    {
        around.clear();
        for (int g = std::max (0, f - half); g < std::min (numFrames, f + half + 1); ++g)
            if (g != f)
                around.push_back (high[(size_t) g]);
        std::nth_element (around.begin(), around.begin() + (long) around.size() / 2, around.end());
        const double local = around[around.size() / 2];
        const bool jump = high[(size_t) f] > local + 15.0 && high[(size_t) f] > loudest - 45.0;
        if (jump && ! inClick)
            ++clicks;
        inClick = jump;
    }
    return clicks;
}

NoteFigures measureNote (const Take& take)
{
    NoteFigures fig;
    const auto& audio = take.audio;
    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* d = audio.getReadPointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            if (! std::isfinite (d[i]))
                fig.finite = false;
            else
                peak = std::max (peak, std::abs (d[i]));
        }
    }
    fig.peakDb = 20.0 * std::log10 (std::max (peak, 1.0e-10f));
    fig.loudness = loudness (audio);
    fig.dcDb = dcDb (take);

    double left = 0.0, right = 0.0, mid = 0.0, side = 0.0;
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const double l = sampleOr0 (audio, 0, i), r = sampleOr0 (audio, 1, i);
        left += l * l;
        right += r * r;
        mid += 0.25 * (l + r) * (l + r);
        side += 0.25 * (l - r) * (l - r);
    }
    fig.balanceDb = toDb (left) - toDb (right);
    fig.widthDb = side > 0.0 ? std::max (-120.0, toDb (side) - toDb (mid)) : -120.0;

    fig.levels = levelCourse (audio);
    const double top = maxOf (fig.levels);
    for (size_t f = 0; f < fig.levels.size(); ++f)
        if (fig.levels[f] >= top - 3.0)
        {
            fig.attack = (double) f * frameSeconds;
            break;
        }
    fig.clicks = countClicks (audio);

    const int end = take.releaseSample + (int) secondsToSample (0.5);
    fig.bands = bandLevels (averagedSpectrum (audio, 0, end, 16384));
    const double loudestBand = *std::max_element (fig.bands.begin(), fig.bands.end());
    for (auto& b : fig.bands)
        b -= loudestBand;
    return fig;
}
} // namespace

double centsBetween (double frequency, double expected) { return 1200.0 * std::log2 (frequency / expected); }

std::vector<double> levelCourse (const juce::AudioBuffer<float>& audio)
{
    std::vector<double> levels;
    const int n = audio.getNumSamples();
    for (int start = 0; start + frameSize <= n; start += frameSize)
    {
        double sum = 0.0;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = start; i < start + frameSize; ++i)
                sum += sampleOr0 (audio, ch, i) * sampleOr0 (audio, ch, i);
        levels.push_back (toDb (sum / (audio.getNumChannels() * frameSize)));
    }
    return levels;
}

double loudness (const juce::AudioBuffer<float>& audio)
{
    // K-weighting (the two filters of ITU-R BS.1770 at 48 kHz), then the
    // loudest 400 ms window in steps of 100 ms.
    const int n = audio.getNumSamples();
    std::vector<double> weighted ((size_t) n, 0.0);
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        Biquad shelf { 1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585 };
        Biquad highPass { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };
        for (int i = 0; i < n; ++i)
        {
            const double y = highPass.process (shelf.process (sampleOr0 (audio, ch, i)));
            weighted[(size_t) i] += y * y;
        }
    }
    const int window = (int) (0.4 * sampleRate), hop = (int) (0.1 * sampleRate);
    std::vector<double> prefix ((size_t) n + 1, 0.0);
    for (int i = 0; i < n; ++i)
        prefix[(size_t) i + 1] = prefix[(size_t) i] + weighted[(size_t) i];
    double best = -200.0;
    for (int start = 0; start + window <= n; start += hop)
        best = std::max (best, -0.691 + toDb ((prefix[(size_t) (start + window)] - prefix[(size_t) start]) / window));
    return best;
}

double dcDb (const Take& take)
{
    // Hann-weighted mean while the key is held: the window's leakage keeps
    // even a 30 Hz partial 90 dB under itself.
    const int n = std::min (take.releaseSample, take.audio.getNumSamples());
    double worst = 0.0;
    for (int ch = 0; ch < take.audio.getNumChannels(); ++ch)
    {
        double sum = 0.0, weights = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / (n - 1));
            sum += w * sampleOr0 (take.audio, ch, i);
            weights += w;
        }
        if (weights > 0.0)
            worst = std::max (worst, std::abs (sum / weights));
    }
    return 20.0 * std::log10 (std::max (worst, 1.0e-10));
}

Peak lowPartial (const Take& dry, double noteHz)
{
    const auto [start, end] = steadyRange (dry, holdSeconds);
    const auto spectrum = longSpectrum (dry.audio, start, end);
    auto peak = strongestPeak (spectrum, 20.0, 1.45 * noteHz);
    if (peak.db <= -200.0)
        return peak;

    // The partial's pitch is the power-weighted mean frequency within 70
    // cents of its strongest line: vibrato splits a partial into sidebands,
    // the strongest of which may lie 10 cents or more off, and a bank
    // detuned a few cents makes a second line beside it.
    const double reach = std::pow (2.0, 70.0 / 1200.0);
    const auto lo = (size_t) std::ceil (peak.frequency / reach / spectrum.binHz);
    const auto hi = std::min (spectrum.power.size() - 1, (size_t) std::floor (peak.frequency * reach / spectrum.binHz));
    // Bins more than 20 dB under the line are breath or noise, not the partial.
    const double floor = std::pow (10.0, (peak.db - 20.0) / 10.0);
    double weighted = 0.0, total = 0.0;
    for (size_t k = lo; k <= hi; ++k)
        if (spectrum.power[k] >= floor)
        {
            weighted += spectrum.frequencyOf ((double) k) * spectrum.power[k];
            total += spectrum.power[k];
        }
    if (total > 0.0)
        peak.frequency = weighted / total;
    return peak;
}

double pinnedPartialDb (const Take& dry)
{
    // Averaged frames: a single long periodogram of noise has chance lines
    // standing 10 dB over their neighbours; a pinned partial stands in all.
    const auto [start, end] = steadyRange (dry, holdSeconds);
    const auto spectrum = averagedSpectrum (dry.audio, std::min (start, (int) secondsToSample (0.03)), end, 4096);
    const double limit = resonatorLimit * sampleRate;
    const auto loudest = strongestPeak (spectrum, 20.0, 20000.0);
    const auto pinned = strongestPeak (spectrum, limit - 20.0, limit + 20.0);
    if (pinned.db <= -200.0)
        return -200.0;

    // A partial stands 10 dB over the noise around it; a bump in noise is none.
    std::vector<double> around;
    for (size_t k = (size_t) ((limit - 300.0) / spectrum.binHz); k <= (size_t) ((limit + 300.0) / spectrum.binHz); ++k)
        if (std::abs (spectrum.frequencyOf ((double) k) - limit) > 40.0)
            around.push_back (spectrum.power[k]);
    std::nth_element (around.begin(), around.begin() + (long) around.size() / 2, around.end());
    if (pinned.db < toDb (around[around.size() / 2]) + 10.0)
        return -200.0;
    return pinned.db - loudest.db;
}

double movement (const Take& dry)
{
    // 43 ms frames: short enough to follow a tremolo.
    const int frame = 2048;
    const int from = (int) secondsToSample (2.0), to = std::min (dry.releaseSample, dry.audio.getNumSamples());
    std::vector<BandLevels> frames;
    for (int start = from; start + frame <= to; start += frame / 2)
        frames.push_back (bandLevels (averagedSpectrum (dry.audio, start, start + frame, frame)));
    if (frames.size() < 4)
        return notANumber;

    BandLevels mean {};
    for (const auto& f : frames)
        for (int b = 0; b < numBands; ++b)
            mean[(size_t) b] += std::pow (10.0, f[(size_t) b] / 10.0) / (double) frames.size();
    double loudest = 0.0;
    for (double m : mean)
        loudest = std::max (loudest, m);

    double sum = 0.0;
    int bands = 0;
    for (int b = 0; b < numBands; ++b)
    {
        if (mean[(size_t) b] < loudest * 0.001) // within 30 dB of the loudest band
            continue;
        double average = 0.0, square = 0.0;
        for (const auto& f : frames)
        {
            const double db = std::max (f[(size_t) b], -120.0);
            average += db;
            square += db * db;
        }
        average /= (double) frames.size();
        sum += std::max (0.0, square / (double) frames.size() - average * average);
        ++bands;
    }
    return bands > 0 ? std::sqrt (sum / bands) : notANumber;
}

double PresetFigures::balanceDb() const
{
    double sum = 0.0;
    for (const auto& n : notes)
        sum += n.balanceDb;
    return sum / (double) notes.size();
}

double PresetFigures::widthDb() const
{
    double sum = 0.0;
    for (const auto& n : notes)
        sum += n.widthDb;
    return sum / (double) notes.size();
}

bool PresetFigures::finite() const
{
    bool all = chordFinite;
    for (const auto& n : notes)
        all = all && n.finite;
    return all;
}

PresetFigures measure (const Takes& takes)
{
    PresetFigures fig;
    for (size_t n = 0; n < noteNumbers.size(); ++n)
    {
        fig.notes[n] = measureNote (takes.notes[n]);
        fig.dry[n].lowPartial = lowPartial (takes.dry[n], noteFrequency (noteNumbers[n]));
        fig.dry[n].pinnedDb = pinnedPartialDb (takes.dry[n]);
    }

    const auto& chord = takes.chord.audio;
    for (int ch = 0; ch < chord.getNumChannels(); ++ch)
        for (int i = 0; i < chord.getNumSamples(); ++i)
        {
            const float v = chord.getSample (ch, i);
            fig.chordFinite = fig.chordFinite && std::isfinite (v);
            if (std::isfinite (v))
                fig.chordPeak = std::max (fig.chordPeak, (double) std::abs (v));
        }

    const auto& held = takes.dry[(size_t) c4];
    const auto [start, end] = steadyRange (held, holdSeconds);
    const auto steady = averagedSpectrum (held.audio, start, end, 4096);
    fig.noiseShare = noiseShare (steady);
    double weighted = 0.0, total = 0.0;
    for (size_t k = 1; k < steady.power.size(); ++k)
    {
        weighted += steady.frequencyOf ((double) k) * steady.power[k];
        total += steady.power[k];
    }
    fig.centroid = total > 0.0 ? weighted / total : notANumber;
    fig.movement = movement (held);

    const auto levels = levelCourse (held.audio);
    if (! levels.empty())
    {
        const double top = maxOf (levels);
        const auto peakFrame = (size_t) (std::max_element (levels.begin(), levels.end()) - levels.begin());
        for (size_t f = peakFrame; f < levels.size(); ++f)
            if (levels[f] < top - 40.0)
            {
                fig.decay40 = (double) f * frameSeconds;
                break;
            }
        double sum = 0.0;
        int count = 0;
        for (size_t f = (size_t) (1.2 / frameSeconds); f < (size_t) (1.5 / frameSeconds) && f < levels.size(); ++f, ++count)
            sum += std::pow (10.0, levels[f] / 10.0);
        if (count > 0)
            fig.sustainDb = toDb (sum / count) - top;
    }

    // Partials early in the note, before the upper ones have rung out.
    const auto early = longSpectrum (held.audio, (int) secondsToSample (0.005), (int) secondsToSample (0.3));
    fig.partials = strongestPartials (early, 16, 60.0);
    fig.earlyPeaks = findPeaks (early, 20.0, 20000.0);
    if (! fig.partials.empty())
    {
        const double top = fig.partials.front().db;
        for (auto& p : fig.partials)
            p.db -= top;
        for (auto& p : fig.earlyPeaks)
            p.db -= top;
    }
    return fig;
}
bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

void averageHearings (PresetFigures& fig, const std::vector<std::array<Take, 3>>& moreHearings)
{
    if (moreHearings.empty())
        return;
    const double count = 1.0 + (double) moreHearings.size();
    for (size_t n = 0; n < fig.notes.size(); ++n)
    {
        auto& note = fig.notes[n];
        double power = std::pow (10.0, note.loudness / 10.0);
        auto bands = note.bands;
        auto levels = note.levels;
        std::vector<int> frameCounts (levels.size(), 1);
        for (const auto& hearing : moreHearings)
        {
            const auto other = measureNote (hearing[n]);
            power += std::pow (10.0, other.loudness / 10.0);
            for (size_t k = 0; k < bands.size(); ++k)
                bands[k] += other.bands[k];
            // Tails end at different frames; each frame is the mean of the
            // hearings that reach it.
            for (size_t f = 0; f < std::min (levels.size(), other.levels.size()); ++f)
            {
                levels[f] += other.levels[f];
                ++frameCounts[f];
            }
        }
        note.loudness = 10.0 * std::log10 (power / count);
        for (size_t k = 0; k < bands.size(); ++k)
            note.bands[k] = bands[k] / count;
        for (size_t f = 0; f < levels.size(); ++f)
            note.levels[f] = levels[f] / frameCounts[f];
    }
}
} // namespace check
