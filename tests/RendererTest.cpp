// The four-voice renderer: one voice against the plain model of its audio
// path, group sums, idle and finishing lanes, output filters (modes, topology,
// pans, cutoff modulation), fades, block splitting and bank pans.

#include "VoiceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace VoiceTesting;

namespace
{

// A sound that uses all three banks, both filters and every route weight.
VoiceParameters richParameters()
{
    auto p = makeParameters();
    flatVolumeEnvelope (p);
    peakOnly (p);
    // The banks are set with positional initialisers on top of the two helper adjustments, so the
    // three banks differ in their integer and float settings and each of the later ModelCase
    // changes starts from the same rich base.
    p.banks[0] = { 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.8f, 0.0f, 0.0f, -1.0f };
    p.banks[1] = { 1, 7, 12.0f, 0.0f, 0.3f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f };
    p.banks[2] = { -1, 3, -30.0f, 0.0f, 1.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.6f };
    p.resonators[1][2].gain = -6.0f;
    p.resonators[2][0].resonance = 0.5f;
    p.resonators[2][3].fineCents = 40.0f;
    // Filters take cutoff, Q, pan and type in that order, as the coefficient test's initialiser
    // shows; here filter 1 is type 0 at 1200 Hz, Q 2, panned -0.5, and filter 2 is type 2 at 800
    // Hz, Q 1, panned 0.7.
    p.filters[0] = { 1200.0f, 2.0f, -0.5f, 0 };
    p.filters[1] = { 800.0f, 1.0f, 0.7f, 2 };
    return p;
}

// One comparison against the model: the change is applied to richParameters, and velocity, wheel
// and sample rate go unchanged to both the rendered group and Model::render, so only the code
// paths under test can differ.
struct ModelCase
{
    std::string name;
    std::function<void (VoiceParameters&)> change;
    float velocity = 1.0f;
    float wheel = 0.0f;
    double sampleRate = defaultRate;
};

void expectMatchesModel (const ModelCase& c)
{
    // The trace names the failing case, since each test below runs a whole table through this one
    // helper.
    SCOPED_TRACE (c.name);
    auto p = richParameters();
    c.change (p);

    constexpr int length = 1200; // past the FM delay length of 443
    Group group (c.sampleRate);
    group.params = p;
    group.wheel = c.wheel;
    // Lane 0 plays note 69 in the group, and the same note goes to the model, so the two renders
    // share pitch and velocity.
    group.start (0, 69, c.velocity);
    // 1200 samples in 128-sample blocks make nine full blocks and a final block of 48, so the last
    // call is shorter than the others.
    const auto rendered = group.renderBlocks (length, 128);
    const auto expected = Model::render (p, length, c.sampleRate, 69, c.velocity, c.wheel);

    // The tolerance is relative to the louder channel's peak; the assertion before it stops a
    // near-silent case from passing with a bound of almost zero.
    const float scale = std::max (peakOf (expected.left), peakOf (expected.right));
    ASSERT_GT (scale, 1e-4f) << "the case should be audible";
    EXPECT_LE (maxDifference (rendered.left, expected.left), 2e-5f * scale);
    EXPECT_LE (maxDifference (rendered.right, expected.right), 2e-5f * scale);
}

} // namespace

