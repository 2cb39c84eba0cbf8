// A bank's path from its resonators to the output-filter inputs: the soft
// clipper, ring and FM routes, the filter-route split, bank pans, skipped
// banks and the resonator meters.

#include "VoiceTestSupport.h"

#include "voice/BankRoutes.h"
#include "voice/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using namespace VoiceTesting;
using DSP::FastMath::fastTanh;

//==============================================================================
// The route pieces

TEST (BankRoutePieces, FilterRouteWeights)
{
    struct Case { float route; BankRoutes::Weights ring, fm; };
    const Case cases[] = {
        { -3.0f, { 1.0f, 0.0f }, { 2.0f, 0.0f } },
        { -1.0f, { 1.0f, 0.0f }, { 2.0f, 0.0f } },
        { 0.0f, { 0.5f, 0.5f }, { 1.0f, 1.0f } },
        { 0.4f, { 0.3f, 0.7f }, { 0.6f, 1.4f } },
        { 1.0f, { 0.0f, 1.0f }, { 0.0f, 2.0f } },
        { 1.5f, { 0.0f, 1.0f }, { 0.0f, 2.0f } },
    };
    for (const auto& c : cases)
    {
        const auto ring = BankRoutes::ringWeights (c.route);
        const auto fm = BankRoutes::fmWeights (c.route);
        EXPECT_FLOAT_EQ (ring.w1, c.ring.w1) << c.route;
        EXPECT_FLOAT_EQ (ring.w2, c.ring.w2) << c.route;
        EXPECT_FLOAT_EQ (fm.w1, c.fm.w1) << c.route;
        EXPECT_FLOAT_EQ (fm.w2, c.fm.w2) << c.route;
    }
}

TEST (BankRoutePieces, RingFactorMixesDryAndRingModulatedSignal)
{
    for (float modulator : { -0.6f, -0.1f, 0.0f, 0.05f, 0.3f, 2.0f })
    {
        const float ring = fastTanh (8.0f * modulator);
        EXPECT_FLOAT_EQ (BankRoutes::ringFactor (1.0f, modulator), ring);
        EXPECT_FLOAT_EQ (BankRoutes::ringFactor (0.0f, modulator), 1.0f);
        EXPECT_FLOAT_EQ (BankRoutes::ringFactor (0.5f, modulator), 0.5f + 0.5f * ring);
    }
}

TEST (BankRoutePieces, SoftClipperAveragesFourPointsBetweenSamples)
{
    // Distortion 1 (drive 15): a steady 0.2 comes out at fastTanh(3) = 1.
    EXPECT_FLOAT_EQ (BankRoutes::distort (0.2f, 0.2f, 15.0f), 1.0f);
    // Drive 1 leaves a steady small signal nearly as it is, but still limits.
    EXPECT_FLOAT_EQ (BankRoutes::distort (0.01f, 0.01f, 1.0f), fastTanh (0.01f));
    EXPECT_FLOAT_EQ (BankRoutes::distort (10.0f, 10.0f, 1.0f), 1.0f);
    // A jump from 0 to 0.2 at drive 15: the points 0.2, 0.15, 0.1 and 0.05.
    const float expected = 0.25f * (fastTanh (3.0f) + fastTanh (2.25f) + fastTanh (1.5f) + fastTanh (0.75f));
    EXPECT_NEAR (BankRoutes::distort (0.2f, 0.0f, 15.0f), expected, 1e-6f);
    EXPECT_NEAR (BankRoutes::distort (-0.2f, 0.0f, 15.0f), -expected, 1e-6f);
}

