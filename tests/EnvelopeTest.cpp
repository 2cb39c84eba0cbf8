/*
 * Drives MultiStageEnvelope directly through its public members: prepare fixes the sample rate,
 * setStages turns each of the eight stage times, levels and curves into step counts, step sizes,
 * exponents and curve tables, start and release place the position, and each step call advances
 * one control step and returns the level. The control rate is the sample rate over 16: 44100 Hz
 * gives 2756.25 steps per second and 48000 Hz gives 3000. The cases check rounding of stage
 * lengths, curve shapes, the held-note loop, the release and how a rebuild made while the envelope
 * runs keeps its position and play head.
 */
#include "voice/MultiStageEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// All stage times are equal. The level goes to 1 in stage 0, holds at 0.72, and stage 7 ends at 0.
// All curves are straight.
EnvelopeStageValues flatStages (float time)
{
    EnvelopeStageValues v;
    v.time.fill (time);
    v.level = { 1.0f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.72f, 0.0f };
    v.curve.fill (0.0f);
    return v;
}

// prepare comes before setStages so that step counts use this sample rate.
MultiStageEnvelope makeEnvelope (const EnvelopeStageValues& values, double sampleRate = 44100.0)
{
    MultiStageEnvelope env;
    env.prepare (sampleRate);
    env.setStages (values);
    return env;
}

// Collects the level returned by each of the steps.
std::vector<float> run (MultiStageEnvelope& env, int numSteps)
{
    std::vector<float> out;
    for (int i = 0; i < numSteps; ++i)
        out.push_back (env.step());
    return out;
}
} // namespace

TEST (Envelope, StageLengthsAtTheControlRate)
{
    // steps = trunc (time × rate / 16), with the time first raised to at least 0.5 ms, and
    // stepSize = 1 / steps. For example, 0.3 × 2756.25 = 826.875 gives 826, and 0.0001 s is raised
    // to 0.0005 s, which is 1.5 steps and so 1 step at 48 kHz.
    struct { double rate; float time; int steps; float stepSize; } cases[] = {
        { 44100.0, 0.01f, 27, 1.0f / 27.0f },   // trunc(27.5625)
        { 44100.0, 0.0005f, 1, 1.0f },          // trunc(1.378): one step
        { 44100.0, 0.3f, 826, 1.0f / 826.0f },
        { 48000.0, 1.0f, 3000, 1.0f / 3000.0f },
        { 48000.0, 0.0001f, 1, 1.0f },          // below the 0.5 ms floor: clamped up
    };
    for (const auto& c : cases)
    {
        auto values = flatStages (0.2f);
        values.time[3] = c.time;
        auto env = makeEnvelope (values, c.rate);
        EXPECT_EQ (env.steps[3], c.steps) << c.rate << " " << c.time;
        EXPECT_FLOAT_EQ (env.stepSize[3], c.stepSize) << c.rate << " " << c.time;
    }

    auto env = makeEnvelope (flatStages (0.2f), 44100.0);
    EXPECT_DOUBLE_EQ (env.controlRate, 2756.25);
}

