// Voice modulation: routing lists and sources of the matrix, per-voice and
// free-running LFOs, the vibrato oscillator and its fade-in, and the smoothing
// of the route amounts A and B.

#include "VoiceTestSupport.h"

#include "engine/Parameters.h"
#include "voice/dsp/FastMath.h"
#include "voice/dsp/LfoWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace VoiceTesting;

// The matrix's numbers are the slots' stored choice indices: each name must
// stand where its number points in the parameter's list.
TEST (VoiceMatrix, SourceAndDestinationNumbersAreTheChoiceIndices)
{
    const auto& sources = Params::modSourceNames();
    ASSERT_EQ (sources.size(), Mod::numSources);
    struct Named { int index; const char* name; };
    for (const auto& c : { Named { Mod::volumeEnvelope, "Vol Env" }, Named { Mod::envelope (3), "Env 3" }, Named { Mod::lfo1, "LFO 1" },
                           Named { Mod::lfo (3), "LFO 4" }, Named { Mod::velocity, "Velocity" }, Named { Mod::pitchBend, "Pitch Bend" },
                           Named { Mod::modWheel, "Mod Wheel" }, Named { Mod::aftertouch, "Aftertouch" },
                           Named { Mod::key, "Key" }, Named { Mod::timbre, "Timbre" } })
        EXPECT_EQ (sources[c.index], juce::String (c.name)) << c.index;

    const auto& destinations = Params::modDestinationNames();
    ASSERT_EQ (destinations.size(), Mod::numDestinations);
    for (const auto& c : { Named { Mod::bankPitch (0), "Bank 1 Pitch" }, Named { Mod::bankPitch (2), "Bank 3 Pitch" },
                           Named { Mod::bankVolume (0), "Bank 1 Volume" }, Named { Mod::bankVolume (2), "Bank 3 Volume" },
                           Named { Mod::modA, "Mod A" }, Named { Mod::modB, "Mod B" },
                           Named { Mod::filterCutoff (0), "Filter 1 Cutoff" }, Named { Mod::filterCutoff (1), "Filter 2 Cutoff" },
                           Named { Mod::noiseVolume, "Noise Vol" }, Named { Mod::bankFineTune (0), "Bank 1 Fine Tune" },
                           Named { Mod::bankFineTune (2), "Bank 3 Fine Tune" }, Named { Mod::bankVibratoDepth (0), "Bank 1 Vibrato Depth" },
                           Named { Mod::bankVibratoDepth (2), "Bank 3 Vibrato Depth" } })
        EXPECT_EQ (destinations[c.index], juce::String (c.name)) << c.index;
}

TEST (VoiceMatrix, RoutingKeepsEnabledSlotsWithValidDestinationsInSlotOrder)
{
    VorlinVoice v;
    auto& s = internals (v);
    std::array<ModSlotValues, 8> slots {};
    slots[0] = slot (Mod::modWheel, Mod::bank3VibratoDepth, 0.5f);
    slots[1] = slot (Mod::modWheel, Mod::numDestinations, 0.5f);
    slots[2] = slot (Mod::modWheel, -1, 0.5f);
    slots[3] = slot (Mod::modWheel, Mod::bank2Volume, 0.5f, false);
    slots[4] = slot (Mod::velocity, Mod::bank2Volume, 0.25f);
    slots[5] = slot (99, Mod::noiseVolume, 1.0f); // sources are not checked here
    slots[7] = slot (Mod::pitchBend, Mod::bank2Volume, -1.0f);
    v.applyModSlots (slots);

    for (int d = 0; d < Mod::numDestinations; ++d)
    {
        const int expected = d == Mod::bank2Volume ? 2 : (d == Mod::bank3VibratoDepth || d == Mod::noiseVolume ? 1 : 0);
        EXPECT_EQ (s.routeCount[(size_t) d], expected) << d;
        EXPECT_EQ (s.hasModulation[(size_t) d], expected > 0) << d;
    }
    EXPECT_EQ (s.routeList[Mod::bank2Volume][0], 4);
    EXPECT_EQ (s.routeList[Mod::bank2Volume][1], 7);
    EXPECT_EQ (s.routeList[Mod::bank3VibratoDepth][0], 0);

    // Rebuilding forgets what is no longer there.
    slots[4].enabled = false;
    slots[0].destination = Mod::bank1Volume;
    v.applyModSlots (slots);
    EXPECT_EQ (s.routeCount[Mod::bank2Volume], 1);
    EXPECT_EQ (s.routeList[Mod::bank2Volume][0], 7);
    EXPECT_FALSE (s.hasModulation[Mod::bank3VibratoDepth]);
    EXPECT_TRUE (s.hasModulation[Mod::bank1Volume]);
}

