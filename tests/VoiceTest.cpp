#include "VoiceInternals.h"
#include "voice/VorlinVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
struct Group
{
    Group()
    {
        for (auto& v : voices)
            v.prepare (44100.0, 512);
    }

    void start (int lane, int note = 60)
    {
        voices[(size_t) lane].startNote (params, lfos, 0.0f, 0.0f, note, 0.8f);
    }

    void render (int numSamples)
    {
        std::vector<float> l ((size_t) std::max (numSamples, 1)), r ((size_t) std::max (numSamples, 1));
        VorlinVoice::processFour ({ &voices[0], &voices[1], &voices[2], &voices[3] }, *state, l.data(), r.data(), numSamples);
    }

    VoiceParameters params;
    GlobalVoiceValues& values = params.global;
    std::array<LfoValues, 4> lfos {};
    std::array<VorlinVoice, 4> voices;
    std::unique_ptr<VorlinVoice::BatchRenderState> state = std::make_unique<VorlinVoice::BatchRenderState>();
};
} // namespace

TEST (Voice, PrepareSetsTheFadeStepAndControlRate)
{
    VorlinVoice v;
    auto& s = internals (v);
    EXPECT_FLOAT_EQ (s.fadeStep5ms, 1.0f / 221.5f);
    v.prepare (48000.0, 256);
    EXPECT_FLOAT_EQ (s.fadeStep5ms, 1.0f / 241.0f);
    EXPECT_EQ (s.fadeStep, s.fadeStep5ms);
    EXPECT_DOUBLE_EQ (v.envelope (2).controlRate, 3000.0);
}

TEST (Voice, VolumeEnvelopeStaysSilentForTheFirstControlPeriod)
{
    Group g;
    g.start (0);
    g.render (16);
    EXPECT_EQ (g.voices[0].envelopeOutput (0), 0.0f);
    EXPECT_EQ (internals (g.voices[0]).controlCounter, 0);
    g.render (1);
    EXPECT_GT (g.voices[0].envelopeOutput (0), 0.0f);
    EXPECT_EQ (internals (g.voices[0]).controlCounter, 1);
}

TEST (Voice, ZeroSamplesChangeNothing)
{
    Group g;
    g.start (1);
    g.render (40);
    const auto before = internals (g.voices[1]).envOutput;
    const int counter = internals (g.voices[1]).controlCounter;
    g.render (0);
    EXPECT_EQ (internals (g.voices[1]).envOutput, before);
    EXPECT_EQ (internals (g.voices[1]).controlCounter, counter);
}

TEST (Voice, ReleasedVoiceBecomesFreeOnlyAfterItsOutputHasDecayed)
{
    Group g;
    g.values.envelopes[0].time[7] = 0.01f; // 27 steps
    g.start (2);
    g.start (3);
    g.render (200);
    g.voices[2].release();
    EXPECT_FALSE (internals (g.voices[2]).gate);

    int samples = 0;
    while (g.voices[2].envelope (0).running && samples < 10000)
    {
        g.render (1);
        ++samples;
    }
    // 200 = 12 * 16 + 8: the next control step is the 9th sample, the 27th step 26 periods later.
    EXPECT_EQ (samples, 9 + 26 * 16);
    EXPECT_TRUE (g.voices[2].isSounding());

    g.render (16);
    EXPECT_LE (g.voices[2].envelopeOutput (0), VorlinVoice::silenceThreshold);
    EXPECT_FALSE (g.voices[2].isSounding());
    EXPECT_TRUE (g.voices[3].isSounding()); // the neighbour lane goes on
}

TEST (Voice, FadingVoiceIsBusyUntilTheFadeEnds)
{
    Group g;
    g.values.envelopes[0].time[0] = 0.0005f;
    g.values.envelopes[0].time[7] = 0.0005f;
    g.start (0);
    g.render (64);
    g.voices[0].release();
    g.voices[0].fadeOut (1.0f / 100.5f);
    g.render (64); // the envelope has finished, the fade has not
    EXPECT_FALSE (g.voices[0].envelope (0).running);
    EXPECT_TRUE (g.voices[0].isSounding());
    g.render (36);
    EXPECT_TRUE (g.voices[0].isFading());
    g.render (1);
    EXPECT_FALSE (g.voices[0].isFading());
    EXPECT_FALSE (internals (g.voices[0]).active);
    EXPECT_EQ (internals (g.voices[0]).fadeGain, 0.0f);
}

TEST (Voice, StartingABusyVoiceRestartsItWithoutAFade)
{
    Group g;
    g.start (0, 60);
    g.render (300);
    g.voices[0].fadeOut (0.01f);
    g.start (0, 72);
    EXPECT_FALSE (g.voices[0].isFading());
    EXPECT_EQ (internals (g.voices[0]).fadeGain, 1.0f);
    EXPECT_EQ (g.voices[0].envelope (0).stage, 0);
    EXPECT_EQ (g.voices[0].envelopeOutput (0), 0.0f);
    EXPECT_EQ (internals (g.voices[0]).controlCounter, 0);
    EXPECT_DOUBLE_EQ (internals (g.voices[0]).noteFrequency, 440.0 * std::pow (2.0, 3.0 / 12.0));
}