// The renderer's eight- and sixteen-lane forms of the clipper must give the
// four-lane bits, clamped arguments (beyond +-4) and NaN included.
TEST (BankRoutePieces, SoftClipperWideFormsGiveTheFourLaneBits)
{
    using DSP::Float4;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> signal (-1.5f, 1.5f), drive (1.0f, 15.0f);
    auto bits = [] (float x) { uint32_t u; std::memcpy (&u, &x, sizeof u); return u; };
    for (int n = 0; n < 5000; ++n)
    {
        const Float4 c = Float4::fromLanes (signal (rng), signal (rng), n == 7 ? std::nanf ("") : signal (rng), 0.0f);
        const Float4 p = Float4::fromLanes (signal (rng), signal (rng), signal (rng), n % 2 ? -0.0f : 0.3f);
        const Float4 d = Float4::fromLanes (drive (rng), drive (rng), drive (rng), drive (rng));
        const Float4 four = BankRoutes::distort (c, p, d), eight = BankRoutes::distortEightLane (c, p, d),
                     sixteen = BankRoutes::distortSixteenLane (c, p, d);
        for (int lane = 0; lane < 4; ++lane)
        {
            ASSERT_EQ (bits (four.get (lane)), bits (eight.get (lane))) << n << " lane " << lane;
            ASSERT_EQ (bits (four.get (lane)), bits (sixteen.get (lane))) << n << " lane " << lane;
        }
    }
}

TEST (BankRoutePieces, FmStepDelaysByOneToSpanTimesAmountPlusOneSamples)
{
    // A ramp through a 443-sample line (44.1 kHz): y = x - delay once filled.
    struct Case { float modulator, amount, delay; };
    const Case cases[] = {
        { 0.0f, 1.0f, 221.5f },  // t = 0.5: 1 + 0.5 * 441
        { -1.0f, 1.0f, 1.0f },   // m < -4: t = 0
        { 1.0f, 1.0f, 442.0f },  // m > 4: t = amount, 441 + 1 samples (10 ms)
        { 1.0f, 0.5f, 221.5f },
        { 0.1f, 1.0f, 1.0f + 441.0f * (0.5f * fastTanh (0.8f) + 0.5f) }, // m = 0.8
    };
    for (const auto& c : cases)
    {
        std::vector<float> line (443, 0.0f);
        int write = 0;
        for (int n = 0; n < 1000; ++n)
        {
            const float x = (float) n;
            const float y = BankRoutes::fmStep (line, write, x, c.modulator, c.amount);
            ASSERT_EQ (write, (n + 1) % 443);
            if (n >= 450)
            {
                const float delayed = x - c.delay;
                ASSERT_NEAR (y, x * (1.0f - c.amount) + c.amount * delayed, 2e-3f) << "modulator " << c.modulator << ", sample " << n;
            }
        }
    }

    // The shortest line: span 2, so at most 3 samples of delay.
    std::vector<float> tiny (4, 0.0f);
    int write = 0;
    float y = 0.0f;
    for (int n = 0; n < 10; ++n)
        y = BankRoutes::fmStep (tiny, write, (float) n, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ (y, 6.0f);
}

TEST (BankRoutePieces, BankPanBalanceLaw)
{
    struct Case { float pan, left, right; };
    const Case cases[] = {
        { -2.0f, 1.0f, 0.0f }, { -1.0f, 1.0f, 0.0f }, { -0.25f, 1.0f, 0.75f }, { 0.0f, 1.0f, 1.0f },
        { 0.5f, 0.5f, 1.0f },  { 1.0f, 0.0f, 1.0f },  { 4.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (BankRoutes::panLeft (c.pan), c.left) << c.pan;
        EXPECT_FLOAT_EQ (BankRoutes::panRight (c.pan), c.right) << c.pan;
    }
}

//==============================================================================
// In the voice

namespace
{
// Bank 2 alone (banks 1 and 3 silent), peak excited, flat envelope.
Stereo renderBank2 (int mode, float amountA, float route, int length)
{
    Group g;
    flatVolumeEnvelope (g.params);
    peakOnly (g.params);
    for (auto& r : g.params.resonators[0])
        r.gain = -1000.0f; // bank 1 computes but is silent
    g.params.banks[2].level = 0.0f;
    g.params.banks[1].filterRoute = route;
    g.params.global.modRouteMode = mode;
    g.params.global.modRouteAmountA = amountA;
    g.start (0);
    return g.render (length);
}
} // namespace

TEST (BankSignalPath, RingAndFmModesSplitAnUnmodulatedBankAlike)
{
    for (float route : { -1.0f, 0.0f, 0.4f, 2.0f })
    {
        const auto ring = renderBank2 (0, 0.0f, route, 400);
        const auto fm = renderBank2 (2, 0.0f, route, 400);
        ASSERT_GT (peakOf (ring.left), 1e-3f);
        EXPECT_LE (maxDifference (ring.left, fm.left), 1e-6f * peakOf (ring.left)) << route;
        EXPECT_LE (maxDifference (ring.right, fm.right), 1e-6f * peakOf (ring.right)) << route;
    }
}

TEST (BankSignalPath, FmWithASilentModulatorDelaysTheBankByHalfTheSpan)
{
    // m = 0, t = 0.5: bank 2 is replaced by itself 221.5 samples late. The
    // output filters are linear, so the output is delayed the same way.
    const auto dry = renderBank2 (2, 0.0f, 0.0f, 900);
    const auto delayed = renderBank2 (2, 1.0f, 0.0f, 900);
    const float scale = peakOf (dry.left);
    for (size_t n = 260; n < 900; ++n)
    {
        const float expected = 0.5f * (dry.left[n - 221] + dry.left[n - 222]);
        ASSERT_NEAR (delayed.left[n], expected, 2e-5f * scale) << n;
    }
}

TEST (BankSignalPath, SkippedBanksKeepTheirStatesAndRouteSourcesAreComputed)
{
    struct Case { float level0, amountA, amountB; int mode; bool bank0Runs, bank2Runs; };
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0, false, true },     // level 0 and no route source: skipped
        { 0.0f, 0.5f, 0.0f, 0, true, true },      // level 0 but modulating bank 2
        { 0.0f, 0.5f, 0.0f, 3, true, true },
        { 0.0001f, 0.0f, 0.0f, 0, true, true },   // the threshold itself is heard
        { 0.00009f, 0.0f, 0.0f, 2, false, true },
        { 0.8f, 0.0f, 0.0f, 0, true, false },     // bank 3 at level 0 is never a route source
    };
    for (const auto& c : cases)
    {
        Group g;
        g.params.banks[0].level = c.level0;
        if (! c.bank2Runs)
            g.params.banks[2].level = 0.0f;
        g.params.global.modRouteMode = c.mode;
        g.params.global.modRouteAmountA = c.amountA;
        g.params.global.modRouteAmountB = 1.0f;
        g.start (0);
        internals (g.voices[0]).prevOutput = { 0.125f, 0.125f, 0.125f };
        g.render (200);
        const auto& v = g.voices[0];
        const auto& s = internals (v);
        EXPECT_EQ (s.banks[0].buf0[1] != 0.0f, c.bank0Runs) << c.level0 << " / A " << c.amountA;
        EXPECT_EQ (s.prevOutput[0] != 0.125f, c.bank0Runs);
        EXPECT_EQ (s.banks[0].meterCounter != 0, c.bank0Runs);
        EXPECT_EQ (s.banks[2].buf0[1] != 0.0f, c.bank2Runs);
        EXPECT_EQ (s.prevOutput[2] != 0.125f, c.bank2Runs);
    }
}

