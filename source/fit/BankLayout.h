#pragma once

#include <vector>

namespace Fit
{

// Where each wanted resonator frequency goes in the voice: three banks of
// four resonators, a bank at the note times its ratio (octave, semitone and
// fine tune), a resonator on overtone 1..11 of its bank with a fine tune of
// at most 100 cents either way.
struct BankSlot
{
    int target = -1;         // index into the targets, -1 when unused
    int harmonic = 1;        // 1..11 (the overtone parameter is harmonic - 1)
    double fineCents = 0.0;  // -100..100
};

struct BankPlan
{
    int octave = 0;          // -4..4
    int semitone = 0;        // -11..11
    double fineCents = 0.0;  // -100..100
    double ratio = 1.0;      // what the three give, as the voice computes it
    bool used = false;
    BankSlot slots[4];
};

struct VoiceLayout
{
    BankPlan banks[3];
    std::vector<int> unplaced; // targets that found no room
};

// Targets are ratios to the note's frequency, most important first. Each
// bank is anchored so that one more target sits on it exactly, choosing the
// anchor that seats the most importance; every seated target lands on its
// ratio through the resonator fine tune.
VoiceLayout layoutBanks (const std::vector<double>& ratios, const std::vector<double>& importance);

// The ratio a bank's three tuning controls give in the voice.
double bankRatio (int octave, int semitone, double fineCents);

// The resonator fine tune (cents, within the control's range) whose ratio,
// as the voice computes it, is nearest to the one wanted.
double fineForRatio (double wantedRatio);

// The ratio a resonator's overtone and fine tune give on its bank.
double resonatorRatio (int harmonic, double fineCents);

} // namespace Fit