TEST (VoiceMatrix, EachSourceReadsItsOwnValue)
{
    VorlinVoice v;
    auto& s = internals (v);
    s.envOutput = { 0.1f, 0.2f, 0.3f, 0.4f };
    s.lfoValue = { 0.5f, -0.6f, 0.7f, -0.8f };
    s.velocity = 0.9f;
    v.setPerformanceControls (-0.25f, 0.75f);
    s.note = 84;
    v.setExpression ({ 0.0f, 0.3f, 0.65f }, true);
    const float expected[] = { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, -0.6f, 0.7f, -0.8f, 0.9f, -0.25f, 0.75f, 0.3f, 24.0f / 36.0f, 0.65f, 0.0f, 0.0f };

    // In the stored order, then two numbers past the last source.
    for (int source = -1; source <= Mod::numSources + 1; ++source)
    {
        std::array<ModSlotValues, 8> slots {};
        slots[2] = slot (source, Mod::bank3FineTune, 2.0f);
        v.applyModSlots (slots);
        const float value = source >= 0 ? expected[source] : 0.0f;
        EXPECT_FLOAT_EQ (VoiceInternals::modulationForDestination (v, Mod::bank3FineTune), 2.0f * value) << "source " << source;
        EXPECT_EQ (VoiceInternals::modulationForDestination (v, Mod::bank2FineTune), 0.0f);
    }

    // Two slots on one destination add up.
    std::array<ModSlotValues, 8> slots {};
    slots[1] = slot (Mod::velocity, Mod::filter2Cutoff, 0.5f);
    slots[6] = slot (Mod::modWheel, Mod::filter2Cutoff, -2.0f);
    v.applyModSlots (slots);
    EXPECT_FLOAT_EQ (VoiceInternals::modulationForDestination (v, Mod::filter2Cutoff), 0.45f - 1.5f);
    EXPECT_EQ (VoiceInternals::modulationForDestination (v, Mod::numDestinations), 0.0f);
    EXPECT_EQ (VoiceInternals::modulationForDestination (v, -1), 0.0f);
}

TEST (VoiceMatrix, EachVoiceOfAGroupUsesItsOwnSourceValues)
{
    Group g;
    g.params.filters[0].cutoff = 1000.0f;
    g.params.slots[0] = slot (Mod::velocity, Mod::filter1Cutoff, 0.5f);
    g.start (0, 60, 1.0f);
    g.start (1, 64, 0.5f);
    g.start (3, 67, 0.0f);
    g.render (2);
    EXPECT_NEAR (internals (g.voices[0]).filters[0].svf.cutoff, 4000.0f, 0.01f);
    EXPECT_NEAR (internals (g.voices[1]).filters[0].svf.cutoff, 2000.0f, 0.01f);
    EXPECT_NEAR (internals (g.voices[3]).filters[0].svf.cutoff, 1000.0f, 0.01f);
}

//==============================================================================
// Route amounts

TEST (VoiceRouteAmounts, SmoothingIsAOneMillisecondOnePole)
{
    Group g;
    g.params.slots[0] = slot (Mod::velocity, Mod::modA, 1.0f);
    g.start (0);
    EXPECT_EQ (internals (g.voices[0]).smoothedA, 0.0f); // the base amount
    const float c = internals (g.voices[0]).smoothingCoefficient;
    EXPECT_NEAR (c, 0.0224206f, 1e-6f);

    g.render (44);
    EXPECT_NEAR (internals (g.voices[0]).smoothedA, 1.0f - std::pow (1.0f - c, 44.0f), 1e-5f);
    EXPECT_NEAR (internals (g.voices[0]).smoothedA, 0.63f, 0.01f); // one time constant
    EXPECT_EQ (internals (g.voices[0]).smoothedB, 0.0f);
}