TEST (RendererSignalPath, OneVoiceFollowsTheModelInEveryRouteMode)
{
    // Entries without trailing values keep velocity 1, wheel 0 and defaultRate; modRouteMode 0 and
    // 1 are the two ring routes and 2 and 3 the two FM routes, each tried with zero and nonzero
    // depths.
    const ModelCase cases[] = {
        { "ring 1>2>3, no depth", [] (VoiceParameters&) {} },
        { "ring 1>2>3, A 1, B 0.5", [] (VoiceParameters& p) { p.global.modRouteAmountA = 1.0f; p.global.modRouteAmountB = 0.5f; } },
        { "ring 1+2>3, A 0.7, B 0.6", [] (VoiceParameters& p) { p.global.modRouteMode = 1; p.global.modRouteAmountA = 0.7f; p.global.modRouteAmountB = 0.6f; } },
        { "ring 1+2>3, A 0, B 0", [] (VoiceParameters& p) { p.global.modRouteMode = 1; } },
        { "ring 1+2>3, A 0.3, B 0.2", [] (VoiceParameters& p) { p.global.modRouteMode = 1; p.global.modRouteAmountA = 0.3f; p.global.modRouteAmountB = 0.2f; } },
        { "FM 1>2>3, A 1, B 0.5", [] (VoiceParameters& p) { p.global.modRouteMode = 2; p.global.modRouteAmountA = 1.0f; p.global.modRouteAmountB = 0.5f; } },
        { "FM 1+2>3, A 0.4, B 0.3", [] (VoiceParameters& p) { p.global.modRouteMode = 3; p.global.modRouteAmountA = 0.4f; p.global.modRouteAmountB = 0.3f; } },
        { "FM 1>2>3, no depth", [] (VoiceParameters& p) { p.global.modRouteMode = 2; } },
        { "FM 1+2>3 at 48 kHz (482-sample lines)",
          [] (VoiceParameters& p) { p.global.modRouteMode = 3; p.global.modRouteAmountA = 0.9f; p.global.modRouteAmountB = 0.4f; },
          1.0f, 0.0f, 48000.0 },
        { "ring 1>2>3 at 96 kHz, resonators near 0.16 fs",
          [] (VoiceParameters& p) { p.global.modRouteAmountA = 0.5f; p.banks[1].octave = 3; p.resonators[1][3].overtone = 10; },
          1.0f, 0.0f, 96000.0 },
        { "route depth from the wheel, smoothed from the base",
          [] (VoiceParameters& p) { p.global.modRouteAmountA = 0.3f; p.slots[2] = slot (Mod::modWheel, Mod::modA, 0.5f); p.slots[5] = slot (Mod::modWheel, Mod::modB, 2.0f); },
          1.0f, 1.0f },
        { "bank 1 silent but modulating bank 2",
          [] (VoiceParameters& p) { p.banks[0].level = 0.0f; p.global.modRouteAmountA = 0.8f; } },
    };
    for (const auto& c : cases)
        expectMatchesModel (c);
}

TEST (RendererSignalPath, OneVoiceFollowsTheModelForExcitersLevelsAndFilters)
{
    // These cases vary the series topology, every filter type including one outside 0 to 4, filter
    // routes outside -1 to 1, cutoff and bank volume slots driven by the wheel, velocity scaling
    // and the exciter blend between pulse and noise.
    const ModelCase cases[] = {
        { "series, low-pass 500 into low-pass 5000",
          [] (VoiceParameters& p) { p.series = true; p.filters[0] = { 500.0f, 1.0f, -0.3f, 0 }; p.filters[1] = { 5000.0f, 1.0f, 0.6f, 0 }; } },
        { "band-pass and notch, hard pans", [] (VoiceParameters& p) { p.filters[0] = { 900.0f, 8.0f, -1.0f, 1 }; p.filters[1] = { 3000.0f, 3.0f, 1.0f, 3 }; } },
        { "peak and an out-of-range type", [] (VoiceParameters& p) { p.filters[0].type = 4; p.filters[1].type = 9; } },
        { "filter routes beyond +-1", [] (VoiceParameters& p) { p.banks[0].filterRoute = -3.0f; p.banks[2].filterRoute = 2.5f; } },
        { "cutoff modulation, one filter", [] (VoiceParameters& p) { p.slots[0] = slot (Mod::modWheel, Mod::filterCutoff (1), 0.25f); }, 1.0f, 1.0f },
        { "cutoff modulation limited to 0.45 fs", [] (VoiceParameters& p) { p.filters[0].cutoff = 4000.0f; p.slots[0] = slot (Mod::modWheel, Mod::filter1Cutoff, 1.0f); }, 1.0f, 1.0f },
        { "bank volumes: -1.5 silences, +1 doubles",
          [] (VoiceParameters& p) { p.slots[0] = slot (Mod::modWheel, Mod::bank1Volume, -1.5f); p.slots[1] = slot (Mod::modWheel, Mod::bankVolume (1), 1.0f); }, 1.0f, 1.0f },
        { "bank volumes in an FM mode",
          [] (VoiceParameters& p) { p.global.modRouteMode = 2; p.global.modRouteAmountA = 0.6f; p.slots[0] = slot (Mod::modWheel, Mod::bankVolume (1), -1.5f); p.slots[1] = slot (Mod::modWheel, Mod::bankVolume (2), 0.7f); }, 1.0f, 1.0f },
        { "velocity to level +1 and -1 at velocity 0.5",
          [] (VoiceParameters& p) { p.banks[0].velocityToLevel = 1.0f; p.banks[1].velocityToLevel = -1.0f; }, 0.5f },
        { "slow, soft pulse", [] (VoiceParameters& p) { p.global.peakAttack = 0.003f; p.global.peakDecay = 0.05f; p.global.peakShape = 0.1f; } },
        { "noise and pulse blended",
          [] (VoiceParameters& p) { p.banks[0].exciterBlend = 0.5f; p.banks[2].exciterBlend = 1.0f; p.global.noiseCutoff = 3000.0f; p.global.noiseRes = 0.6f; } },
        { "noise only, noise volume from the wheel",
          [] (VoiceParameters& p) { for (auto& b : p.banks) b.exciterBlend = 1.0f; p.slots[3] = slot (Mod::modWheel, Mod::noiseVolume, 1.0f); }, 1.0f, 0.4f },
    };
    for (const auto& c : cases)
        expectMatchesModel (c);
}

