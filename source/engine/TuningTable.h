#pragma once

#include "engine/ScalaTuning.h"

#include <array>
#include <cmath>

// The pitch of every MIDI key: what a note-on reads to start a voice. A
// fixed-size value, so the audio thread can hold one without allocating.
struct TuningTable
{
    static constexpr int numKeys = 128;

    // Equal temperament at A = 440 Hz, the formula voices use when no
    // tuning is loaded.
    static double equalTemperament (int key) noexcept { return 440.0 * std::pow (2.0, (key - 69) / 12.0); }

    // Equal temperament; frequencyFor gives 0 so that the voice computes
    // the pitch itself exactly as it always has.
    static TuningTable standard() noexcept;

    // A scale through a mapping. Keys the mapping leaves out play nothing;
    // keys outside its range keep equal temperament. Pitches are held to
    // 1 Hz .. 100 kHz (resonators clamp far inside that anyway); a pitch
    // that is not a number makes its key unmapped.
    static TuningTable fromScala (const Scala::Scale&, const Scala::KeyboardMapping&);

    bool isMapped (int key) const noexcept { return key >= 0 && key < numKeys && mapped[(size_t) key]; }
    // Hz; 0 with standard tuning (the voice's own formula).
    double frequencyFor (int key) const noexcept
    {
        return isStandard || key < 0 || key >= numKeys ? 0.0 : frequency[(size_t) key];
    }

    std::array<double, numKeys> frequency {};
    std::array<bool, numKeys> mapped {};
    bool isStandard = true;
};