TEST (VoiceRouteAmounts, BaseAndModulationAreLimitedToZeroAndOne)
{
    Group g;
    g.params.global.modRouteAmountA = 0.8f;
    g.params.global.modRouteAmountB = 0.2f;
    g.params.slots[0] = slot (Mod::modWheel, Mod::modA, 0.5f);
    g.params.slots[1] = slot (Mod::modWheel, Mod::modB, -0.5f);
    g.wheel = 1.0f;
    g.start (0);
    EXPECT_EQ (internals (g.voices[0]).smoothedA, 0.8f);
    EXPECT_EQ (internals (g.voices[0]).smoothedB, 0.2f);
    g.render (1);
    EXPECT_NEAR (internals (g.voices[0]).smoothedA, 0.8f + 0.2f * internals (g.voices[0]).smoothingCoefficient, 1e-6f); // towards 1, not 1.3
    g.render (3000);
    EXPECT_NEAR (internals (g.voices[0]).smoothedA, 1.0f, 1e-5f);
    EXPECT_NEAR (internals (g.voices[0]).smoothedB, 0.0f, 1e-5f);
}

TEST (VoiceRouteAmounts, ReadTheEnvelopesBeforeTheyAdvance)
{
    // With the volume envelope as the source, the route amount of sample i
    // sees the output of sample i - 1: 0, 1/16, 2/16, ...
    Group g;
    flatVolumeEnvelope (g.params);
    g.params.slots[0] = slot (Mod::volumeEnvelope, Mod::modA, 1.0f);
    g.start (0);
    g.render (12);
    const float c = internals (g.voices[0]).smoothingCoefficient;
    float expected = 0.0f;
    for (int i = 0; i < 12; ++i)
        expected += ((float) i / 16.0f - expected) * c;
    EXPECT_NEAR (internals (g.voices[0]).smoothedA, expected, 1e-7f);
}

//==============================================================================
// LFOs