//==============================================================================
// Group sums and lanes

TEST (RendererGroup, TwoSoundingVoicesAddExactlyTheirOwnOutputsOntoTheBuffer)
{
    // The same settings go to all three groups, so each single-voice group matches its lane in the
    // two-voice group.
    auto setUp = [] (Group& g)
    {
        g.params.banks[0].exciterBlend = 0.3f;
        g.params.filters[0].pan = -0.4f;
    };
    Group both, first, second;
    for (auto* g : { &both, &first, &second })
        setUp (*g);
    both.start (0, 60);
    both.start (2, 67, 0.6f);
    first.start (0, 60);
    second.start (2, 67, 0.6f);

    constexpr int n = 700;
    // The two channels start at different nonzero values, so a renderer that wrote instead of
    // adding, or mixed up the channels, would fail the per-sample check.
    Stereo sum { std::vector<float> (n, 0.25f), std::vector<float> (n, -0.5f) }; // renderers add to what is there
    both.renderInto (sum.left.data(), sum.right.data(), n);
    const auto a = first.render (n);
    const auto b = second.render (n);

    for (size_t i = 0; i < (size_t) n; ++i)
    {
        ASSERT_FLOAT_EQ (sum.left[i], 0.25f + (a.left[i] + b.left[i])) << i;
        ASSERT_FLOAT_EQ (sum.right[i], -0.5f + (a.right[i] + b.right[i])) << i;
    }
    // The second voice must be audible, otherwise the sum would only prove that the first voice
    // was rendered.
    EXPECT_GT (peakOf (b.left), 1e-3f);
}

TEST (RendererGroup, FinishedAndIdleLanesAddNothingWhileTheOthersContinue)
{
    // Lane 1 rings, is released and finishes inside one call; lane 0 plays on.
    Group mixed, alone;
    for (auto* g : { &mixed, &alone })
    {
        // Both groups get the same envelope setting, so lane 0 behaves identically in each and the
        // only difference is lane 1.
        g->params.global.envelopes[0].time[7] = 0.005f;
        g->start (0, 64);
    }
    mixed.start (1, 52);
    // Rendering 300 samples in both keeps lane 0 of each group in step before lane 1 is released.
    mixed.render (300);
    alone.render (300);
    mixed.voices[1].release();

    const auto withFinishing = mixed.render (2000);
    const auto reference = alone.render (2000);
    // The 2000-sample call must contain the whole release, so lane 1 has stopped sounding by its
    // end.
    ASSERT_FALSE (mixed.voices[1].isSounding());
    ASSERT_GT (peakOf (reference.left), 1e-3f);

    // The finished voice still holds ringing resonator and filter states.
    EXPECT_NE (internals (mixed.voices[1]).banks[0].buf0[0], 0.0f);
    // With the 1000 argument the check covers only the later part of the buffer; there the outputs
    // must be bit-identical, so a finished voice with ringing internal states adds exactly
    // nothing.
    EXPECT_LE (maxDifference (withFinishing.left, reference.left, 1000), 0.0f);
    EXPECT_LE (maxDifference (withFinishing.right, reference.right, 1000), 0.0f);
    EXPECT_GT (maxDifference (withFinishing.left, reference.left), 1e-4f); // it was heard at first

    // Idle lanes: no noise drawn, no control steps, no meters.
    for (int lane : { 2, 3 })
    {
        // Lanes 2 and 3 were never started: the noise generator still equals its seed, so no noise
        // was drawn, and the control and meter counters and the envelope output are still zero.
        const auto& v = mixed.voices[(size_t) lane];
        const auto& s = internals (v);
        EXPECT_EQ (s.noise.generator, Group::seed (lane));
        EXPECT_EQ (s.noise.s1, 0.0f);
        EXPECT_EQ (s.controlCounter, 0);
        EXPECT_EQ (s.banks[0].meterCounter, 0);
        EXPECT_EQ (v.envelopeOutput (0), 0.0f);
    }
}

