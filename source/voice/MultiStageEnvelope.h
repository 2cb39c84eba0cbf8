#pragma once

#include "voice/VoiceParameters.h"

#include <array>
#include <limits>

// Eight-stage envelope stepped at the control rate (one step every 16
// samples). Stages 0 and 1 run once, 2..6 loop while the key is held, 7 is
// the release and always ends at 0.
//
// Segment shapes come from a per-stage table of (m/1024)^(2*exponent),
// indexed by sqrt(progress): the square root spends table resolution on the
// steep start of small exponents, and the lookup yields progress^exponent.
struct MultiStageEnvelope;

// Curve tables depend on the stage curves alone, never on the voice. The
// processor fills one set per block in which they change and every voice
// copies from it instead of evaluating 1025 powers per stage itself.
struct SharedCurveTables
{
    struct Entry
    {
        float exponent = std::numeric_limits<float>::quiet_NaN();
        std::array<float, 1025> table {};
    };
    using Stages = std::array<Entry, EnvelopeStageValues::numStages>;

    // Recomputes the tables whose curve changed.
    void update (const std::array<EnvelopeStageValues, 4>& values) noexcept;

    std::array<Stages, 4> envelopes {};
};

struct MultiStageEnvelope
{
    static constexpr int numStages = EnvelopeStageValues::numStages;
    static constexpr int tableSize = 1025;
    static constexpr int loopStart = 2;
    static constexpr int loopEnd = 6;
    static constexpr int releaseStage = loopEnd + 1;

    void prepare (double sampleRate);

    // Stores the stage values and rebuilds what depends on them. Does not
    // touch the position of an envelope in progress.
    void setStages (const EnvelopeStageValues& values, const SharedCurveTables::Stages* shared = nullptr);

    static float exponentFor (float curveValue) noexcept;
    static void fillCurveTable (std::array<float, 1025>& table, float exponent) noexcept;

    void start();
    void release();

    // One control step; returns the new target output in [0, 1].
    float step();

    // Shaped progress of stage k for linear progress t.
    float shape (int k, float t) const;

    // Seconds along the stage times (the editor's play head): the stages
    // before the current one, plus the part of the current one run so far
    // while running.
    float playPosition() const noexcept;

    double controlRate = 44100.0;
    EnvelopeStageValues source {};

    std::array<float, numStages> time {};
    std::array<float, numStages> level {};
    std::array<float, numStages> curve {};
    std::array<int, numStages> steps {};
    std::array<float, numStages> stepSize {};
    std::array<float, numStages> exponent {};
    std::array<std::array<float, tableSize>, numStages> curveTable {};

    float value = 0.0f;
    float startLevel = 0.0f;
    int stage = 0;
    int remaining = 0;
    bool running = false;

private:
    void rebuild (const SharedCurveTables::Stages* shared);

    // Exponent each curve table was last built for. A table depends on its
    // exponent alone, so unchanged curves skip the 1025 powf calls.
    std::array<float, numStages> tableExponent = makeInvalidExponents();
    static std::array<float, numStages> makeInvalidExponents();
};