TEST (VoiceLfos, PhasesAdvanceByRateOverSampleRateAndWrapOnce)
{
    struct Case { float rate; int samples; float phase; };
    const Case cases[] = {
        { 30.0f, 1, 0.00068027f },
        { 30.0f, 1000, 0.6802721f },
        { 0.0001f, 441, 0.00001f },          // raised to 0.001 Hz
        { 20000.0f, 3, 3.0f * 20000.0f / 44100.0f - 1.0f },
    };
    for (const auto& c : cases)
    {
        Group g;
        g.lfos[1] = { 1, c.rate, 0.0f, false };
        g.start (2);
        g.render (c.samples);
        const auto& lfo = internals (g.voices[2]).lfos[1];
        float phase = 0.0f;
        const float increment = std::max (c.rate, 0.001f) / 44100.0f;
        for (int i = 0; i < c.samples; ++i)
        {
            phase += increment;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
        EXPECT_EQ (lfo.phase, phase) << c.rate << " Hz";
        EXPECT_NEAR (lfo.phase, c.phase, 1e-8f + c.phase * 1e-4f);
        EXPECT_NEAR (lfo.value, DSP::lfoWave (lfo.phase, 0.0f, 1), 1e-6f);
        EXPECT_EQ (internals (g.voices[2]).lfoValue[1], lfo.value);
    }
}

TEST (VoiceLfos, ValuesFollowShapeAndWaveformPerVoice)
{
    Group g;
    g.lfos = { LfoValues { 0, 7.0f, 0.3f, false }, LfoValues { 1, 11.0f, -0.6f, false },
               LfoValues { 2, 5.0f, 0.2f, false }, LfoValues { 0, 3.0f, -1.0f, false } };
    g.start (0);
    g.render (1000);
    g.start (1); // a later note has its own phases
    g.render (777);
    for (int lane : { 0, 1 })
        for (int k = 0; k < 4; ++k)
        {
            const auto& lfo = internals (g.voices[(size_t) lane]).lfos[(size_t) k];
            const float expectedPhase = std::fmod ((lane == 0 ? 1777.0f : 777.0f) * g.lfos[(size_t) k].rate / 44100.0f, 1.0f);
            EXPECT_NEAR (lfo.phase, expectedPhase, 1e-4f) << lane << "/" << k;
            EXPECT_NEAR (lfo.value, DSP::lfoWave (lfo.phase, lfo.shape, lfo.waveform), 1e-5f) << lane << "/" << k;
        }
}

TEST (VoiceLfos, FreeRunningLfosReadTheBlockBufferOrZero)
{
    std::vector<float> buffer (64);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = -0.5f + (float) i / 64.0f;

    Group g;
    g.lfos[0] = { 0, 9.0f, 0.0f, true };
    g.lfos[2] = { 0, 9.0f, 0.0f, true };
    g.params.filters[0].cutoff = 1000.0f;
    g.params.filters[1].cutoff = 1000.0f;
    g.params.slots[0] = slot (Mod::lfo1, Mod::filter1Cutoff, 0.5f);
    g.params.slots[1] = slot (Mod::lfo (2), Mod::filterCutoff (1), 0.5f);
    g.start (0);
    g.start (1);
    for (auto& v : g.voices)
        v.setFreeRunningBuffers ({ buffer.data(), nullptr, nullptr, nullptr });
    g.render (40);
    for (int lane : { 0, 1 })
    {
        const auto& v = g.voices[(size_t) lane];
        const auto& s = internals (v);
        EXPECT_EQ (s.lfoValue[0], buffer[39]);
        EXPECT_NEAR (s.filters[0].svf.cutoff, 1000.0f * std::exp2 (2.0f * buffer[39]), 0.01f);
        EXPECT_EQ (s.lfos[0].phase, 0.0f); // the phase belongs to the processor
        EXPECT_EQ (s.lfoValue[2], 0.0f);   // no buffer delivered
        EXPECT_EQ (s.filters[1].svf.cutoff, 1000.0f);
    }
}

//==============================================================================
// Vibrato

TEST (VoiceVibrato, PhaseMovesSixteenIncrementsPerControlStep)
{
    Group g;
    g.params.global.vibratoSpeed = 5.0f;
    g.start (0);
    const double startPhase = internals (g.voices[0]).vibrato.phase;
    g.render (16 * 10 + 1); // eleven control steps
    const float step = 16.0f * (5.0f / 44100.0f);
    const double expected = startPhase + 11.0 * (double) step;
    EXPECT_NEAR (internals (g.voices[0]).vibrato.phase, expected - std::floor (expected), 1e-12);
    EXPECT_NEAR (internals (g.voices[0]).vibrato.value, DSP::FastMath::bhaskaraSine ((float) internals (g.voices[0]).vibrato.phase), 1e-7f);

    // At 20 Hz the phase wraps within a second and stays in [0, 1).
    g.params.global.vibratoSpeed = 20.0f;
    g.start (0);
    g.render (44100);
    EXPECT_GE (internals (g.voices[0]).vibrato.phase, 0.0);
    EXPECT_LT (internals (g.voices[0]).vibrato.phase, 1.0);

    // Without a speed phase and value stand still.
    g.params.global.vibratoSpeed = 0.0f;
    g.start (0);
    const auto before = internals (g.voices[0]).vibrato;
    g.render (100);
    EXPECT_EQ (internals (g.voices[0]).vibrato.phase, before.phase);
    EXPECT_EQ (internals (g.voices[0]).vibrato.value, before.value);
}

TEST (VoiceVibrato, AttackFadesInOverItsLengthInControlSteps)
{
    Group g;
    g.params.global.vibratoAttack = 0.5f;
    g.start (0);
    auto& vib = internals (g.voices[0]).vibrato;
    EXPECT_EQ (vib.fadeLength, 22050);

    g.render (1);
    EXPECT_EQ (vib.fade, 0.0f);
    g.render (16);
    EXPECT_FLOAT_EQ (vib.fade, 16.0f / 22050.0f);
    g.render (16 * 1377); // the step at sample 22048 is the last one below the length
    EXPECT_FLOAT_EQ (vib.fade, 22048.0f / 22050.0f);
    EXPECT_LT (vib.fade, 1.0f);
    g.render (16);
    EXPECT_EQ (vib.fade, 1.0f);
    EXPECT_EQ (vib.fadeCounter, 16 * 1380);
}