TEST (RendererGroup, BlockSizeDoesNotChangeTheSound)
{
    // FM routing, vibrato, an LFO driving the cutoff and the volume envelope driving a bank volume
    // all change the sound over time, so any state lost between calls would show up.
    auto make = [] (Group& g)
    {
        g.params.global.modRouteMode = 2;
        g.params.global.modRouteAmountA = 0.7f;
        g.params.global.vibratoSpeed = 6.0f;
        g.params.banks[1].vibratoDepth = 0.5f;
        // The second field is the LFO rate, here 3 Hz, as the shared-settings test's rate change
        // shows.
        g.lfos[0] = { 1, 3.0f, 0.2f, false };
        g.params.slots[0] = slot (Mod::lfo1, Mod::filter1Cutoff, 0.4f);
        g.params.slots[1] = slot (Mod::volumeEnvelope, Mod::bankVolume (2), -0.5f);
        g.start (0, 60);
        g.start (3, 71, 0.5f);
    };
    Group whole, split, single;
    make (whole);
    make (split);
    make (single);
    // 900 samples as one block, as 24 blocks of 37 plus one of 12, and as single samples; the
    // control counter wraps every 16 samples, so with 37 and 1 the control steps fall inside or
    // across calls and must carry over exactly.
    const auto a = whole.renderBlocks (900, 900);
    const auto b = split.renderBlocks (900, 37);
    const auto c = single.renderBlocks (900, 1);
    EXPECT_EQ (maxDifference (a.left, b.left), 0.0f);
    EXPECT_EQ (maxDifference (a.right, b.right), 0.0f);
    EXPECT_EQ (maxDifference (a.left, c.left), 0.0f);
    EXPECT_EQ (maxDifference (a.right, c.right), 0.0f);
    EXPECT_GT (peakOf (a.left), 1e-3f);
}

TEST (RendererGroup, TheWorkingCopyCarriesNothingFromCallToCall)
{
    // Two groups rendered alternately through one working copy that starts out
    // as garbage sound exactly like two groups with copies of their own.
    auto make = [] (Group& g, int note)
    {
        g.params.global.modRouteMode = 1;
        g.params.global.modRouteAmountA = 0.6f;
        g.params.filters[1].type = 1;
        g.params.slots[0] = slot (Mod::volumeEnvelope, Mod::filterCutoff (1), 0.3f);
        g.lfos[2] = { 0, 4.0f, 0.1f, false };
        g.params.slots[1] = slot (Mod::lfo (2), Mod::bank1Volume, 0.5f);
        g.start (1, note);
    };
    Group a, b, sharedA, sharedB;
    make (a, 60);
    make (b, 72);
    make (sharedA, 60);
    make (sharedB, 72);
    // Filling the batch state with 0xff bytes makes every float in it a NaN, so any value read
    // from it before this call wrote it would spread into the output.
    std::memset (static_cast<void*> (sharedA.state.get()), 0xff, sizeof (VorlinVoice::BatchRenderState));
    sharedA.state->laneByLaneFilters = false; // a setting, not working state; 0xff is no valid bool

    Stereo outA { std::vector<float> (640), std::vector<float> (640) }, outB = outA, outSharedA = outA, outSharedB = outA;
    for (int i = 0; i < 640; i += 64)
    {
        a.renderInto (outA.left.data() + i, outA.right.data() + i, 64);
        b.renderInto (outB.left.data() + i, outB.right.data() + i, 64);
        // Both shared groups are driven through sharedA's state, alternating every 64 samples, so
        // the state has to be rebuilt from each group's own voices on every call.
        VorlinVoice::processFour (sharedA.pointers(), *sharedA.state, outSharedA.left.data() + i, outSharedA.right.data() + i, 64);
        VorlinVoice::processFour (sharedB.pointers(), *sharedA.state, outSharedB.left.data() + i, outSharedB.right.data() + i, 64);
    }
    // Whole-vector equality: sharing one state must change no sample at all.
    EXPECT_EQ (outA.left, outSharedA.left);
    EXPECT_EQ (outA.right, outSharedA.right);
    EXPECT_EQ (outB.left, outSharedB.left);
    EXPECT_EQ (outB.right, outSharedB.right);
    EXPECT_GT (peakOf (outB.left), 1e-3f);
}

