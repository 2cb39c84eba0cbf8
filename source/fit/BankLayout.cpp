#include "fit/BankLayout.h"

#include "voice/dsp/PitchTables.h"
#include "voice/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace Fit
{
namespace
{
constexpr double maxFine = 100.0;
constexpr double fineMargin = 99.5; // stay inside the control's ends

double cents (double ratio) { return 1200.0 * std::log2 (ratio); }

// The harmonic nearest to ratio (in cents) and how far off it is.
std::pair<int, double> nearestHarmonic (double ratio)
{
    int best = 1;
    double bestCents = 1.0e9;
    for (int h = 1; h <= 11; ++h)
    {
        const double c = cents (ratio / h);
        if (std::abs (c) < std::abs (bestCents))
        {
            best = h;
            bestCents = c;
        }
    }
    return { best, bestCents };
}

// Octave, semitone and fine for a ratio; false when out of reach.
bool splitRatio (double ratio, int& octave, int& semitone, double& fine)
{
    const double c = cents (ratio);
    octave = std::clamp ((int) std::lround (c / 1200.0), -4, 4);
    const double rest = c - 1200.0 * octave;
    semitone = std::clamp ((int) std::lround (rest / 100.0), -11, 11);
    fine = rest - 100.0 * semitone;
    return std::abs (fine) <= maxFine;
}

} // namespace

// The voice's cents table interpolates in single precision: correct for what
// it gives.
double fineForRatio (double wantedRatio)
{
    double fine = std::clamp (cents (wantedRatio), -maxFine, maxFine);
    for (int i = 0; i < 3; ++i)
    {
        const double got = DSP::FastMath::centsToRatio ((float) fine);
        fine = std::clamp (fine + cents (wantedRatio / got), -maxFine, maxFine);
    }
    return (double) (float) fine;
}

double bankRatio (int octave, int semitone, double fineCents)
{
    return DSP::octaveRatio (octave) * DSP::semitoneRatio (semitone)
           * DSP::FastMath::centsToRatio ((float) fineCents);
}

double resonatorRatio (int harmonic, double fineCents)
{
    return harmonic * (double) DSP::FastMath::centsToRatio ((float) fineCents);
}

VoiceLayout layoutBanks (const std::vector<double>& ratios, const std::vector<double>& importance)
{
    VoiceLayout layout;
    std::vector<bool> placed (ratios.size(), false);

    for (auto& bank : layout.banks)
    {
        // Anchors: each unplaced target on each harmonic, and that shifted to
        // the ends of the fine range, where a neighbour may just fit too.
        double bestScore = 0.0;
        double bestRatio = 0.0;
        std::vector<int> bestSet;
        for (size_t i = 0; i < ratios.size(); ++i)
        {
            if (placed[i])
                continue;
            for (int h = 1; h <= 11; ++h)
                for (double shift : { 0.0, -90.0, 90.0 })
                {
                    const double anchor = ratios[i] / h * std::pow (2.0, shift / 1200.0);
                    int o, s;
                    double fine;
                    if (! splitRatio (anchor, o, s, fine))
                        continue;
                    std::vector<int> set;
                    double score = 0.0;
                    for (size_t j = 0; j < ratios.size() && set.size() < 4; ++j)
                    {
                        if (placed[j])
                            continue;
                        const auto [hj, off] = nearestHarmonic (ratios[j] / anchor);
                        (void) hj;
                        if (std::abs (off) <= fineMargin)
                        {
                            set.push_back ((int) j);
                            score += importance[j];
                        }
                    }
                    // Ties go to lower anchors (fewer high overtones).
                    if (score > bestScore * (1.0 + 1.0e-9))
                    {
                        bestScore = score;
                        bestRatio = anchor;
                        bestSet = set;
                    }
                }
        }
        if (bestSet.empty())
            break;

        splitRatio (bestRatio, bank.octave, bank.semitone, bank.fineCents);
        bank.fineCents = (double) (float) bank.fineCents;
        bank.ratio = bankRatio (bank.octave, bank.semitone, bank.fineCents);
        bank.used = true;
        int slot = 0;
        for (int j : bestSet)
        {
            const auto [h, off] = nearestHarmonic (ratios[(size_t) j] / bank.ratio);
            (void) off;
            bank.slots[slot].target = j;
            bank.slots[slot].harmonic = h;
            bank.slots[slot].fineCents = fineForRatio (ratios[(size_t) j] / (bank.ratio * h));
            placed[(size_t) j] = true;
            ++slot;
        }
    }
    for (size_t i = 0; i < ratios.size(); ++i)
        if (! placed[i])
            layout.unplaced.push_back ((int) i);
    return layout;
}

} // namespace Fit
