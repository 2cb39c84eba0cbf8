// DSP::StateVariableFilter: coefficient rule, the two forms, clamping, modes,
// and processFour against the per-voice filters.

#include "voice/dsp/StateVariableFilter.h"

#include "voice/dsp/Float8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{

using DSP::StateVariableFilter;

// Raw bits, so outputs and states can be compared exactly, NaN lanes included.
uint32_t bitsOf (float x)
{
    uint32_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

// Used to build test sine waves at a known frequency.
constexpr double pi = 3.14159265358979323846;
const float nan = std::numeric_limits<float>::quiet_NaN();
const float inf = std::numeric_limits<float>::infinity();

// Calls prepare before setCoefficients because the coefficients depend on the sample rate, as
// FollowTheRule's table shows.
StateVariableFilter makeFilter (double sampleRate, float cutoff, float q, bool oversample, bool clamp)
{
    StateVariableFilter f;
    f.prepare (sampleRate);
    f.oversample = oversample;
    f.clampStates = clamp;
    f.setCoefficients (cutoff, q);
    return f;
}

// ---------------------------------------------------------------------------
// Coefficients

TEST (DspFilterCoefficients, FollowTheRule)
{
    struct Case { double sampleRate; float cutoff, q, f2, f1, damping; };
    // The expectations read as f2 = 2·sin(π·cutoff / (2·rate)) and f1 = 2·sin(π·cutoff / rate),
    // each capped at 1.95, with damping 1/Q bounded above by qmax (at most 2) and below by 5e-5.
    // At 44100 Hz and 1000 Hz: 2·sin(π·1000/88200) ≈ 0.07122 and 2·sin(π·1000/44100) ≈ 0.14236.
    // Zero or negative cutoff gives zero coefficients and damping 1.
    const Case cases[] = {
        { 44100.0, 18000.0f, 1.0f,  1.196221f, 1.917336f, 1.0f },        // qmax 1.0738 > 1/Q
        { 44100.0, 18000.0f, 0.5f,  1.196221f, 1.917336f, 1.073821f },   // Q <= 0.5: qmax
        { 44100.0, 18000.0f, 0.8f,  1.196221f, 1.917336f, 1.073821f },   // 1/Q = 1.25 > qmax
        { 44100.0, 1000.0f,  20.0f, 0.0712229f, 0.1423554f, 0.05f },
        { 44100.0, 1000.0f,  0.4f,  0.0712229f, 0.1423554f, 2.0f },      // qmax capped at 2
        { 44100.0, 20000.0f, 1.0f,  1.307273f, 1.95f, 0.8762665f },      // f1 limited
        { 44100.0, 40000.0f, 1.0f,  1.95f, 0.5758809f, 0.05064094f },    // f2 limited
        { 48000.0, 1000.0f,  5e4f,  0.0654382f, 0.1308063f, 5e-05f },    // damping floor
        { 48000.0, 0.0f,     1.0f,  0.0f, 0.0f, 1.0f },
        { 48000.0, -100.0f,  1.0f,  0.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        StateVariableFilter f;
        // Only the sample rate field is set; prepare is not needed for the coefficients.
        f.sampleRate = c.sampleRate;
        // Set beforehand to show that setCoefficients resets drive to 0.
        f.drive = 0.3f;
        f.setCoefficients (c.cutoff, c.q);
        EXPECT_NEAR (f.f2, c.f2, 2e-6f) << c.cutoff << " Hz at " << c.sampleRate;
        EXPECT_NEAR (f.f1, c.f1, 2e-6f) << c.cutoff << " Hz at " << c.sampleRate;
        EXPECT_NEAR (f.damping, c.damping, 2e-6f) << c.cutoff << " Hz, Q " << c.q;
        EXPECT_EQ (f.drive, 0.0f);
        // Cutoff and Q are stored as given, even a negative cutoff.
        EXPECT_EQ (f.cutoff, c.cutoff);
        EXPECT_EQ (f.resonance, c.q);
    }
}

// ---------------------------------------------------------------------------
// Responses of both forms

TEST (DspFilterResponse, LowPassPassesDcAndBandPassPeaksAtQ)
{
    // Clamping is tied to the form here, so the two-pass filter runs clamped and the single-rate
    // filter unclamped.
    for (bool oversample : { false, true })
    {
        auto dc = makeFilter (48000.0, 1000.0f, 4.0f, oversample, oversample);
        // 20000 samples of constant input let the low-pass settle to its DC gain of 1.
        for (int n = 0; n < 20000; ++n)
            dc.process (1.0f);
        EXPECT_NEAR (dc.low, 1.0f, 1e-4f) << "oversample " << oversample;
        EXPECT_NEAR (dc.high, 0.0f, 1e-4f);
        EXPECT_NEAR (dc.band, 0.0f, 1e-4f);

        // Runs a fresh band-pass filter on a one-second sine and returns the largest output level.
        auto peakAt = [&] (double frequency)
        {
            auto f = makeFilter (48000.0, 1000.0f, 4.0f, oversample, oversample);
            f.mode = StateVariableFilter::bandPassMode;
            float peak = 0.0f;
            for (int n = 0; n < 48000; ++n)
            {
                const float y = f.process (float (std::sin (2.0 * pi * frequency * n / 48000.0)));
                // Only the last quarter second counts, after the start-up transient has died out.
                if (n > 36000)
                    peak = std::max (peak, std::fabs (y));
            }
            return peak;
        };
        // At the centre frequency the band-pass gain equals Q = 4; two octaves either side it
        // stays below 0.4.
        EXPECT_NEAR (peakAt (1000.0), 4.0f, 0.02f) << "oversample " << oversample;
        EXPECT_LT (peakAt (4000.0), 0.4f) << "oversample " << oversample;
        EXPECT_LT (peakAt (250.0), 0.4f) << "oversample " << oversample;
    }
}

TEST (DspFilterForms, SingleRateOnlyWhenEveryExtraIsOff)
{
    // From rest, one unit sample: the single-rate band output is f1; the
    // two-pass form runs f2 twice and gives something else.
    struct Case { bool oversample, saturate; float drive; bool singleRate; };
    // Turning on any one of oversample, saturate or drive selects the two-pass form.
    const Case cases[] = {
        { false, false, 0.0f, true },
        { true, false, 0.0f, false },
        { false, true, 0.0f, false },
        { false, false, 0.1f, false },
    };

    for (const auto& c : cases)
    {
        auto f = makeFilter (48000.0, 3000.0f, 2.0f, c.oversample, false);
        f.saturate = c.saturate;
        f.drive = c.drive;
        f.mode = StateVariableFilter::bandPassMode;

        // Read from the expected formula: from rest with input 1, the first pass leaves band = f2
        // and low = f2²; the second adds f2·(1 - u - f2²), u being the damping term d·band or
        // d·tanh(band) when saturating, and subtracts drive·f2³.
        const float f2 = f.f2, d = f.damping;
        const float u = c.saturate ? d * DSP::FastMath::fastTanh (f2) : d * f2;
        const float twoPass = f2 + f2 * (1.0f - u - f2 * f2) - c.drive * f2 * f2 * f2;

        const float y = f.process (1.0f);
        // FLOAT_EQ allows a few ulps, since the formula's order of operations may differ from the
        // filter's.
        EXPECT_FLOAT_EQ (y, c.singleRate ? f.f1 : twoPass)
            << "oversample " << c.oversample << " saturate " << c.saturate << " drive " << c.drive;
    }
}

TEST (DspFilterModes, EachModeReadsItsStateAndUnknownModesAreSilent)
{
    // Seven filters with the same settings and input, differing only in mode.
    std::array<StateVariableFilter, 7> f;
    // 7 and -1 lie outside the modes 0 to 4.
    const int modes[7] = { 0, 1, 2, 3, 4, 7, -1 };
    for (int m = 0; m < 7; ++m)
    {
        f[size_t (m)] = makeFilter (44100.0, 2000.0f, 3.0f, true, true);
        f[size_t (m)].mode = modes[m];
    }

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> input (-1.0f, 1.0f);
    for (int n = 0; n < 200; ++n)
    {
        const float x = input (rng);
        float y[7];
        for (size_t m = 0; m < 7; ++m)
            y[m] = f[m].process (x);

        // Filter 0's states serve as reference for all outputs because every filter sees the same
        // input with the same coefficients.
        const auto& s = f[0];
        EXPECT_EQ (y[0], s.low);
        EXPECT_EQ (y[1], s.band);
        EXPECT_EQ (y[2], s.high);
        EXPECT_EQ (y[3], s.notch);
        EXPECT_EQ (y[4], s.low - s.high);
        EXPECT_EQ (y[5], 0.0f);
        EXPECT_EQ (y[6], 0.0f);
        for (size_t m = 1; m < 7; ++m) // silent modes still run the filter
        {
            // Identical states across filters show that mode only chooses the output.
            EXPECT_EQ (f[m].low, s.low);
            EXPECT_EQ (f[m].band, s.band);
            EXPECT_EQ (f[m].high, s.high);
            EXPECT_EQ (f[m].notch, s.notch);
        }
    }
}

// ---------------------------------------------------------------------------
// Clamping

TEST (DspFilterClamp, OnlyTheClampedTwoPassFormHoldsStatesWithin32)
{
    struct Case { bool oversample, clampStates, clamped; };
    // The single-rate form ignores clampStates, so only oversample plus clampStates bounds the
    // states.
    const Case cases[] = {
        { true, true, true },
        { true, false, false },
        { false, true, false }, // the single-rate form never clamps
    };

    for (const auto& c : cases)
    {
        auto f = makeFilter (44100.0, 500.0f, 10.0f, c.oversample, c.clampStates);
        float largest = 0.0f;
        for (int n = 0; n < 100; ++n)
        {
            // Alternating ±1e4 at Q 10 pushes the states far past 32 unless they are clamped.
            f.process (n % 2 ? 1e4f : -1e4f);
            for (float s : { f.low, f.high, f.band, f.notch })
                largest = std::max (largest, std::fabs (s));
        }
        if (c.clamped)
        {
            EXPECT_LE (largest, 32.0f);
        }
        else
        {
            EXPECT_GT (largest, 32.0f);
        }
    }
}

TEST (DspFilterClamp, NonFiniteInputIsContainedAndTheFilterRecovers)
{
    // Each bad value is tried on a fresh filter.
    for (float bad : { nan, inf, -inf })
    {
        auto f = makeFilter (44100.0, 500.0f, 2.0f, true, true);
        // A nonzero settled state first, so the test can see that low keeps its value.
        for (int n = 0; n < 50; ++n)
            f.process (0.5f);

        // The input reaches high, band and notch, which restart from 0; low
        // only integrates band and keeps its finite value.
        const float lowBefore = f.low;
        EXPECT_TRUE (std::isfinite (f.process (bad))) << bad;
        EXPECT_TRUE (std::isfinite (f.low));
        // low moves by at most one integration step from its earlier value.
        EXPECT_NEAR (f.low, lowBefore, 0.1f);
        EXPECT_EQ (f.high, 0.0f);
        EXPECT_EQ (f.band, 0.0f);
        EXPECT_EQ (f.notch, 0.0f);

        // Afterwards the filter returns to DC gain 1, showing no NaN or infinity stayed in any
        // state.
        for (int n = 0; n < 20000; ++n)
            f.process (0.5f);
        EXPECT_NEAR (f.low, 0.5f, 1e-4f) << bad;
    }
}

// ---------------------------------------------------------------------------
// processFour

class DspProcessFourTest : public ::testing::Test
{
protected:
    // Four lanes with spread cutoffs, Q and drive, all in the clamped two-pass form, which
    // processFour requires of active lanes.
    void SetUp() override
    {
        const float cutoffs[4] = { 150.0f, 900.0f, 4000.0f, 17000.0f };
        const float qs[4] = { 0.7f, 2.0f, 8.0f, 25.0f };
        const float drives[4] = { 0.0f, 0.02f, 0.0f, 0.3f };
        for (size_t i = 0; i < 4; ++i)
        {
            filters[i] = makeFilter (44100.0, cutoffs[i], qs[i], true, true);
            filters[i].drive = drives[i];
            pointers[i] = &filters[i];
            // Copies each filter into lane i of the shared four-voice state, which processFour
            // then advances.
            state.loadLane (int (i), filters[i]);
        }
    }

    // Runs processFour and the scalar filters of `reference` side by side and
    // expects identical bits in every lane, outputs and states.
    void expectMatchesScalar (std::array<StateVariableFilter, 4> reference, std::array<bool, 4> active, int samples, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> input (-1.0f, 1.0f);
        std::uniform_int_distribution<int> event (0, 499);

        for (int n = 0; n < samples; ++n)
        {
            std::array<float, 4> x {}, y {};
            for (auto& v : x)
            {
                const int e = event (rng);
                // Per lane: 1 in 500 samples NaN, 1 in 500 infinity, 8 in 500 scaled to ±500, the
                // rest in ±1, so clamping and recovery happen within one run.
                v = e == 0 ? nan : e == 1 ? inf : e < 10 ? 500.0f * input (rng) : input (rng);
            }

            // ASSERT stops at the first declined call or mismatch instead of flooding the log with
            // every later sample.
            ASSERT_TRUE (StateVariableFilter::processFour (state, pointers, x, y, active));

            for (size_t i = 0; i < 4; ++i)
            {
                const int lane = int (i);
                const float expect = reference[i].process (x[i]);
                // The reference copies are taken by value, so each call advances its own scalar
                // filters alongside the vector state.
                ASSERT_EQ (bitsOf (y[i]), bitsOf (expect)) << "sample " << n << " lane " << lane;
                ASSERT_EQ (bitsOf (state.low.get (lane)), bitsOf (reference[i].low)) << "sample " << n << " lane " << lane;
                ASSERT_EQ (bitsOf (state.high.get (lane)), bitsOf (reference[i].high));
                ASSERT_EQ (bitsOf (state.band.get (lane)), bitsOf (reference[i].band));
                ASSERT_EQ (bitsOf (state.notch.get (lane)), bitsOf (reference[i].notch));
            }
        }
    }

    // One scalar filter per lane; SetUp rebuilds them.
    std::array<StateVariableFilter, 4> filters;
    // Passed to processFour; a null entry is accepted for an inactive lane.
    std::array<StateVariableFilter*, 4> pointers {};
    // The four-lane state processFour reads and writes.
    StateVariableFilter::FourVoiceState state;
};

TEST_F (DspProcessFourTest, MatchesTheScalarFiltersInEveryMode)
{
    for (int mode = 0; mode <= 5; ++mode)
    {
        // Calls SetUp again to reset filters and state for each mode, since the fixture runs it
        // only once per test.
        SetUp();
        for (auto& f : filters)
            f.mode = mode;
        expectMatchesScalar (filters, { true, true, true, true }, 3000, unsigned (mode));
    }
}

TEST_F (DspProcessFourTest, AdvancesInactiveLanesAndIgnoresTheirSettings)
{
    filters[0].mode = 2;
    filters[1].mode = 0;
    filters[1].oversample = false;
    filters[2].mode = 2;
    filters[3].mode = 4;
    // The inactive lane gets no filter at all.
    pointers[3] = nullptr;

    // Copied after the per-lane changes, then adjusted: inactive lanes 1 and 3 end up in lane 0's
    // mode 2 and the two-pass form, whatever their own settings say.
    auto reference = filters;
    for (auto& f : reference)
    {
        f.mode = 2;          // inactive lanes answer in the first active lane's mode
        f.oversample = true; // and still run the two-pass form
    }
    expectMatchesScalar (reference, { true, false, true, false }, 2000, 99);
}

TEST_F (DspProcessFourTest, AlwaysClampsAndNeverSaturates)
{
    // Taken before the flags change, so it keeps clamping on and saturation off; matching it shows
    // processFour ignores both flags.
    auto reference = filters;
    for (auto& f : filters)
    {
        f.saturate = true;
        f.clampStates = false;
    }
    expectMatchesScalar (reference, { true, true, true, true }, 3000, 7);
}

TEST_F (DspProcessFourTest, DeclinesWithoutTouchingAnything)
{
    struct Case
    {
        const char* name;
        std::array<bool, 4> active;
        std::array<int, 4> modes;
        // Index of the lane whose oversample is switched off.
        int laneWithoutOversample; // -1: none
        bool accepted;
    };
    // Declines with no active lane, any active lane in single-rate form, or active lanes of
    // differing mode; inactive lanes' mode and form do not matter.
    const Case cases[] = {
        { "no active lane",                { false, false, false, false }, { 0, 0, 0, 0 }, -1, false },
        { "first active not oversampled",  { false, true, true, true },    { 0, 0, 0, 0 }, 1, false },
        { "later active not oversampled",  { true, true, false, false },   { 0, 0, 0, 0 }, 1, false },
        { "active lanes differ in mode",   { true, false, true, false },   { 1, 1, 3, 1 }, -1, false },
        { "inactive lanes may differ",     { true, false, true, false },   { 1, 3, 1, 0 }, 3, true },
        { "one active lane",               { false, false, false, true },  { 0, 1, 2, 4 }, 0, true },
    };

    for (const auto& c : cases)
    {
        SetUp();
        for (size_t i = 0; i < 4; ++i)
            filters[i].mode = c.modes[i];
        if (c.laneWithoutOversample >= 0)
            filters[size_t (c.laneWithoutOversample)].oversample = false;

        // Copied before the call so a declined call can be checked byte for byte.
        const auto before = state;
        const std::array<float, 4> sentinel { 11.0f, 12.0f, 13.0f, 14.0f };
        auto output = sentinel;

        const bool ran = StateVariableFilter::processFour (state, pointers, { 0.5f, 0.5f, 0.5f, 0.5f }, output, c.active);
        EXPECT_EQ (ran, c.accepted) << c.name;
        if (! c.accepted)
        {
            EXPECT_EQ (std::memcmp (&before, &state, sizeof state), 0) << c.name;
            EXPECT_EQ (output, sentinel) << c.name;
        }
        else
        {
            // An accepted call must overwrite the sentinels.
            EXPECT_NE (output, sentinel) << c.name;
        }
    }
}

// The filter pass written for four lanes: both vector types against the
// scalar filter, with the saturating feedback processFour never uses.
template <typename V>
class DspFilterPassFourLane : public ::testing::Test {};

#if VORLIN_HAS_SSE2
using FourLaneTypes = ::testing::Types<DSP::Float4Scalar, DSP::Float4Sse>;
#else
using FourLaneTypes = ::testing::Types<DSP::Float4Scalar>;
#endif
// The SSE type runs only when SSE2 is available.
TYPED_TEST_SUITE (DspFilterPassFourLane, FourLaneTypes);

TYPED_TEST (DspFilterPassFourLane, MatchesTheScalarTwoPassForm)
{
    using V = TypeParam;
    for (bool saturate : { false, true })
    {
        for (bool clamp : { false, true })
        {
            std::array<StateVariableFilter, 4> f;
            const float cutoffs[4] = { 80.0f, 1200.0f, 6000.0f, 15000.0f };
            for (size_t i = 0; i < 4; ++i)
            {
                // Every filter runs the two-pass form; clamping follows the loop.
                f[i] = makeFilter (48000.0, cutoffs[i], 5.0f, true, clamp);
                f[i].saturate = saturate;
                // Drive 0, 0.05, 0.1 and 0.15 across the lanes.
                f[i].drive = 0.05f * float (i);
            }
            // Builds a vector from one member of all four filters through a member pointer.
            auto lane = [&] (float StateVariableFilter::*m) { return V::fromLanes (f[0].*m, f[1].*m, f[2].*m, f[3].*m); };
            const V f2 = lane (&StateVariableFilter::f2), damping = lane (&StateVariableFilter::damping);
            const V drive = lane (&StateVariableFilter::drive);
            V low {}, high {}, band {}, notch {};

            std::mt19937 rng (17);
            std::uniform_real_distribution<float> input (-2.0f, 2.0f);
            for (int n = 0; n < 2000; ++n)
            {
                float x[4];
                for (auto& v : x)
                    v = (n % 300 == 0) ? 100.0f * input (rng) : input (rng);
                const V vx = V::fromLanes (x[0], x[1], x[2], x[3]);
                // Two calls, last flag false then true, make up one sample of the two-pass form
                // that the scalar filter does in one process call.
                DSP::stateVariablePass (vx, low, high, band, notch, f2, damping, drive, saturate, clamp, false);
                DSP::stateVariablePass (vx, low, high, band, notch, f2, damping, drive, saturate, clamp, true);

                for (size_t i = 0; i < 4; ++i)
                {
                    f[i].process (x[i]);
                    const int l = int (i);
                    ASSERT_EQ (bitsOf (low.get (l)), bitsOf (f[i].low)) << "saturate " << saturate << " clamp " << clamp << " sample " << n;
                    ASSERT_EQ (bitsOf (high.get (l)), bitsOf (f[i].high));
                    ASSERT_EQ (bitsOf (band.get (l)), bitsOf (f[i].band));
                    ASSERT_EQ (bitsOf (notch.get (l)), bitsOf (f[i].notch));
                }
            }
        }
    }
}

// The renderer runs the two parallel filters of a group as one eight-lane
// vector: each lane must still be its own scalar filter, non-finite input and
// the clamps included.
TEST (DspFilterPassEightLane, MatchesTheScalarTwoPassForm)
{
    using DSP::Float8;
    std::array<StateVariableFilter, 8> f;
    // 32-byte alignment for Float8::load and store.
    alignas (32) float f2s[8], dampings[8], drives[8], zero[8] = {};
    for (size_t i = 0; i < 8; ++i)
    {
        // Cutoffs 60·(i² + 1), from 60 Hz to 3000 Hz, and Q from 0.7 to 7.7, so each lane behaves
        // differently.
        f[i] = makeFilter (48000.0, 60.0f * float (i * i + 1), 0.7f + float (i), true, true);
        f[i].drive = 0.02f * float (i);
        f2s[i] = f[i].f2;
        dampings[i] = f[i].damping;
        drives[i] = f[i].drive;
    }
    const Float8 f2 = Float8::load (f2s), damping = Float8::load (dampings), drive = Float8::load (drives);
    Float8 low = Float8::load (zero), high = low, band = low, notch = low;

    std::mt19937 rng (23);
    std::uniform_real_distribution<float> input (-2.0f, 2.0f);
    for (int n = 0; n < 2000; ++n)
    {
        alignas (32) float x[8], out[4][8];
        for (auto& v : x)
            v = (n % 300 == 0) ? 100.0f * input (rng) : input (rng);
        // NaN in lane 3 and infinity in lane 6 must not disturb the other lanes.
        if (n == 500)
            x[3] = std::numeric_limits<float>::quiet_NaN();
        if (n == 900)
            x[6] = std::numeric_limits<float>::infinity();
        const Float8 vx = Float8::load (x);
        DSP::stateVariablePass (vx, low, high, band, notch, f2, damping, drive, false, true, false);
        DSP::stateVariablePass (vx, low, high, band, notch, f2, damping, drive, false, true, true);
        // Stored to arrays so each lane can be compared to its scalar filter.
        low.store (out[0]);
        high.store (out[1]);
        band.store (out[2]);
        notch.store (out[3]);
        for (size_t i = 0; i < 8; ++i)
        {
            f[i].process (x[i]);
            ASSERT_EQ (bitsOf (out[0][i]), bitsOf (f[i].low)) << "sample " << n << " lane " << i;
            ASSERT_EQ (bitsOf (out[1][i]), bitsOf (f[i].high)) << "sample " << n << " lane " << i;
            ASSERT_EQ (bitsOf (out[2][i]), bitsOf (f[i].band)) << "sample " << n << " lane " << i;
            ASSERT_EQ (bitsOf (out[3][i]), bitsOf (f[i].notch)) << "sample " << n << " lane " << i;
        }
    }
}

} // namespace