TEST (BankSignalPath, MetersSampleEachResonatorThirtyTimesASecond)
{
    Group g;
    g.start (0);
    auto& v = g.voices[0];
    const auto& bank = internals (v).banks[1];

    g.render (1);
    EXPECT_EQ (bank.meterCounter, 1);
    EXPECT_EQ (bank.meter, (std::array<double, 4> {})); // the first sample's output is 0
    g.render (1468);
    EXPECT_EQ (bank.meterCounter, 1469);
    g.render (1);
    EXPECT_EQ (bank.meterCounter, 0);
    EXPECT_EQ (bank.meter, (std::array<double, 4> {}));

    // Sample 1470 reads each resonator's output, gain * (buf0 - buf1) of the
    // states before the step.
    std::array<double, 4> expected {};
    for (size_t k = 0; k < 4; ++k)
        expected[k] = std::fabs (bank.gain[k] * (bank.buf0[k] - bank.buf1[k]));
    g.render (1);
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_GT (expected[k], 0.0);
        EXPECT_NEAR (bank.meter[k], expected[k], expected[k] * 1e-6) << k;
    }

    // A quiet resonator's meter falls by exp(-2/3) per update.
    for (int k = 0; k < 4; ++k)
        v.applyResonatorValues (1, k, { k, 0.0f, 0.9283178f, -1000.0f });
    g.render (1470);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (bank.meter[k], expected[k] * 0.513417119032592, expected[k] * 1e-6) << k;
    EXPECT_EQ (bank.meterCounter, 1);
}