// processEight interleaves two groups' work; the buffer must get exactly
// what processFour for the first group and then for the second gives, also
// when the two differ in topology and while voices end.
TEST (RendererGroup, TwoGroupsAtOnceAddWhatOneAfterTheOtherAdds)
{
    struct Case
    {
        const char* name;
        std::function<void (Group&)> first, second;
    };
    // The ring set-up uses lanes 0 and 2 and the FM set-up lanes 1 and 3, so pairing them also
    // tests groups whose sounding lanes differ.
    const auto ring = [] (Group& g) { g.params = richParameters(); g.params.global.modRouteAmountA = 0.6f; g.start (0, 60); g.start (2, 67, 0.4f); };
    const auto fm = [] (Group& g)
    {
        g.params = richParameters();
        g.params.global.modRouteMode = 3;
        g.params.global.modRouteAmountA = 0.5f;
        g.params.global.modRouteAmountB = 0.8f;
        g.start (1, 55);
        g.start (3, 79);
    };
    // With fadeOut (1/300) the gain drops by 1/300 per sample, so lane 3 stops after about 300
    // samples, inside the third of the six 128-sample blocks; the last case's second group starts
    // no voice at all.
    const std::vector<Case> cases {
        { "same ring topology", ring, [ring] (Group& g) { ring (g); g.start (1, 48); } },
        { "same FM topology, one voice fading out", fm, [fm] (Group& g) { fm (g); g.voices[3].fadeOut (1.0f / 300.0f); } },
        { "ring with FM", ring, fm },
        { "panned banks with unpanned", [] (Group& g) { g.params = richParameters(); g.params.banks[1].pan = -0.7f; g.start (0, 62); }, ring },
        { "second group silent until its note", ring, [] (Group& g) { g.params = richParameters(); } },
    };
    for (const auto& c : cases)
    {
        Group one, two, pairOne, pairTwo;
        c.first (one);
        c.second (two);
        c.first (pairOne);
        c.second (pairTwo);

        // 768 samples in six blocks of 128, each block rendered by processFour for one group then
        // the other, and by one processEight call.
        Stereo separate { std::vector<float> (768), std::vector<float> (768) }, together = separate;
        for (int i = 0; i < 768; i += 128)
        {
            one.renderInto (separate.left.data() + i, separate.right.data() + i, 128);
            two.renderInto (separate.left.data() + i, separate.right.data() + i, 128);
            VorlinVoice::processEight (pairOne.pointers(), *pairOne.state, pairTwo.pointers(), *pairTwo.state,
                                       together.left.data() + i, together.right.data() + i, 128);
        }
        // memcmp compares bit patterns, so even a different sign of zero between the two paths
        // would fail.
        EXPECT_EQ (0, std::memcmp (separate.left.data(), together.left.data(), separate.left.size() * sizeof (float))) << c.name;
        EXPECT_EQ (0, std::memcmp (separate.right.data(), together.right.data(), separate.right.size() * sizeof (float))) << c.name;
        EXPECT_GT (peakOf (together.left), 1e-4f) << c.name;
        // processEight must end voices on the same samples as processFour, or later calls would
        // diverge.
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (two.voices[(size_t) lane].isSounding(), pairTwo.voices[(size_t) lane].isSounding()) << c.name;
    }
}

TEST (RendererGroup, SharedSettingsComeFromASoundingUpToDateVoice)
{
    // Lane 0 holds stale settings; lane 1 is fading with old ones as well.
    // Lane 2 is the freshly started voice that decides for the group.
    Group g;
    // Lane 1 starts with LFO 1 at rate 1 and is then put into a fade; the rate is raised to 50
    // before lane 2 starts, and lane 0 gets rate 1000 through applyLfoValues.
    g.lfos[0] = { 1, 1.0f, 0.0f, false };
    g.start (1);
    g.voices[1].fadeOut (1.0f / 2000.0f);
    g.lfos[0].rate = 50.0f;
    g.start (2);
    g.voices[0].applyLfoValues (0, { 1, 1000.0f, 0.0f, false });

    g.render (100);
    // Only lane 2's rate 50 may decide: after 100 samples the phase is 100 × 50 / 44100, about
    // 0.1134; rate 1 or 1000 would give about 0.0023 or 2.27.
    EXPECT_NEAR (internals (g.voices[2]).lfos[0].phase, 100.0f * 50.0f / 44100.0f, 1e-5f);
}

TEST (RendererGroup, ZeroOrNegativeLengthsTouchNeitherVoicesNorOutput)
{
    Group g;
    g.start (0);
    g.render (20);
    const auto before = internals (g.voices[0]).banks[0].buf0;
    float left = 3.0f, right = 4.0f;
    // A negative and a zero length are both tried; the output pointers each reference a single
    // float, so any write would show.
    g.renderInto (&left, &right, -5);
    g.renderInto (&left, &right, 0);
    EXPECT_EQ (left, 3.0f);
    EXPECT_EQ (right, 4.0f);
    EXPECT_EQ (internals (g.voices[0]).banks[0].buf0, before);
    // 20 rendered samples with a 16-sample control period leave the counter at 4, so the calls
    // with no samples did not advance it.
    EXPECT_EQ (internals (g.voices[0]).controlCounter, 4);
}

