#include "engine/OutputChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct Chain
{
    explicit Chain (double rate = 48000.0, float delayMs = 250.0f, float masterDb = 0.0f, float feedback = 0.0f, float mix = 0.0f, float spread = 0.0f)
        : delayTime (delayMs)
    {
        chain.prepare (rate);
        chain.jumpTo (delayMs, masterDb, feedback, mix, spread);
    }

    void run (std::vector<float>& l, std::vector<float>& r, bool limiter = true)
    {
        chain.process (l.data(), r.data(), (int) l.size(), delayTime, limiter);
    }

    OutputChain chain;
    float delayTime;
};
} // namespace

TEST (OutputChain, MasterLevelInDecibels)
{
    EXPECT_FLOAT_EQ (OutputChain::masterGainForDb (-60.0f), 0.001f);
    EXPECT_FLOAT_EQ (OutputChain::masterGainForDb (0.0f), 1.0f);
    EXPECT_NEAR (OutputChain::masterGainForDb (12.0f), 3.9810717f, 1e-5f);
    EXPECT_EQ (OutputChain::masterGainForDb (-120.0f), 0.0f);

    Chain c (48000.0, 250.0f, -60.0f);
    std::vector<float> l (64, 0.5f), r (64, -0.5f);
    c.run (l, r);
    EXPECT_FLOAT_EQ (l[10], 0.0005f);
    EXPECT_FLOAT_EQ (r[63], -0.0005f);
}

TEST (OutputChain, DelayReadsTheSpreadTimesAndFeedsEachSideBack)
{
    // 1 ms with full spread: the left side is held at 1 sample, the right
    // reads 1 ms + 30 ms = 1488 samples at 48 kHz.
    Chain c (48000.0, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f);
    std::vector<float> l (4000, 0.0f), r (4000, 0.0f);
    l[0] = r[0] = 1.0f;
    c.run (l, r, false);

    EXPECT_FLOAT_EQ (l[1], 1.0f);      // one sample late
    EXPECT_FLOAT_EQ (l[2], 0.5f);      // and fed back
    EXPECT_FLOAT_EQ (l[0], 0.0f);      // fully wet
    EXPECT_FLOAT_EQ (r[1488], 1.0f);
    EXPECT_FLOAT_EQ (r[1487], 0.0f);
    EXPECT_FLOAT_EQ (r[2976], 0.5f);
}

TEST (OutputChain, DelayRunsAtZeroMixAndIsThereWhenTheMixRises)
{
    Chain c (48000.0, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    std::vector<float> l (480, 0.0f), r (480, 0.0f);
    l[0] = r[0] = 1.0f;
    c.run (l, r, false);
    EXPECT_FLOAT_EQ (l[0], 1.0f); // dry only

    // Raise the mix; its 20 ms ramp is at full after 960 samples.
    c.chain.setTargets (0.0f, 0.0f, 1.0f, 0.0f);
    std::vector<float> l2 (1, 0.0f), r2 (1, 0.0f);
    c.run (l2, r2, false); // sample 480: the echo of sample 0 (480 samples = 10 ms)
    EXPECT_GT (l2[0], 0.0f);
    EXPECT_LT (l2[0], 0.01f); // first step of the ramp
}

TEST (OutputChain, LimiterHoldsAFullScaleSquareAtTheCeiling)
{
    Chain c (48000.0);
    const int n = 48000;
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
        l[(size_t) i] = r[(size_t) i] = (i / 50) % 2 == 0 ? 1.0f : -1.0f;
    c.run (l, r);

    float maxAbs = 0.0f;
    for (float x : l)
        maxAbs = std::max (maxAbs, std::fabs (x));
    EXPECT_LT (maxAbs, 1.0f);
    // Settled within tens of milliseconds: 50 ms on, it sits at 0.94.
    for (int i = 2400; i < n; i += 97)
        EXPECT_NEAR (std::fabs (l[(size_t) i]), 0.94f, 1e-3f) << i;
    EXPECT_NEAR (c.chain.getLimiterGain(), 0.94f, 1e-4f);
}

TEST (OutputChain, LimiterBendsPeaksAndNeverReachesOne)
{
    Chain c (48000.0, 250.0f, 12.0f);
    std::vector<float> l (256, 0.0f), r (256, 0.0f);
    for (int i = 0; i < 256; i += 16)
        l[(size_t) i] = 100.0f;
    c.run (l, r);
    for (float x : l)
    {
        EXPECT_LT (std::fabs (x), 1.0f);
        EXPECT_TRUE (std::isfinite (x));
    }
    // Never raises a quiet signal.
    Chain quiet (48000.0);
    std::vector<float> a (256, 0.3f), b (256, 0.3f);
    quiet.run (a, b);
    EXPECT_FLOAT_EQ (a[200], 0.3f);

    // Off: the signal passes untouched.
    Chain off (48000.0);
    std::vector<float> x (4, 3.0f), y (4, 3.0f);
    off.run (x, y, false);
    EXPECT_FLOAT_EQ (x[3], 3.0f);
}

TEST (OutputChain, MetersDecayAndScopeDecimationRestartsEachBlock)
{
    Chain c (48000.0);
    std::vector<float> l (3, 0.5f), r (3, 0.25f);
    c.run (l, r);
    EXPECT_FLOAT_EQ (c.chain.meterLeft.load(), 0.5f);
    EXPECT_FLOAT_EQ (c.chain.meterRight.load(), 0.25f);
    EXPECT_EQ (c.chain.scopeWrite.load(), 2); // samples 0 and 2 of a 3-sample block
    EXPECT_FLOAT_EQ (c.chain.scopeRing[0], 0.375f);

    std::vector<float> silentL (3, 0.0f), silentR (3, 0.0f);
    c.run (silentL, silentR);
    EXPECT_EQ (c.chain.scopeWrite.load(), 4);
    const float decay3 = std::pow (std::exp (-1.0f / (0.45f * 48000.0f)), 3.0f);
    EXPECT_NEAR (c.chain.meterLeft.load(), 0.5f * decay3, 1e-6f);

    // 0.45 s of silence takes a meter down by 1/e.
    std::vector<float> longL (21600, 0.0f), longR (21600, 0.0f);
    c.run (longL, longR);
    EXPECT_NEAR (c.chain.meterLeft.load(), 0.5f * decay3 * std::exp (-1.0f), 1e-4f);

    // The ring wraps at 512.
    for (int k = 0; k < 300; ++k)
        c.run (silentL, silentR);
    EXPECT_EQ (c.chain.scopeWrite.load(), (4 + 10800 + 600) % 512);
}

TEST (OutputChain, UnpreparedChainAppliesOnlyLevelAndLimiter)
{
    OutputChain chain;
    chain.setTargets (0.0f, 0.35f, 0.25f, 0.25f); // without a ramp: straight to the targets
    std::vector<float> l (8, 0.5f), r (8, 0.5f);
    chain.process (l.data(), r.data(), 8, 250.0f, true);
    EXPECT_EQ (chain.getDelayLength(), 0);
    EXPECT_FLOAT_EQ (l[7], 0.5f);
}
