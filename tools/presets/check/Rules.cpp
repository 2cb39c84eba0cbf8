/*
 * Judges a set of measured presets against the limits and finds presets that sound alike. judge
 * first takes the median C4 loudness and the mean balance over the presets that loaded with finite
 * figures. It then clears each result's failures and runs judgePreset with that median. Last, it
 * compares every such pair by distance, records each preset's nearest neighbour and marks pairs
 * under the twin limit. distance puts the third-octave bands of the three notes and the C4 level
 * course on one dB scale.
 */
#include "check/Rules.h"

#include <algorithm>
#include <cmath>

namespace check
{
namespace
{
constexpr double bandFloorDb = -40.0;
constexpr double envelopeFloorDb = -50.0;
// 19 points over the first three seconds, 11 of them before 1 s, so the attack and early decay
// weigh most in the envelope part of distance.
constexpr std::array<double, 19> envelopeTimes { 0.01, 0.02, 0.04, 0.07, 0.1, 0.15, 0.2, 0.3, 0.45, 0.6,
                                                 0.8,  1.0,  1.25, 1.45, 1.6, 1.75, 2.0, 2.5, 3.0 };

// Takes a copy so sorting leaves the caller's vector alone. Empty gives NaN. An even count
// averages the middle two, e.g. {1, 3, 5, 7} gives m = 2 and (3 + 5) / 2 = 4.
double median (std::vector<double> v)
{
    if (v.empty())
        return notANumber;
    std::sort (v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// Rounds to a 10 ms frame, e.g. 0.45 s is frame 45, and averages the power of frames 44 to 46 (two
// frames at either end of the course). Returns dB under top, floored at -50. A time past the end
// of the course counts as the floor, so a shorter take reads as silent there.
double envelopeAt (const std::vector<double>& levels, double seconds, double top)
{
    const auto frame = (size_t) std::lround (seconds / frameSeconds);
    if (frame >= levels.size())
        return envelopeFloorDb;
    double sum = 0.0;
    int count = 0;
    for (size_t f = frame > 0 ? frame - 1 : 0; f <= frame + 1 && f < levels.size(); ++f, ++count)
        sum += std::pow (10.0, levels[f] / 10.0);
    return std::max (envelopeFloorDb, toDb (sum / count) - top);
}

juce::String db (double v) { return juce::String (v, 1) + " dB"; }

void add (Result& r, Rule rule, const juce::String& text) { r.failures.push_back ({ rule, text }); }

// A loaded preset with OUT-OF-RANGE problems gets a file failure and is still judged. An unloaded
// or non-finite one stops early, so no later rule compares meaningless numbers.
void judgePreset (Result& r, double medianC4)
{
    const auto& fig = r.figures;
    if (! r.preset.loaded || r.preset.problems.contains ("OUT-OF-RANGE"))
        add (r, Rule::file, r.preset.problems);
    if (! r.preset.loaded)
        return;
    if (! fig.finite())
    {
        add (r, Rule::finite, "non-finite output");
        return;
    }

    // About -0.54 dBFS. A single note fails on reaching it; the chord fails only above it.
    const double ceilingDb = 20.0 * std::log10 (limits::ceiling);
    double singlePeak = -200.0;
    for (const auto& n : fig.notes)
        singlePeak = std::max (singlePeak, n.peakDb);
    if (singlePeak >= ceilingDb)
        add (r, Rule::peak, "single-note peak " + db (singlePeak) + "FS reaches the limiter");
    if (fig.chordPeak > limits::ceiling)
        add (r, Rule::chord, "four-note chord peaks at " + juce::String (fig.chordPeak, 2) + " (" + db (20.0 * std::log10 (fig.chordPeak)) + "FS)");

    const double ownC4 = fig.notes[(size_t) c4].loudness;
    for (size_t n = 0; n < fig.notes.size(); ++n)
    {
        // Only C6 of a bass may fall further, 6 dB instead of 3, and only downward. A bass C6 5 dB
        // under its C4 gives toOwn = -5 and passes; any other preset fails. C4 is always 0 to
        // itself.
        const double low = (r.character.bass && n == 2) ? limits::bassFallAtC6Db : limits::noteSpreadDb;
        const double toOwn = fig.notes[n].loudness - ownC4;
        if (toOwn < -low || toOwn > limits::noteSpreadDb)
            add (r, Rule::evenness, juce::String (noteNames[n]) + " " + db (toOwn) + " to its C4");
        const double setLow = (r.character.bass && n == 2) ? limits::bassFallAtC6Db : limits::setSpreadDb;
        const double toSet = fig.notes[n].loudness - medianC4;
        if (toSet < -setLow || toSet > limits::setSpreadDb)
            add (r, Rule::level, juce::String (noteNames[n]) + " " + db (toSet) + " to the set's median C4");
    }

    if (r.character.pitch != Character::Pitch::none)
        for (size_t n = 0; n < fig.dry.size(); ++n)
        {
            // An octave-below character halves the expected frequency. A low partial at -200 dB or
            // below is taken as none found.
            const double expected = noteFrequency (noteNumbers[n]) * (r.character.pitch == Character::Pitch::octaveBelow ? 0.5 : 1.0);
            const auto& low = fig.dry[n].lowPartial;
            if (low.db <= -200.0)
                add (r, Rule::pitch, juce::String (noteNames[n]) + " has no partial near the note");
            else if (std::abs (centsBetween (low.frequency, expected)) > limits::pitchCents)
                add (r, Rule::pitch, juce::String (noteNames[n]) + " strongest low partial at " + juce::String (low.frequency, 1)
                                         + " Hz, " + juce::String (juce::roundToInt (centsBetween (low.frequency, expected))) + " cents from "
                                         + juce::String (expected, 1) + " Hz");
        }

    // Checked at C6 only, the highest note, where partials lie closest to the resonator limit.
    if (fig.dry[2].pinnedDb > limits::pinnedDb)
        add (r, Rule::pinned, "C6 partial held at the resonator limit " + db (fig.dry[2].pinnedDb) + " under the loudest");

    double dc = -200.0;
    for (const auto& n : fig.notes)
        dc = std::max (dc, n.dcDb);
    if (dc > limits::dcDbfs)
        add (r, Rule::dc, "DC " + db (dc) + "FS");

    // Positive balance means left is louder, and the message names the side by its sign. Presets
    // whose character is mono skip the width rule.
    if (std::abs (fig.balanceDb()) > limits::presetBalanceDb)
        add (r, Rule::stereo, "leans " + juce::String (fig.balanceDb() > 0.0 ? "left " : "right ") + db (std::abs (fig.balanceDb())));
    if (! r.character.mono && fig.widthDb() < limits::stereoWidthDb)
        add (r, Rule::stereo, "mono (side " + db (fig.widthDb()) + " under mid)");

    // Each string brokenPromises returns becomes its own character failure.
    for (const auto& broken : brokenPromises (r.character, fig))
        add (r, Rule::character, broken);
}
} // namespace

// evenness prints as "even" and character as "name". A value outside the enum gives "?".
const char* ruleName (Rule rule)
{
    switch (rule)
    {
        case Rule::file: return "file";
        case Rule::finite: return "finite";
        case Rule::peak: return "peak";
        case Rule::chord: return "chord";
        case Rule::evenness: return "even";
        case Rule::level: return "level";
        case Rule::pitch: return "pitch";
        case Rule::pinned: return "pinned";
        case Rule::dc: return "dc";
        case Rule::stereo: return "stereo";
        case Rule::twin: return "twin";
        case Rule::character: return "name";
    }
    return "?";
}

bool Result::fails (Rule rule) const
{
    return std::any_of (failures.begin(), failures.end(), [rule] (const Failure& f) { return f.rule == rule; });
}

// For each note, it takes the mean squared band difference over bands where either preset is above
// -40 dB. For example, -10 against -55 counts as -10 against -40 and adds 900. A note where no
// band sounds in either preset adds 0. The envelope part is the mean square over the 19 times.
// Dividing by 4 weighs the four parts alike: an envelope mean square of 100 with identical spectra
// gives sqrt (100 / 4) = 5 dB, exactly the twin limit.
double distance (const PresetFigures& a, const PresetFigures& b)
{
    double total = 0.0;
    for (size_t n = 0; n < a.notes.size(); ++n)
    {
        double sum = 0.0;
        int count = 0;
        for (size_t k = 0; k < (size_t) numBands; ++k)
        {
            const double x = std::max (a.notes[n].bands[k], bandFloorDb), y = std::max (b.notes[n].bands[k], bandFloorDb);
            if (x <= bandFloorDb && y <= bandFloorDb)
                continue;
            sum += (x - y) * (x - y);
            ++count;
        }
        total += count > 0 ? sum / count : 0.0;
    }

    const auto& la = a.notes[(size_t) c4].levels;
    const auto& lb = b.notes[(size_t) c4].levels;
    // An empty course gets top 0, but envelopeAt then returns the floor at every time anyway.
    const double topA = la.empty() ? 0.0 : *std::max_element (la.begin(), la.end());
    const double topB = lb.empty() ? 0.0 : *std::max_element (lb.begin(), lb.end());
    double sum = 0.0;
    for (double t : envelopeTimes)
    {
        const double d = envelopeAt (la, t, topA) - envelopeAt (lb, t, topB);
        sum += d * d;
    }
    total += sum / (double) envelopeTimes.size();
    return std::sqrt (total / 4.0);
}

SetFigures judge (std::vector<Result>& results)
{
    SetFigures set;
    std::vector<double> c4s;
    double balance = 0.0;
    // Only loaded, finite presets enter the median and the mean balance. With none measured, the
    // median is NaN and the balance 0.
    int measured = 0;
    for (const auto& r : results)
        if (r.preset.loaded && r.figures.finite())
        {
            c4s.push_back (r.figures.notes[(size_t) c4].loudness);
            balance += r.figures.balanceDb();
            ++measured;
        }
    set.medianC4 = median (c4s);
    set.balanceDb = measured > 0 ? balance / measured : 0.0;
    if (std::abs (set.balanceDb) > limits::setBalanceDb)
        set.failures.add ("the set leans " + juce::String (set.balanceDb > 0.0 ? "left " : "right ") + db (std::abs (set.balanceDb)));

    for (auto& r : results)
    {
        // Failures are rebuilt on every call. Twin failures are added after the per-preset rules.
        r.failures.clear();
        judgePreset (r, set.medianC4);
    }

    for (int i = 0; i < (int) results.size(); ++i)
        for (int j = i + 1; j < (int) results.size(); ++j)
        {
            auto& a = results[(size_t) i];
            auto& b = results[(size_t) j];
            if (! (a.preset.loaded && b.preset.loaded && a.figures.finite() && b.figures.finite()))
                continue;
            const double d = distance (a.figures, b.figures);
            set.pairs.push_back ({ i, j, d });
            // Both presets of a pair update their nearest neighbour. The first pair sets it, and a
            // tie keeps the earlier one.
            for (auto [self, other] : { std::pair<Result*, int> { &a, j }, std::pair<Result*, int> { &b, i } })
                if (self->nearest < 0 || d < self->nearestDistance)
                {
                    self->nearest = other;
                    self->nearestDistance = d;
                }
        }
    // Closest first, so the loop can stop at the first pair at or beyond the limit. A preset with
    // two close partners gets two twin failures.
    std::sort (set.pairs.begin(), set.pairs.end(), [] (const Pair& x, const Pair& y) { return x.distance < y.distance; });
    for (const auto& p : set.pairs)
    {
        if (p.distance >= limits::twinDistanceDb)
            break;
        add (results[(size_t) p.a], Rule::twin, "sounds like " + results[(size_t) p.b].preset.title() + " (" + db (p.distance) + " apart)");
        add (results[(size_t) p.b], Rule::twin, "sounds like " + results[(size_t) p.a].preset.title() + " (" + db (p.distance) + " apart)");
    }
    return set;
}
} // namespace check