//==============================================================================
// Output filters

TEST (RendererFilters, CoefficientsFollowTypeCutoffAndResonanceAtTheNextSample)
{
    // Each case gives a parameter type, the mode expected after clamping and the damping expected
    // from Q.
    struct Case { float cutoff, q; int type; int mode; float damping; };
    // The last case expects type -2 to give mode 0, so types below 0 take the first mode, as types
    // above 4 take mode 4.
    const Case cases[] = {
        { 1000.0f, 1.0f, 0, 0, 1.0f },   // Q 1: damping 1
        { 1000.0f, 20.0f, 1, 1, 0.05f }, // Q 20: damping 1/20
        { 1000.0f, 0.3f, 3, 3, 2.0f },   // Q 0.5 or less: qmax, here 2
        { 18000.0f, 0.8f, 7, 4, 1.07394f }, // f2 1.19616, qmax 1.07394 below 1/Q; types above 4 are 4
        { 1000.0f, 1.0f, -2, 0, 1.0f },
    };
    for (const auto& c : cases)
    {
        Group g;
        g.params.filters[1] = { c.cutoff, c.q, 0.0f, c.type };
        g.start (0);
        // Starting a voice marks the filter dirty; one rendered sample must compute its
        // coefficients and clear the flag.
        EXPECT_TRUE (internals (g.voices[0]).filters[1].dirty);
        g.render (1);
        const auto& f = internals (g.voices[0]).filters[1];
        EXPECT_FALSE (f.dirty);
        EXPECT_EQ (f.svf.mode, c.mode) << c.type;
        // f2 is 2·sin(π·fc / (2·44100)); for 1000 Hz that is 2·sin(0.03562), about 0.0712.
        EXPECT_NEAR (f.svf.f2, 2.0f * std::sin (3.14159265f * c.cutoff / 88200.0f), 1e-6f);
        EXPECT_NEAR (f.svf.damping, c.damping, 2e-4f) << c.cutoff << " Hz, Q " << c.q;
    }
}

TEST (RendererFilters, CutoffModulationIsFourOctavesPerUnitWithinLimits)
{
    struct Case { float cutoff, sum, expected; double sampleRate; };
    // The cutoff is multiplied by 2 to the power 4 × sum: 4000 × 2^4 = 64000 is limited to 0.45 ×
    // 48000 = 21600 at 48 kHz, 4000 × 2^-4 = 250, and 4000 × 2^1 = 8000 for a sum of 0.25.
    const Case cases[] = {
        { 4000.0f, 1.0f, 19845.0f, 44100.0 }, // 64000 Hz limited to 0.45 fs
        { 4000.0f, 1.0f, 21600.0f, 48000.0 },
        { 4000.0f, -1.0f, 250.0f, 44100.0 },
        { 4000.0f, 0.25f, 8000.0f, 44100.0 },
        { 100.0f, -1.0f, 20.0f, 44100.0 },    // 6.25 Hz raised to 20 Hz
    };
    for (const auto& c : cases)
    {
        Group g (c.sampleRate);
        g.params.filters[0].cutoff = c.cutoff;
        // With the wheel at 1 the slot amount is the whole modulation sum for filter 1's cutoff.
        g.params.slots[4] = slot (Mod::modWheel, Mod::filter1Cutoff, c.sum);
        g.wheel = 1.0f;
        g.start (0);
        // Only the filter named by a slot is flagged as modulated; filter 2 keeps its own cutoff,
        // which the test expects to be 4000 Hz.
        EXPECT_TRUE (internals (g.voices[0]).filters[0].modulated);
        EXPECT_FALSE (internals (g.voices[0]).filters[1].modulated);
        g.render (3);
        EXPECT_NEAR (internals (g.voices[0]).filters[0].svf.cutoff, c.expected, c.expected * 1e-6f) << c.cutoff << " * 2^(4 * " << c.sum << ")";
        EXPECT_EQ (internals (g.voices[0]).filters[1].svf.cutoff, 4000.0f);
    }
}

TEST (RendererFilters, CutoffFollowsTheModulationSumOfTheSameSample)
{
    // Volume envelope as the source: after n samples its output is n/16, and the
    // cutoff must use that value, not the one before this sample's advance.
    Group g;
    flatVolumeEnvelope (g.params);
    g.params.filters[0].cutoff = 1000.0f;
    g.params.slots[0] = slot (Mod::volumeEnvelope, Mod::filter1Cutoff, 1.0f);
    g.start (0);
    g.render (5);
    // After 5 samples the envelope gives 5/16, so the cutoff is 1000 × 2^(4 × 5/16) = 1000 ×
    // 2^1.25, about 2378.4 Hz.
    EXPECT_NEAR (internals (g.voices[0]).filters[0].svf.cutoff, 1000.0f * std::exp2 (4.0f * 5.0f / 16.0f), 0.01f);
}