TEST (Envelope, LinearStageVisitsEvenStepsAndLandsOnItsLevel)
{
    // 4 steps at 2756.25 steps/s.
    auto values = flatStages (0.2f);
    // A tiny margin above 4 steps, so that float rounding cannot truncate the count to 3.
    values.time[0] = 4.0f / 2756.25f + 1.0e-6f;
    auto env = makeEnvelope (values);
    ASSERT_EQ (env.steps[0], 4);
    env.start();

    const auto out = run (env, 4);
    // The fourth step lands exactly on the target 1.0 and moves on to stage 1.
    const float expected[] = { 0.0f, 0.25f, 0.5f, 1.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ (out[(size_t) i], expected[i]) << i;
    EXPECT_EQ (env.stage, 1);
}

TEST (Envelope, CurvesBendTheSegmentAsAPower)
{
    // The exponent is 2^(−3c): c = 0.5 gives 2^(−1.5) ≈ 0.354, and c = −0.3 gives 2^0.9 ≈ 1.866.
    struct { float curve; float power; } cases[] = { { 1.0f, 0.125f }, { -1.0f, 8.0f }, { 0.5f, 0.35355339f }, { -0.3f, 1.8660659f } };
    for (const auto& c : cases)
    {
        auto values = flatStages (0.2f);
        values.curve[2] = c.curve;
        auto env = makeEnvelope (values);
        EXPECT_NEAR (env.exponent[2], c.power, 1.0e-6f * c.power);
        for (float t : { 0.0f, 0.001f, 0.01f, 0.1f, 0.37f, 0.5f, 0.9f, 0.999f, 1.0f })
            EXPECT_NEAR (env.shape (2, t), std::pow (t, c.power), 2.0e-3f) << c.curve << " t=" << t;
        // Out-of-range progress maps to the ends of the table.
        EXPECT_EQ (env.shape (2, -0.5f), env.curveTable[2][0]);
        EXPECT_EQ (env.shape (2, 1.5f), env.curveTable[2][1024]);
    }

    // Curve 0 is exactly linear and clamped.
    auto env = makeEnvelope (flatStages (0.2f));
    // With curve 0 the progress is used exactly as it is, only kept within 0..1.
    EXPECT_EQ (env.shape (4, 0.3f), 0.3f);
    EXPECT_EQ (env.shape (4, -0.1f), 0.0f);
    EXPECT_EQ (env.shape (4, 1.1f), 1.0f);
}

TEST (Envelope, FirstStepReturnsTheStartLevel)
{
    auto env = makeEnvelope (flatStages (0.2f));
    env.start();
    EXPECT_EQ (env.step(), 0.0f);
    EXPECT_GT (env.step(), 0.0f);
}

TEST (Envelope, ZeroAttackStartsInTheSecondStage)
{
    auto values = flatStages (0.2f);
    // With no attack time, start skips to stage 1 at stage 0's level.
    values.time[0] = 0.0f;
    values.level[0] = 0.8f;
    auto env = makeEnvelope (values);
    env.start();
    EXPECT_EQ (env.stage, 1);
    EXPECT_EQ (env.value, 0.8f);
    EXPECT_EQ (env.startLevel, 0.8f);
    EXPECT_EQ (env.remaining, env.steps[1]);
}

TEST (Envelope, LevelsAreClampedAndTheReleaseAlwaysEndsAtZero)
{
    auto values = flatStages (0.2f);
    // Levels are kept in 0..1, the last level is forced to 0, and curves stop at 1.
    values.level[0] = 1.3f;
    values.level[1] = -0.2f;
    values.level[7] = 0.5f;
    values.curve[5] = 4.0f;
    auto env = makeEnvelope (values);
    EXPECT_EQ (env.level[0], 1.0f);
    EXPECT_EQ (env.level[1], 0.0f);
    EXPECT_EQ (env.level[7], 0.0f);
    EXPECT_EQ (env.curve[5], 1.0f);
}

TEST (Envelope, HeldNoteLoopsStagesThreeToSeven)
{
    // 0.0005 s is 1.378 steps at 44.1 kHz, so one step.
    auto values = flatStages (0.0005f); // one step per stage
    values.level = { 1.0f, 0.5f, 1.0f, 0.2f, 1.0f, 0.2f, 1.0f, 0.0f };
    auto env = makeEnvelope (values);
    env.start();

    // Two entry stages, then three laps of the five looping stages. Stage 7 is never reached while
    // the note is held.
    const auto out = run (env, 2 + 5 * 3);
    // Stages 0, 1, then 2..6 repeating.
    const float expected[] = { 1.0f, 0.5f, 1.0f, 0.2f, 1.0f, 0.2f, 1.0f, 1.0f, 0.2f, 1.0f, 0.2f, 1.0f, 1.0f, 0.2f, 1.0f, 0.2f, 1.0f };
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (out[i], expected[i]) << i;
    EXPECT_TRUE (env.running);
}

TEST (Envelope, ReleaseContinuesFromThePresentLevel)
{
    auto values = flatStages (0.2f);
    // 10 steps for the attack and 5 for the release, with the same margin against truncation.
    values.time[0] = 10.0f / 2756.25f + 1.0e-6f; // 10 steps
    values.time[7] = 5.0f / 2756.25f + 1.0e-6f;  // 5 steps
    auto env = makeEnvelope (values);
    ASSERT_EQ (env.steps[0], 10);
    ASSERT_EQ (env.steps[7], 5);
    env.start();
    // Five steps return 0, 0.1, 0.2, 0.3 and 0.4.
    run (env, 5); // value 0.4 after the fifth step
    ASSERT_FLOAT_EQ (env.value, 0.4f);

    // The release jumps to stage 7 from the present value, with all of its steps still to run.
    env.release();
    EXPECT_EQ (env.stage, 7);
    EXPECT_FLOAT_EQ (env.startLevel, 0.4f);
    EXPECT_EQ (env.remaining, 5);

    const auto out = run (env, 5);
    // Each step falls by 0.4 / 5 = 0.08, and the fifth step lands on 0 and stops the envelope.
    const float expected[] = { 0.4f, 0.32f, 0.24f, 0.16f, 0.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (out[(size_t) i], expected[i], 1.0e-6f) << i;
    EXPECT_FALSE (env.running);
    EXPECT_EQ (env.step(), 0.0f);

    // A stopped envelope ignores a further release.
    env.release();
    EXPECT_FALSE (env.running);
}

TEST (Envelope, RebuildKeepsThePositionAndShorteningMapsToTheTableStart)
{
    auto values = flatStages (0.2f);
    values.curve[0] = -1.0f;
    auto env = makeEnvelope (values);
    env.start();
    // 0.2 s is 551 steps, so after 100 steps the envelope is still in stage 0.
    run (env, 100);
    const int stage = env.stage, remaining = env.remaining;
    const float value = env.value;

    // The 449 steps still to run now exceed the 2 steps the stage has.
    values.time[0] = 0.001f; // now 2 steps, fewer than remain
    env.setStages (values);
    EXPECT_EQ (env.stage, stage);
    EXPECT_EQ (env.remaining, remaining);
    EXPECT_EQ (env.value, value);

    // t < 0: the shaped progress is the table start, i.e. the start level.
    env.step();
    EXPECT_EQ (env.value, env.startLevel);
}

TEST (Envelope, CurveTablesFollowCurveChanges)
{
    auto values = flatStages (0.2f);
    auto env = makeEnvelope (values);
    // A value from the middle of the table while the curve is straight.
    const float linear = env.curveTable[3][512];

    values.curve[3] = 1.0f;
    env.setStages (values);
    EXPECT_NEAR (env.curveTable[3][512], std::pow (0.5f, 0.25f), 1.0e-6f);
    EXPECT_NE (env.curveTable[3][512], linear);

    values.curve[3] = 0.0f;
    env.setStages (values);
    EXPECT_EQ (env.curveTable[3][512], linear);
}

// The play head: seconds along the stages, never before the current stage's
// start even when that stage was shortened while it ran.
TEST (Envelope, PlayPositionWalksTheStages)
{
    auto values = flatStages (0.2f);
    values.time[0] = 0.1f;
    // 0.1 s is 300 steps and each 0.2 s stage is 600 steps at 3000 steps per second.
    auto env = makeEnvelope (values, 48000.0); // 3000 steps/s: 300 and 600 per stage
    env.start();
    EXPECT_EQ (env.playPosition(), 0.0f);

    // 150 / 3000 = 0.05 s.
    run (env, 150);
    EXPECT_NEAR (env.playPosition(), 0.05f, 1.0e-6f);
    // 300 steps finish stage 0 and 300 more go into stage 1: 0.1 + 0.1 = 0.2 s.
    run (env, 150 + 300);
    EXPECT_EQ (env.stage, 1);
    EXPECT_NEAR (env.playPosition(), 0.2f, 1.0e-6f);

    values.time[1] = 0.01f; // 30 steps; 300 still to go
    env.setStages (values);
    // 300 steps still remain of a stage now 30 steps long, so the position is held at the stage's
    // start, 0.1 s.
    EXPECT_NEAR (env.playPosition(), 0.1f, 1.0e-6f);
    run (env, 300);
    EXPECT_EQ (env.stage, 2);
    // Stage 2 starts after 0.1 + 0.01 = 0.11 s.
    EXPECT_NEAR (env.playPosition(), 0.11f, 1.0e-6f);

    env.release();
    // After a release the position is the start of stage 7: 0.11 s plus five stages of 0.2 s.
    EXPECT_NEAR (env.playPosition(), 0.11f + 5 * 0.2f, 1.0e-5f);
    run (env, 600);
    EXPECT_FALSE (env.running);
    // Once the release has run out, the position still reads the release's start.
    EXPECT_NEAR (env.playPosition(), 0.11f + 5 * 0.2f, 1.0e-5f);
}