TEST (RendererFilters, ACutoffNoLongerModulatedReturnsToItsOwnValue)
{
    Group g;
    g.params.filters[0].cutoff = 1500.0f;
    g.params.slots[0] = slot (Mod::modWheel, Mod::filter1Cutoff, 0.5f);
    g.wheel = 1.0f;
    g.start (0);
    g.render (40);
    // 1500 × 2^(4 × 0.5) = 1500 × 4 = 6000 Hz.
    ASSERT_NEAR (internals (g.voices[0]).filters[0].svf.cutoff, 6000.0f, 0.01f);

    // Clearing every slot must drop the modulated flag and mark the filter dirty, so the next
    // sample goes back to the plain 1500 Hz.
    g.voices[0].applyModSlots ({});
    EXPECT_FALSE (internals (g.voices[0]).filters[0].modulated);
    EXPECT_TRUE (internals (g.voices[0]).filters[0].dirty);
    g.render (1);
    EXPECT_EQ (internals (g.voices[0]).filters[0].svf.cutoff, 1500.0f);
}

TEST (RendererFilters, VoicesWithDifferentFilterTypesEachHearTheirOwn)
{
    auto setUp = [] (Group& g, int lane, int type)
    {
        g.params.filters[0].type = type;
        // Lane 0 uses filter types 0 and 3, lane 1 types 2 and 1, so the two voices share no
        // filter mode.
        g.params.filters[1] = { 2500.0f, 4.0f, 0.3f, type == 0 ? 3 : 1 };
        g.start (lane, lane == 0 ? 57 : 64);
    };
    Group both, low, high;
    setUp (both, 0, 0);
    setUp (both, 1, 2);
    setUp (low, 0, 0);
    setUp (high, 1, 2);

    const auto mixed = both.render (600);
    const auto a = low.render (600);
    const auto b = high.render (600);
    for (size_t i = 0; i < 600; ++i)
    {
        // Voices in one group with different modes must each be filtered by their own
        // coefficients, to within 1e-6 of the single-voice sums.
        ASSERT_NEAR (mixed.left[i], a.left[i] + b.left[i], 1e-6f) << i;
        ASSERT_NEAR (mixed.right[i], a.right[i] + b.right[i], 1e-6f) << i;
    }
}

TEST (RendererFilters, PansOfTheTwoFilters)
{
    // Bank 1 only, all of it to filter 1 or all to filter 2.
    auto render = [] (float route, float pan1, float pan2, bool series)
    {
        Group g;
        // Only the first bank sounds; a route of -1 sends it all to filter 1 and +1 all to filter
        // 2.
        g.params.banks[1].level = 0.0f;
        g.params.banks[2].level = 0.0f;
        g.params.banks[0].filterRoute = route;
        g.params.filters[0].pan = pan1;
        g.params.filters[1].pan = pan2;
        g.params.series = series;
        g.start (0);
        return g.render (500);
    };

    // Parallel, filter 1 hard left: right silent, left at gain 1.
    const auto left = render (-1.0f, -1.0f, 1.0f, false);
    EXPECT_EQ (peakOf (left.right), 0.0f);
    EXPECT_GT (peakOf (left.left), 1e-3f);

    // Parallel, filter 2 hard right: left only the cos(pi/2) residue.
    const auto right = render (1.0f, -1.0f, 1.0f, false);
    EXPECT_LE (peakOf (right.left), 1e-6f * peakOf (right.right));
    // Both filters have the same settings apart from pan, so the signal panned hard right through
    // filter 2 matches the one panned hard left through filter 1 exactly.
    EXPECT_EQ (right.right, left.left); // two identical filters, each at gain 1

    // Centred: both channels equal, 0.7071 of the hard-panned level.
    const auto centred = render (-1.0f, 0.0f, 0.0f, false);
    for (size_t i = 0; i < 500; ++i)
    {
        ASSERT_EQ (centred.left[i], centred.right[i]);
        ASSERT_NEAR (centred.left[i], 0.70710677f * left.left[i], 1e-6f);
    }

    // Series: filter 1's pan does nothing, filter 2's pan places everything.
    const auto seriesA = render (-1.0f, -1.0f, 0.5f, true);
    const auto seriesB = render (-1.0f, 0.8f, 0.5f, true);
    EXPECT_EQ (seriesA.left, seriesB.left);
    EXPECT_EQ (seriesA.right, seriesB.right);
    // The filter pans follow the angle (pan + 1)·π/4, left cos and right sin: pan 0.5 gives 3π/8,
    // left 0.38268 and right 0.92388, so left × 0.92388 equals right × 0.38268.
    for (size_t i = 0; i < 500; ++i)
        ASSERT_NEAR (seriesA.left[i] * 0.9238795f, seriesA.right[i] * 0.38268343f, 1e-6f);
}

//==============================================================================
// Fades

TEST (RendererFades, AFadeScalesTheVoiceDownAndEndsAfterTheLastStep)
{
    Group fading, steady;
    for (auto* g : { &fading, &steady })
    {
        flatVolumeEnvelope (g->params);
        g->start (0);
        g->render (300);
    }
    // Both groups have rendered 300 identical samples, so any difference from here on comes from
    // the fade alone.
    fading.voices[0].fadeOutQuickly(); // 1/221.5 at 44.1 kHz
    EXPECT_TRUE (fading.voices[0].envelope (0).running);      // a fade does not release

    const auto faded = fading.render (300);
    const auto full = steady.render (300);
    float gain = 1.0f;
    // Gain starts at 1 and falls by 1/221.5 each sample; after 221 steps it is 0.00226, and the
    // next step would go below zero, so sample 221 and later are silent.
    for (size_t i = 0; i < 221; ++i)
    {
        ASSERT_NEAR (faded.left[i], full.left[i] * gain, 1e-5f * std::fabs (full.left[i]) + 1e-7f) << i;
        gain -= 1.0f / 221.5f;
    }
    for (size_t i = 221; i < 300; ++i)
        ASSERT_EQ (faded.left[i], 0.0f) << i;
    // The fade, not the envelope, ends the voice: it goes inactive even though the envelope is
    // still running.
    EXPECT_FALSE (internals (fading.voices[0]).active);
    EXPECT_FALSE (fading.voices[0].isSounding());
    // The counter moved on 221 rendered samples only: 300 + 221 = 32 * 16 + 9.
    EXPECT_EQ (internals (fading.voices[0]).controlCounter, 9);
}

//==============================================================================
// Bank pans (balance law on a second copy of the output filters)

TEST (RendererBankPan, CentredBanksGiveTheUnpannedResultAndAHardLeftBankIsOnlyLeft)
{
    // Ring and FM routes mix their banks on different paths.
    for (int routeMode : { 0, 2 })
    {
        SCOPED_TRACE (routeMode);
        // The third bank is silenced and the second tuned 5 semitones up, so only two banks of
        // different pitch sound, in a ring route or an FM route.
        auto setUp = [routeMode] (Group& g)
        {
            g.params.global.modRouteMode = routeMode;
            g.params.global.modRouteAmountA = 0.5f;
            g.params.banks[2].level = 0.0f;
            g.params.banks[1].semitone = 5;
        };
        auto render = [&] (float pan0, float pan1)
        {
            Group g;
            setUp (g);
            g.params.banks[0].pan = pan0;
            g.params.banks[1].pan = pan1;
            g.start (0);
            return g.render (800);
        };
        const auto centred = render (0.0f, 0.0f);
        // With bank pans and filter pans at 0 the channels must be bit-identical.
        EXPECT_EQ (centred.left, centred.right); // one filter pair, filter pans 0

        const auto hardLeft = render (-1.0f, -1.0f);
        EXPECT_EQ (peakOf (hardLeft.right), 0.0f);
        // Unlike the filter pans, a hard-panned bank keeps its full level on its side: hard left
        // matches the centred left channel, with a zero right channel.
        EXPECT_LE (maxDifference (hardLeft.left, centred.left), 1e-6f * peakOf (centred.left));

        const auto hardRight = render (1.0f, 1.0f);
        EXPECT_EQ (peakOf (hardRight.left), 0.0f);
        EXPECT_LE (maxDifference (hardRight.right, centred.right), 1e-6f * peakOf (centred.right));

        // Bank 1 left, bank 2 centred: the right channel hears bank 2 alone
        // (bank 1, silent there, still modulates it).
        const auto split = render (-1.0f, 0.0f);
        // The reference silences bank 1 while it still modulates bank 2, matching what the right
        // channel should hear when bank 1 is panned hard left.
        Group bank2;
        setUp (bank2);
        bank2.params.banks[0].level = 0.0f;
        bank2.start (0);
        const auto onlyBank2 = bank2.render (800);
        EXPECT_LE (maxDifference (split.right, onlyBank2.right), 1e-5f * peakOf (onlyBank2.right));
        EXPECT_LE (maxDifference (split.left, centred.left), 1e-6f * peakOf (centred.left));
    }
}
