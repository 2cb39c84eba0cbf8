// The four-voice renderer: VorlinVoice::processFour. One group, one voice per
// vector lane. RenderCall fills the group's working copy and writes it back;
// GroupRender runs the samples, one stage function per step of the order
// below, in one variant per route mode, bank panning and vector width.

#include "voice/VorlinVoice.h"

#include "voice/BankRoutes.h"
#include "voice/dsp/FastMath.h"
#include "voice/dsp/LfoWave.h"
#include "voice/dsp/NoiseLowpass.h"
#include "voice/dsp/Xorshift.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// Sanitizer builds render with the baseline alone, its stages inlined as
// the compiler sees fit: instrumented, three builds of one forced-inline
// loop kept the compiler busy for over half an hour. The wider builds are
// held to the baseline's bits in the ordinary build.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
#define VORLIN_WIDE_BUILD 1
#define VORLIN_ALWAYS_INLINE __attribute__ ((always_inline)) inline
#else
#define VORLIN_WIDE_BUILD 0
#define VORLIN_ALWAYS_INLINE inline
#endif

namespace
{
using DSP::Float4;
using namespace BankRoutes;
using Filter = DSP::StateVariableFilter;

constexpr int lanes = 4;
constexpr int allLanes = (1 << lanes) - 1;

// All-ones lanes where the flag is set: a mask for select() and bitAnd().
// Built at start-up so that the per-sample look-up needs no guard.
struct LaneMaskTable
{
    LaneMaskTable()
    {
        for (int b = 0; b < 16; ++b)
        {
            alignas (16) uint32_t word[lanes];
            for (int lane = 0; lane < lanes; ++lane)
                word[lane] = (b >> lane) & 1 ? 0xffffffffu : 0u;
            alignas (16) float f[lanes];
            std::memcpy (f, word, sizeof f);
            masks[b] = Float4::load (f);
        }
    }
    Float4 masks[16];
};
const LaneMaskTable laneMaskTable;

inline Float4 laneMask (int bits) { return laneMaskTable.masks[bits & 15]; }
inline bool hasLane (int bits, int lane) { return ((bits >> lane) & 1) != 0; }

int bitsOf (const std::array<bool, lanes>& flags)
{
    return (flags[0] ? 1 : 0) | (flags[1] ? 2 : 0) | (flags[2] ? 4 : 0) | (flags[3] ? 8 : 0);
}

inline float floatWithBits (uint32_t u) { float x; std::memcpy (&x, &u, sizeof x); return x; }
inline uint32_t bitsOfFloat (float x) { uint32_t u; std::memcpy (&u, &x, sizeof u); return u; }

using BankArray = std::array<float, ResonatorBank::size>;

using InstructionSet = VorlinVoice::InstructionSet;

InstructionSet detectInstructions()
{
#if VORLIN_WIDE_BUILD
    __builtin_cpu_init(); // may run before other static constructors
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq"))
        return InstructionSet::avx512;
    if (__builtin_cpu_supports ("avx2"))
        return InstructionSet::avx2;
#endif
    return InstructionSet::sse2;
}

const InstructionSet widest = detectInstructions();
std::atomic<InstructionSet> limit { InstructionSet::avx512 };
} // namespace

//==============================================================================
// One call: what holds for all its samples, and the working copy's fill and
// write-back. Plain data movement and per-call set-up, the same in both builds.

struct VorlinVoice::RenderCall
{
    using Voices = std::array<VorlinVoice*, lanes>;

    RenderCall (const Voices& group, BatchRenderState& state, int numSamples);
    void writeBack() noexcept;

    // The lanes heard changed in this sample (a voice stopped): the masks
    // that follow from them, and where each stopped lane's samples ended.
    void renderedLanesChanged (int rendered, int sample) noexcept;

    // One bank's four resonators of the four voices, turned from voice-major
    // (each voice's array) into lane-major (one vector per resonator).
    static void gatherBank (const std::array<VorlinVoice*, lanes>& voices, int b, BankArray ResonatorBank::*member,
                            std::array<Float4, ResonatorBank::size>& out)
    {
        for (int lane = 0; lane < lanes; ++lane)
            out[(size_t) lane] = Float4::load ((voices[(size_t) lane]->banks[(size_t) b].*member).data());
        transpose (out[0], out[1], out[2], out[3]);
    }

    static void scatterBank (std::array<Float4, ResonatorBank::size> rows, const std::array<VorlinVoice*, lanes>& voices, int b,
                             BankArray ResonatorBank::*member)
    {
        transpose (rows[0], rows[1], rows[2], rows[3]);
        for (int lane = 0; lane < lanes; ++lane)
            rows[(size_t) lane].store ((voices[(size_t) lane]->banks[(size_t) b].*member).data());
    }

    const Voices& voices;
    BatchRenderState& st;
    const VorlinVoice* lead = nullptr;
    int routeMode = 0;
    bool stereoBanks = false;

    // Lane bits. Sounding is the voices' isSounding(), kept up to date from
    // its parts as the samples run: active, volume envelope running, fading
    // (and the volume envelope's output, in the working copy).
    int soundingBits = 0, activeBits = 0, runningBits = 0, fadingBits = 0;
    int noiseNeededBits = 0;
    int noiseModulatedBits = 0; // noise needed and its volume modulated

    // Control counters. A voice that stops being heard never starts again
    // within a call, so a heard lane's counter is its start value plus the
    // sample index: the lanes due for a control step depend only on the
    // index modulo the period, and a lane's count at the end only on the
    // sample where it stopped.
    static_assert ((controlPeriod & (controlPeriod - 1)) == 0, "the counters wrap by masking");
    std::array<int, lanes> counterAtStart {};
    std::array<int, controlPeriod> dueAt {};
    std::array<int, lanes> renderedSamples {};

    // The lanes heard in the latest sample and the masks built from them.
    int renderedBefore = allLanes;
    Float4 renderedMask {};
    std::array<int, numBanks> neededBits {};
    std::array<Float4, numBanks> neededMask {};
    Float4 peakNeededMask {}, velocities {}, bends {}, wheels {};
    // The expression sources: pressure and timbre move at control steps
    // while some slot of the leader reads them; keys stay.
    Float4 pressures {}, keys {}, timbres {};
    bool expressionRead = false;
    // Per-note gains (host volume and pan expressions), only while some
    // voice of the group has one: otherwise the sum is untouched.
    bool noteGains = false;
    Float4 noteGainLeft {}, noteGainRight {}, noteGainLeftTarget {}, noteGainRightTarget {};
    float noteGainGlide = 0.0f;

    // Per call: destinations some slot routes to, free-running LFOs, LFOs
    // some slot reads.
    int routedBits = 0, freeRunningBits = 0, lfoReadBits = 0;
    bool routeAmountsRouted = false, levelsOrCutoffsRouted = false;
    // Both route amounts stay exactly 0 for the whole call (nothing routed
    // to them, both at 0 and settled there): every ring factor is exactly
    // 1, so the ring stages can be left out without changing a bit.
    bool routesIdle = false;

    // Lanes whose voice wants each bank computed: audible level, or a route
    // source. Rendering narrows it per sample.
    std::array<int, numBanks> bankWantedBits {};

    // Meter counters as floats (exact far beyond any period), so that the
    // four lanes count in one vector.
    std::array<Float4, numBanks> meterCount {};
    Float4 meterPeriod {};

    // Route weights and the FM delay lines' geometry; write positions are
    // mirrored as floats for the vector arithmetic.
    std::array<Float4, numBanks> ringRoute1 {}, ringRoute2 {};
    std::array<Float4, numBanks> fmRoute1 {}, fmRoute2 {}, fmLength {}, fmSpan {}, fmWrite {};
    std::array<int, numBanks> fmLineBits {};
    std::array<std::array<float*, lanes>, numBanks> fmLine {};
    std::array<Float4, numBanks> fmLast {}; // length - 1

    bool allOversampled = true;
    bool vectorFilters = false; // every voice oversamples, and no test asked for lane by lane

    // Lanes whose filters need coefficient work: a change waiting, or a
    // modulated cutoff. Modes only change there, so their agreement is
    // checked again only after a change or when the rendered lanes change.
    int filterWorkBits = 0;
    bool modesChanged = true, sameModes = true;
    int modesCheckedFor = -1;
    Float4 leadSeriesMask {}, ownSeriesMask {};

    alignas (16) float lfoLanes[numLfos][lanes] = {};
    bool reloadCoefficients = false;

private:
    void chooseLeader() noexcept;
    void fillVoiceLanes() noexcept;
    void prepareBanks() noexcept;
    void prepareFilters() noexcept;
};

VorlinVoice::RenderCall::RenderCall (const Voices& group, BatchRenderState& state, int numSamples) : voices (group), st (state)
{
    chooseLeader();
    fillVoiceLanes();
    prepareBanks();
    prepareFilters();

    for (int k = 0; k < numLfos; ++k)
    {
        const auto& lfo = lead->lfos[(size_t) k];
        st.lfoIncrement[(size_t) k] = lfo.rate / (float) lfo.sampleRate;
        st.lfoShape[(size_t) k] = lfo.shape;
        st.lfoWaveform[(size_t) k] = lfo.waveform;
    }

    // LFOs that some voice's matrix reads.
    for (auto* v : voices)
        for (const auto& slot : v->slots)
            if (slot.enabled && Mod::isLfo (slot.source) && Mod::isDestination (slot.destination))
                lfoReadBits |= 1 << Mod::lfoIndex (slot.source);
    for (int k = 0; k < numLfos; ++k)
        if (lead->lfoParams[(size_t) k].freeRunning)
            freeRunningBits |= 1 << k;

    // A destination nothing routes to sums to 0 for the whole call.
    for (int d = 0; d < numDestinations; ++d)
    {
        if (lead->routeCount[(size_t) d] > 0)
            routedBits |= 1 << d;
        else
            st.sums[(size_t) d] = Float4 (0.0f);
    }
    routeAmountsRouted = hasLane (routedBits, Mod::modA) || hasLane (routedBits, Mod::modB);
    routesIdle = ! routeAmountsRouted && lead->globals.modRouteAmountA == 0.0f && lead->globals.modRouteAmountB == 0.0f;
    for (int lane = 0; lane < lanes; ++lane)
        routesIdle = routesIdle && st.smoothedA.get (lane) == 0.0f && st.smoothedB.get (lane) == 0.0f;
    for (int b = 0; b < numBanks; ++b)
        levelsOrCutoffsRouted = levelsOrCutoffsRouted || hasLane (routedBits, Mod::bankVolume (b));
    levelsOrCutoffsRouted = levelsOrCutoffsRouted || hasLane (routedBits, Mod::filter1Cutoff) || hasLane (routedBits, Mod::filter2Cutoff);

    for (int lane = 0; lane < lanes; ++lane)
    {
        counterAtStart[(size_t) lane] = voices[(size_t) lane]->controlCounter & (controlPeriod - 1);
        for (int phase = 0; phase < controlPeriod; ++phase)
            if (((counterAtStart[(size_t) lane] + phase) & (controlPeriod - 1)) == 0)
                dueAt[(size_t) phase] |= 1 << lane;
    }
    renderedSamples.fill (numSamples);
    renderedMask = laneMask (allLanes);
    for (int b = 0; b < numBanks; ++b)
    {
        neededBits[(size_t) b] = bankWantedBits[(size_t) b];
        neededMask[(size_t) b] = laneMask (neededBits[(size_t) b]);
    }
    vectorFilters = allOversampled && ! st.laneByLaneFilters;

    velocities = Float4::fromLanes (voices[0]->velocity, voices[1]->velocity, voices[2]->velocity, voices[3]->velocity);
    bends = Float4::fromLanes (voices[0]->pitchBend, voices[1]->pitchBend, voices[2]->pitchBend, voices[3]->pitchBend);
    wheels = Float4::fromLanes (voices[0]->modWheel, voices[1]->modWheel, voices[2]->modWheel, voices[3]->modWheel);
    for (const auto& slot : lead->slots)
        expressionRead = expressionRead || (slot.enabled && (Mod::isExpression (slot.source) || slot.source == Mod::key));
    if (expressionRead)
    {
        const auto lanesOf = [this] (auto field)
        {
            return Float4::fromLanes (field (*voices[0]), field (*voices[1]), field (*voices[2]), field (*voices[3]));
        };
        pressures = lanesOf ([] (const VorlinVoice& v) { return v.expression.pressure; });
        timbres = lanesOf ([] (const VorlinVoice& v) { return v.expression.timbre; });
        keys = lanesOf ([] (const VorlinVoice& v) { return Mod::keyValue (v.note); });
    }
    for (auto* v : voices)
        noteGains = noteGains || (v->isSounding() && v->hasNoteGain());
    if (noteGains)
    {
        const auto lanesOf = [this] (float Expression::*field)
        {
            return Float4::fromLanes (voices[0]->expression.*field, voices[1]->expression.*field,
                                      voices[2]->expression.*field, voices[3]->expression.*field);
        };
        noteGainLeft = lanesOf (&Expression::gainLeft);
        noteGainRight = lanesOf (&Expression::gainRight);
        noteGainLeftTarget = lanesOf (&Expression::gainLeftTarget);
        noteGainRightTarget = lanesOf (&Expression::gainRightTarget);
        noteGainGlide = lead->expression.sampleGlide;
    }
    routeMode = std::clamp (lead->globals.modRouteMode, 0, 3);

    for (auto* v : voices)
        v->coefficientsChanged = false; // the working copy is filled from them
}

// Values shared by the group come from one voice that is up to date: the
// first sounding voice that is not fading (fading and idle voices may hold
// older parameters), else the first sounding one.
void VorlinVoice::RenderCall::chooseLeader() noexcept
{
    int leaderLane = -1;
    for (int lane = 0; lane < lanes && leaderLane < 0; ++lane)
        if (voices[(size_t) lane]->isSounding() && ! voices[(size_t) lane]->fading)
            leaderLane = lane;
    for (int lane = 0; lane < lanes && leaderLane < 0; ++lane)
        if (voices[(size_t) lane]->isSounding())
            leaderLane = lane;
    lead = voices[(size_t) std::max (leaderLane, 0)];
}

// Per-lane flags and the lanes' exciter, LFO, smoothing and bank values.
void VorlinVoice::RenderCall::fillVoiceLanes() noexcept
{
    int peakNeededBits = 0;
    for (int lane = 0; lane < lanes; ++lane)
    {
        const auto& v = *voices[(size_t) lane];
        const int bit = 1 << lane;
        bool routeSource[2] = { v.globals.modRouteAmountA > 0.0f || v.hasModulation[Mod::modA],
                                v.globals.modRouteAmountB > 0.0f || v.hasModulation[Mod::modB] };
        for (int b = 0; b < numBanks; ++b)
        {
            const auto& p = v.bankParams[(size_t) b];
            if (p.exciterBlend < 0.999f)
                peakNeededBits |= bit;
            if (p.exciterBlend > 0.001f)
                noiseNeededBits |= bit;
            if (v.isSounding() && p.pan != 0.0f)
                stereoBanks = true;
            if (v.levelGain[(size_t) b] >= 0.0001f || (b < 2 && routeSource[b]))
                bankWantedBits[(size_t) b] |= 1 << lane;

            auto& wb = st.banks[(size_t) b];
            wb.prevOutput.set (lane, v.prevOutput[(size_t) b]);
            wb.drive.set (lane, v.drive[(size_t) b]);
            wb.levelGain.set (lane, v.levelGain[(size_t) b]);
            wb.noiseWeight.set (lane, v.noiseWeight[(size_t) b]);
            wb.peakWeight.set (lane, v.peakWeight[(size_t) b]);
            wb.panLeft.set (lane, BankRoutes::panLeft (p.pan));
            wb.panRight.set (lane, BankRoutes::panRight (p.pan));
        }

        for (int k = 0; k < numLfos; ++k)
        {
            st.lfoPhase[(size_t) k].set (lane, v.lfos[(size_t) k].phase);
            st.lfoValue[(size_t) k].set (lane, v.lfos[(size_t) k].value);
        }

        st.noiseS1.set (lane, v.noise.s1);
        st.noiseS2.set (lane, v.noise.s2);
        st.noiseG.set (lane, v.noise.g);
        st.noiseA1.set (lane, v.noise.a1);
        st.generator.set (lane, floatWithBits (v.noise.generator));
        st.smoothedA.set (lane, v.smoothedA);
        st.smoothedB.set (lane, v.smoothedB);
        st.peakValue.set (lane, v.peak.value);
        st.peakRamp.set (lane, v.peak.ramp);
        for (int e = 0; e < numEnvelopes; ++e)
        {
            st.envOutput[(size_t) e].set (lane, v.envOutput[(size_t) e]);
            st.envIncrement[(size_t) e].set (lane, v.envIncrement[(size_t) e]);
        }

        soundingBits |= v.isSounding() ? bit : 0;
        activeBits |= v.active ? bit : 0;
        runningBits |= v.envelopes[0].running ? bit : 0;
        fadingBits |= v.fading ? bit : 0;
        if (hasLane (noiseNeededBits, lane) && v.hasModulation[Mod::noiseVolume])
            noiseModulatedBits |= bit;
    }
    peakNeededMask = laneMask (peakNeededBits);
}

// Resonator states and coefficients, meters and the routes' geometry.
void VorlinVoice::RenderCall::prepareBanks() noexcept
{
    meterPeriod = Float4::fromLanes ((float) voices[0]->banks[0].meterPeriod, (float) voices[1]->banks[0].meterPeriod,
                                     (float) voices[2]->banks[0].meterPeriod, (float) voices[3]->banks[0].meterPeriod);
    for (int b = 0; b < numBanks; ++b)
    {
        auto& wb = st.banks[(size_t) b];
        gatherBank (voices, b, &ResonatorBank::buf0, wb.buf0);
        gatherBank (voices, b, &ResonatorBank::buf1, wb.buf1);
        gatherBank (voices, b, &ResonatorBank::f, wb.f);
        gatherBank (voices, b, &ResonatorBank::feedback, wb.feedback);
        gatherBank (voices, b, &ResonatorBank::gain, wb.gain);

        meterCount[(size_t) b] = Float4::fromLanes ((float) voices[0]->banks[(size_t) b].meterCounter, (float) voices[1]->banks[(size_t) b].meterCounter,
                                                    (float) voices[2]->banks[(size_t) b].meterCounter, (float) voices[3]->banks[(size_t) b].meterCounter);

        const auto ring = ringWeights (lead->bankParams[(size_t) b].filterRoute);
        ringRoute1[(size_t) b] = Float4 (ring.w1);
        ringRoute2[(size_t) b] = Float4 (ring.w2);
        alignas (16) float w1[lanes], w2[lanes], length[lanes], span[lanes], write[lanes];
        for (int lane = 0; lane < lanes; ++lane)
        {
            auto& v = *voices[(size_t) lane];
            const auto w = fmWeights (v.bankParams[(size_t) b].filterRoute);
            const int n = (int) v.delayLines[(size_t) b].size();
            w1[lane] = w.w1;
            w2[lane] = w.w2;
            length[lane] = (float) n;
            span[lane] = (float) std::max (n - 2, 2);
            write[lane] = (float) v.delayWrite[(size_t) b];
            if (n > 0)
                fmLineBits[(size_t) b] |= 1 << lane;
            fmLine[(size_t) b][(size_t) lane] = v.delayLines[(size_t) b].data();
        }
        fmRoute1[(size_t) b] = Float4::load (w1);
        fmRoute2[(size_t) b] = Float4::load (w2);
        fmLength[(size_t) b] = Float4::load (length);
        fmSpan[(size_t) b] = Float4::load (span);
        fmWrite[(size_t) b] = Float4::load (write);
        fmLast[(size_t) b] = fmLength[(size_t) b] - Float4 (1.0f);
    }
}

void VorlinVoice::RenderCall::prepareFilters() noexcept
{
    for (int lane = 0; lane < lanes; ++lane)
    {
        const auto& v = *voices[(size_t) lane];
        for (int i = 0; i < numFilters; ++i)
        {
            const auto& flt = v.filters[(size_t) i];
            st.filters[(size_t) i].loadLane (lane, flt.svf);
            auto& right = st.filtersRight[(size_t) i];
            right.loadCoefficients (lane, flt.svf);
            right.low.set (lane, flt.rightLow);
            right.high.set (lane, flt.rightHigh);
            right.band.set (lane, flt.rightBand);
            right.notch.set (lane, flt.rightNotch);

            // Every voice that was prepared oversamples its filters.
            allOversampled = allOversampled && flt.svf.oversample;
            if (flt.dirty || flt.modulated)
                filterWorkBits |= 1 << lane;
        }
    }

    // Topology only changes between calls.
    leadSeriesMask = laneMask (lead->series ? allLanes : 0);
    ownSeriesMask = laneMask (bitsOf ({ voices[0]->series, voices[1]->series, voices[2]->series, voices[3]->series }));
}

void VorlinVoice::RenderCall::writeBack() noexcept
{
    // An LFO value no slot read was left behind; the voices keep it current.
    for (int k = 0; k < numLfos; ++k)
        if (! hasLane (lfoReadBits, k) && ! hasLane (freeRunningBits, k))
            st.lfoValue[(size_t) k] = DSP::lfoWave (st.lfoPhase[(size_t) k], st.lfoShape[(size_t) k], st.lfoWaveform[(size_t) k]);

    for (int b = 0; b < numBanks; ++b)
    {
        scatterBank (st.banks[(size_t) b].buf0, voices, b, &ResonatorBank::buf0);
        scatterBank (st.banks[(size_t) b].buf1, voices, b, &ResonatorBank::buf1);
    }

    const bool stereo = stereoBanks;
    for (int lane = 0; lane < lanes; ++lane)
    {
        auto& v = *voices[(size_t) lane];
        for (int b = 0; b < numBanks; ++b)
        {
            v.prevOutput[(size_t) b] = st.banks[(size_t) b].prevOutput.get (lane);
            v.delayWrite[(size_t) b] = (int) fmWrite[(size_t) b].get (lane);
            v.banks[(size_t) b].meterCounter = (int) meterCount[(size_t) b].get (lane);
        }

        for (int f = 0; f < numFilters; ++f)
        {
            auto& flt = v.filters[(size_t) f];
            st.filters[(size_t) f].storeStates (lane, flt.svf);
            // Without panned banks both sides are the same signal; keeping the
            // right-hand copy level with the left lets panning start smoothly.
            const auto& right = stereo ? st.filtersRight[(size_t) f] : st.filters[(size_t) f];
            flt.rightLow = right.low.get (lane);
            flt.rightHigh = right.high.get (lane);
            flt.rightBand = right.band.get (lane);
            flt.rightNotch = right.notch.get (lane);
        }

        for (int k = 0; k < numLfos; ++k)
        {
            if (! hasLane (freeRunningBits, k))
            {
                v.lfos[(size_t) k].phase = st.lfoPhase[(size_t) k].get (lane);
                v.lfos[(size_t) k].value = st.lfoValue[(size_t) k].get (lane);
            }
            v.lfoValue[(size_t) k] = st.lfoValue[(size_t) k].get (lane);
        }

        v.noise.s1 = st.noiseS1.get (lane);
        v.noise.s2 = st.noiseS2.get (lane);
        v.noise.generator = bitsOfFloat (st.generator.get (lane));
        v.smoothedA = st.smoothedA.get (lane);
        v.smoothedB = st.smoothedB.get (lane);
        v.peak.value = st.peakValue.get (lane);
        v.peak.ramp = st.peakRamp.get (lane);
        for (int e = 0; e < numEnvelopes; ++e)
            v.envOutput[(size_t) e] = st.envOutput[(size_t) e].get (lane);
        v.controlCounter = (counterAtStart[(size_t) lane] + renderedSamples[(size_t) lane]) & (controlPeriod - 1);
        v.heardSamples = renderedSamples[(size_t) lane];

        if (noteGains)
        {
            // Close enough is there: the identity then costs nothing again.
            auto& x = v.expression;
            const auto settle = [] (float value, float target) { return std::abs (target - value) < 1.0e-5f ? target : value; };
            x.gainLeft = settle (noteGainLeft.get (lane), x.gainLeftTarget);
            x.gainRight = settle (noteGainRight.get (lane), x.gainRightTarget);
        }
    }
}

void VorlinVoice::RenderCall::renderedLanesChanged (int rendered, int sample) noexcept
{
    for (int lane = 0; lane < lanes; ++lane)
        if (hasLane (renderedBefore, lane) && ! hasLane (rendered, lane))
            renderedSamples[(size_t) lane] = sample;
    renderedBefore = rendered;
    renderedMask = laneMask (rendered);
    for (int b = 0; b < numBanks; ++b)
    {
        neededBits[(size_t) b] = rendered & bankWantedBits[(size_t) b];
        neededMask[(size_t) b] = laneMask (neededBits[(size_t) b]);
    }
}

//==============================================================================
// The samples. Each stage is one step of the per-sample order; all are
// forced inline into run(), so each variant compiles to one loop.
//
// width: 4 in the baseline build; 8 puts resonator pairs, the soft
// clipper's evaluations and the parallel output filters in Float8, 16 a
// bank's four resonators and the four evaluations in Float16 (each pays only
// where its vector is one register).
// routeMode: 0 ring chain, 1 ring sum, 2 FM chain, 3 FM sum.
// stereoBanks: some sounding voice pans a bank, so the filters run twice.

template <int width, int routeMode, bool stereoBanks>
struct VorlinVoice::GroupRender
{
    static constexpr bool ringMode = routeMode < 2;

    // Which lanes play this sample, and at what gain.
    struct Lanes
    {
        int rendered = 0;  // bits
        int stepped = 0;   // bits: made a control step in this sample
        int first = 0;     // lowest rendered lane
        alignas (16) float gain[lanes] = {};
    };

    // The two output filters' inputs; the right-hand pair only with panned banks.
    struct FilterInputs
    {
        Float4 in1 { 0.0f }, in2 { 0.0f }, in1R { 0.0f }, in2R { 0.0f };
    };

    struct FilterOutputs
    {
        alignas (16) float y1[lanes] = {}, y2[lanes] = {}, y1R[lanes] = {}, y2R[lanes] = {};
        bool fourLane = false;
    };

    RenderCall& call;
    BatchRenderState& st;
    const std::array<VorlinVoice*, lanes>& voices;
    const VorlinVoice& lead;

    explicit GroupRender (RenderCall& c) : call (c), st (c.st), voices (c.voices), lead (*c.lead) {}

    // One sample's values between the stages.
    struct Sample
    {
        Float4 pulse { 0.0f };
        alignas (16) float noise[lanes] = {};
        Lanes playing;
        Float4 renderedMask {};
        FilterInputs in;
        std::array<Float4, numBanks> routed {}; // each bank's output as the routes read it
    };

    VORLIN_ALWAYS_INLINE void run (float* outL, float* outR, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            Sample s;
            if (! begin (i, s))
                continue;
            for (int b = 0; b < numBanks; ++b)
                renderBank (b, s);
            finish (s, outL[i], outR[i]);
        }
    }

    static VORLIN_ALWAYS_INLINE void render (RenderCall& call, RenderCall* second, float* outL, float* outR, int numSamples)
    {
        GroupRender one (call);
        if (second == nullptr)
        {
            one.run (outL, outR, numSamples);
            return;
        }
        GroupRender two (*second);
        runPair (one, two, outL, outR, numSamples);
    }

    // Two groups of one variant, their stages taken in turns: each group's
    // work in a sample is one long chain of dependent operations, and two
    // independent chains keep the CPU busy where one waits. The pair adds
    // its output in the order the two groups one after the other would.
    static VORLIN_ALWAYS_INLINE void runPair (GroupRender& one, GroupRender& two, float* outL, float* outR, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            Sample s1, s2;
            const bool first = one.begin (i, s1);
            const bool second = two.begin (i, s2);
            for (int b = 0; b < numBanks; ++b)
            {
                if (first)
                    one.renderBank (b, s1);
                if (second)
                    two.renderBank (b, s2);
            }
            if (first)
                one.finish (s1, outL[i], outR[i]);
            if (second)
                two.finish (s2, outL[i], outR[i]);
        }
    }

    // Steps 1 to 9; false when no voice is heard in this sample, which then
    // adds nothing and moves no counter.
    VORLIN_ALWAYS_INLINE bool begin (int i, Sample& s)
    {
        advanceLfos (i);
        if (call.routeAmountsRouted)
        {
            evaluate (Mod::modA);
            evaluate (Mod::modB);
        }
        smoothRouteAmounts();
        s.pulse = peakExciter();
        noiseExciter (s.noise);
        s.playing = stepVoices (i, s.noise);
        if (s.playing.rendered != call.renderedBefore)
            call.renderedLanesChanged (s.playing.rendered, i);
        if (s.playing.rendered == 0)
            return false;
        s.renderedMask = call.renderedMask;
        if (call.levelsOrCutoffsRouted)
            evaluateAfterEnvelopes();
        if (s.playing.stepped != 0)
            reloadCoefficients (s.playing);
        return true;
    }

    // Steps 11 to 13; the control counters (14) follow from the sample index.
    VORLIN_ALWAYS_INLINE void finish (const Sample& s, float& outL, float& outR)
    {
        updateFilterCoefficients (s.playing);
        const FilterOutputs y = runOutputFilters (s.playing, s.in);
        if (call.noteGains)
            glideNoteGains();
        panAndSum (s.playing, y, outL, outR);
    }

    //--------------------------------------------------------------------------
    // 1. LFOs. A value no slot reads is only needed at the end of the call,
    // so only its phase moves per sample.
    VORLIN_ALWAYS_INLINE void advanceLfos (int i)
    {
        const int freeRunning = call.freeRunningBits, read = call.lfoReadBits;
        for (int k = 0; k < numLfos; ++k)
        {
            if (hasLane (freeRunning, k))
            {
                const float* buffer = lead.freeRunningBuffer[(size_t) k];
                st.lfoValue[(size_t) k] = Float4 (buffer != nullptr ? buffer[i] : 0.0f);
            }
            else
            {
                Float4 phase = st.lfoPhase[(size_t) k] + Float4 (st.lfoIncrement[(size_t) k]);
                phase = select (greaterEqual (phase, Float4 (1.0f)), phase - Float4 (1.0f), phase);
                st.lfoPhase[(size_t) k] = phase;
                if (! hasLane (read, k))
                    continue;
                st.lfoValue[(size_t) k] = DSP::lfoWave (phase, st.lfoShape[(size_t) k], st.lfoWaveform[(size_t) k]);
            }
            st.lfoValue[(size_t) k].store (call.lfoLanes[k]);
        }
    }

    // 2 and 8. Sum of one destination for all four lanes, with the leader's
    // routing and each lane's own sources.
    VORLIN_ALWAYS_INLINE Float4 sourceLanes (int source) const
    {
        if (Mod::isEnvelope (source))
            return st.envOutput[(size_t) Mod::envelopeIndex (source)];
        if (Mod::isLfo (source))
            return st.lfoValue[(size_t) Mod::lfoIndex (source)];
        switch (source)
        {
            case Mod::velocity: return call.velocities;
            case Mod::pitchBend: return call.bends;
            case Mod::modWheel: return call.wheels;
            case Mod::aftertouch: return call.pressures;
            case Mod::key: return call.keys;
            case Mod::timbre: return call.timbres;
            default: return Float4 (0.0f);
        }
    }

    VORLIN_ALWAYS_INLINE void evaluate (int d)
    {
        if (! hasLane (call.routedBits, d))
            return; // 0 since the call began
        Float4 sum (0.0f);
        for (int n = 0; n < lead.routeCount[(size_t) d]; ++n)
        {
            const auto& slot = lead.slots[(size_t) lead.routeList[(size_t) d][(size_t) n]];
            sum = sum + Float4 (slot.amount) * sourceLanes (slot.source);
        }
        st.sums[(size_t) d] = sum;
    }

    // 3. Route amounts, smoothed with a 1 ms one-pole.
    VORLIN_ALWAYS_INLINE void smoothRouteAmounts()
    {
        const Float4 coefficient (lead.smoothingCoefficient);
        const Float4 a = min (max (Float4 (lead.globals.modRouteAmountA) + st.sums[Mod::modA], Float4 (0.0f)), Float4 (1.0f));
        const Float4 b = min (max (Float4 (lead.globals.modRouteAmountB) + st.sums[Mod::modB], Float4 (0.0f)), Float4 (1.0f));
        st.smoothedA = st.smoothedA + (a - st.smoothedA) * coefficient;
        st.smoothedB = st.smoothedB + (b - st.smoothedB) * coefficient;
    }

    // 4. Peak exciter: value^shape by fastLog2/fastPow2, times the attack ramp.
    VORLIN_ALWAYS_INLINE Float4 peakExciter()
    {
        const Float4 active = bitAnd (call.peakNeededMask, greaterThan (st.peakValue, Float4 (0.0f)));
        if (laneBits (active) == 0)
            return Float4 (0.0f);
        st.peakRamp = select (active, min (st.peakRamp + Float4 (lead.peak.attackIncrement), Float4 (1.0f)), st.peakRamp);
        const Float4 power = DSP::FastMath::fastPow2 (max (DSP::FastMath::fastLog2 (st.peakValue) * Float4 (lead.peak.shapeExponent), Float4 (-126.0f)));
        const Float4 pulse = bitAnd (active, power * st.peakRamp);
        const Float4 decaying = bitAnd (active, greaterEqual (st.peakRamp, Float4 (1.0f)));
        const Float4 value = select (decaying, st.peakValue * Float4 (lead.peak.decayMultiplier), st.peakValue);
        st.peakValue = select (bitAnd (active, lessThan (value, Float4 (0.0001f))), Float4 (0.0f), value);
        return pulse;
    }

    // 5. Noise exciter; generator and states move only while needed.
    VORLIN_ALWAYS_INLINE void noiseExciter (float* noise)
    {
        const int bits = call.noiseNeededBits & call.soundingBits;
        if (bits == 0)
            return;

        const Float4 mask = laneMask (bits);
        Float4 state = st.generator;
        const Float4 white = bitAnd (mask, DSP::whiteNoise (state));
        st.generator = select (mask, state, st.generator);

        Float4 s1 = st.noiseS1, s2 = st.noiseS2;
        const Float4 lp = DSP::noiseLowpassStep (s1, s2, st.noiseG, st.noiseA1, white);
        st.noiseS1 = select (mask, s1, st.noiseS1);
        st.noiseS2 = select (mask, s2, st.noiseS2);
        bitAnd (mask, lp).store (noise);
    }

    // 6. Per sounding voice: control step, envelope outputs, noise volume,
    // fade. A fade that ends silences its voice from this sample on. The
    // voices are independent, so each part runs for all of them in turn.
    VORLIN_ALWAYS_INLINE Lanes stepVoices (int i, float* noise)
    {
        Lanes playing;
        const int sounding = call.soundingBits;
        if (sounding == 0)
            return playing;

        for (int due = sounding & call.dueAt[(size_t) (i & (controlPeriod - 1))], lane = 0; due != 0; ++lane, due >>= 1)
            if ((due & 1) != 0)
                controlStep (lane, playing);

        if (sounding == allLanes)
        {
            for (int e = 0; e < numEnvelopes; ++e)
                st.envOutput[(size_t) e] = st.envOutput[(size_t) e] + st.envIncrement[(size_t) e];
        }
        else
        {
            const Float4 soundingMask = laneMask (sounding);
            for (int e = 0; e < numEnvelopes; ++e)
                st.envOutput[(size_t) e] = select (soundingMask, st.envOutput[(size_t) e] + st.envIncrement[(size_t) e], st.envOutput[(size_t) e]);
        }

        for (int bits = sounding & call.noiseModulatedBits, lane = 0; bits != 0 && lane < lanes; ++lane)
        {
            if (! hasLane (bits, lane))
                continue;
            auto& v = *voices[(size_t) lane];
            syncSources (lane);
            noise[lane] *= std::min (2.0f, std::max (0.0f, v.modulationForDestination (Mod::noiseVolume)));
        }

        st.envOutput[0].store (playing.gain);
        playing.rendered = sounding;
        for (int bits = sounding & call.fadingBits, lane = 0; bits != 0 && lane < lanes; ++lane)
            if (hasLane (bits, lane))
                fade (lane, playing);

        call.soundingBits = call.fadingBits
                          | (call.activeBits & (call.runningBits | laneBits (greaterThan (st.envOutput[0], Float4 (silenceThreshold)))));

        while (playing.rendered != 0 && ! hasLane (playing.rendered, playing.first))
            ++playing.first;
        return playing;
    }

    // The voice's own matrix sums read this sample's LFO values and its
    // envelope outputs as they stand.
    VORLIN_ALWAYS_INLINE void syncSources (int lane)
    {
        auto& v = *voices[(size_t) lane];
        for (int k = 0; k < numLfos; ++k)
            v.lfoValue[(size_t) k] = call.lfoLanes[k][lane];
        for (int e = 0; e < numEnvelopes; ++e)
            v.envOutput[(size_t) e] = st.envOutput[(size_t) e].get (lane);
    }

    VORLIN_ALWAYS_INLINE void controlStep (int lane, Lanes& playing)
    {
        auto& v = *voices[(size_t) lane];
        syncSources (lane);
        v.controlStep();
        if (call.expressionRead)
        {
            call.pressures.set (lane, v.expression.pressure);
            call.timbres.set (lane, v.expression.timbre);
        }
        playing.stepped |= 1 << lane;
        for (int e = 0; e < numEnvelopes; ++e)
            st.envIncrement[(size_t) e].set (lane, v.envIncrement[(size_t) e]);
        if (! v.envelopes[0].running)
            call.runningBits &= ~(1 << lane);
    }

    VORLIN_ALWAYS_INLINE void fade (int lane, Lanes& playing)
    {
        auto& v = *voices[(size_t) lane];
        playing.gain[lane] *= v.fadeGain;
        v.fadeGain -= v.fadeStep;
        if (! (v.fadeGain <= 0.0f))
            return;
        v.fadeGain = 0.0f;
        v.fading = false;
        v.active = false;
        playing.gain[lane] = 0.0f;
        playing.rendered &= ~(1 << lane);
        call.fadingBits &= ~(1 << lane);
        call.activeBits &= ~(1 << lane);
    }

    // 8. Matrix, second evaluation, after the envelopes moved: bank volumes
    // and filter cutoffs read it.
    VORLIN_ALWAYS_INLINE void evaluateAfterEnvelopes()
    {
        for (int b = 0; b < numBanks; ++b)
            evaluate (Mod::bankVolume (b));
        evaluate (Mod::filter1Cutoff);
        evaluate (Mod::filter2Cutoff);
    }

    // 9. Coefficients re-tuned by this sample's control steps.
    VORLIN_ALWAYS_INLINE void reloadCoefficients (const Lanes& playing)
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            auto& v = *voices[(size_t) lane];
            if (! hasLane (playing.stepped, lane) || ! v.coefficientsChanged)
                continue;
            v.coefficientsChanged = false;
            call.reloadCoefficients = true;
        }
        if (! call.reloadCoefficients)
            return;
        call.reloadCoefficients = false;
        for (int b = 0; b < numBanks; ++b)
        {
            auto& wb = st.banks[(size_t) b];
            RenderCall::gatherBank (voices, b, &ResonatorBank::f, wb.f);
            RenderCall::gatherBank (voices, b, &ResonatorBank::feedback, wb.feedback);
            RenderCall::gatherBank (voices, b, &ResonatorBank::gain, wb.gain);
        }
    }

    //--------------------------------------------------------------------------
    // 10. Bank b: resonators, meters, distortion, route, level, split.
    VORLIN_ALWAYS_INLINE void renderBank (int b, Sample& s)
    {
        auto& wb = st.banks[(size_t) b];
        const int neededBits = call.neededBits[(size_t) b];
        if (neededBits == 0)
            return;

        // Idle lanes take the first sounding lane's excitation, so that every
        // lane holds valid numbers.
        Float4 excitation = (Float4::load (s.noise) * wb.noiseWeight + s.pulse * wb.peakWeight) * Float4 (0.25f);
        if (s.playing.rendered != allLanes)
            excitation = select (s.renderedMask, excitation, Float4 (excitation.get (s.playing.first)));

        std::array<Float4, ResonatorBank::size> partial;
        const Float4 sum = resonators (wb, excitation, partial);
        updateMeters (b, partial, s.renderedMask, s.playing.rendered);

        Float4 distorted;
        if constexpr (width == 16)
            distorted = distortSixteenLane (sum, wb.prevOutput, wb.drive);
        else if constexpr (width == 8)
            distorted = distortEightLane (sum, wb.prevOutput, wb.drive);
        else
            distorted = distort (sum, wb.prevOutput, wb.drive);
        wb.prevOutput = sum;

        if constexpr (ringMode)
            ringBank (b, distorted, s.routed, s.in);
        else
            fmBank (b, distorted, neededBits, s.routed, s.in);
    }

    VORLIN_ALWAYS_INLINE Float4 resonators (BatchRenderState::Bank& wb, const Float4& excitation,
                                            std::array<Float4, ResonatorBank::size>& partial)
    {
        if constexpr (width == 16)
        {
            using DSP::Float16;
            const auto at = [] (std::array<Float4, ResonatorBank::size>& a) { return reinterpret_cast<float*> (a.data()); };
            auto buf0 = Float16::load (at (wb.buf0)), buf1 = Float16::load (at (wb.buf1));
            const Float16 out = DSP::resonatorStep (buf0, buf1, Float16::load (at (wb.f)), Float16::load (at (wb.feedback)),
                                                 Float16::load (at (wb.gain)), Float16::repeat (excitation));
            buf0.store (at (wb.buf0));
            buf1.store (at (wb.buf1));
            partial[0] = out.quarter<0>();
            partial[1] = out.quarter<1>();
            partial[2] = out.quarter<2>();
            partial[3] = out.quarter<3>();
        }
        else if constexpr (width == 8)
        {
            const DSP::Float8 x = DSP::Float8::join (excitation, excitation);
            for (int k = 0; k < ResonatorBank::size; k += 2)
            {
                const auto at = [k] (std::array<Float4, ResonatorBank::size>& a) { return reinterpret_cast<float*> (&a[(size_t) k]); };
                auto buf0 = DSP::Float8::load (at (wb.buf0)), buf1 = DSP::Float8::load (at (wb.buf1));
                const auto out = DSP::resonatorStep (buf0, buf1, DSP::Float8::load (at (wb.f)), DSP::Float8::load (at (wb.feedback)),
                                                     DSP::Float8::load (at (wb.gain)), x);
                buf0.store (at (wb.buf0));
                buf1.store (at (wb.buf1));
                partial[(size_t) k] = out.low();
                partial[(size_t) k + 1] = out.high();
            }
        }
        else
        {
            for (int k = 0; k < ResonatorBank::size; ++k)
                partial[(size_t) k] = DSP::resonatorStep (wb.buf0[(size_t) k], wb.buf1[(size_t) k], wb.f[(size_t) k],
                                                         wb.feedback[(size_t) k], wb.gain[(size_t) k], excitation);
        }
        Float4 sum (0.0f);
        for (int k = 0; k < ResonatorBank::size; ++k)
            sum = sum + partial[(size_t) k];
        return sum;
    }

    // Meters, sampled once per meter period: a counter at 0 reads the
    // resonators and restarts at 1; otherwise it counts up and wraps to 0 at
    // the period.
    VORLIN_ALWAYS_INLINE void updateMeters (int b, const std::array<Float4, ResonatorBank::size>& partial,
                                            const Float4& renderedMask, int renderedBits)
    {
        const Float4 count = call.meterCount[(size_t) b];
        const Float4 due = lessEqual (count, Float4 (0.0f));
        const Float4 next = count + Float4 (1.0f);
        const Float4 counted = select (due, Float4 (1.0f), bitAndNot (greaterEqual (next, call.meterPeriod), next));
        call.meterCount[(size_t) b] = select (renderedMask, counted, count);

        const int dueBits = laneBits (due) & renderedBits;
        for (int lane = 0; dueBits != 0 && lane < lanes; ++lane)
        {
            if (! hasLane (dueBits, lane))
                continue;
            auto& bank = voices[(size_t) lane]->banks[(size_t) b];
            for (int k = 0; k < ResonatorBank::size; ++k)
                bank.meter[(size_t) k] = std::max ((double) std::fabs (partial[(size_t) k].get (lane)), bank.meterDecay * bank.meter[(size_t) k]);
        }
    }

    // Level (with its matrix factor) and the split to the two filters,
    // panned when some bank is.
    VORLIN_ALWAYS_INLINE void split (const BatchRenderState::Bank& wb, const Float4& w1, const Float4& w2, const Float4& out, FilterInputs& in)
    {
        if constexpr (stereoBanks)
        {
            const Float4 l = out * wb.panLeft, r = out * wb.panRight;
            in.in1 = in.in1 + w1 * l;
            in.in2 = in.in2 + w2 * l;
            in.in1R = in.in1R + w1 * r;
            in.in2R = in.in2R + w2 * r;
        }
        else
        {
            in.in1 = in.in1 + w1 * out;
            in.in2 = in.in2 + w2 * out;
        }
    }

    VORLIN_ALWAYS_INLINE void ringBank (int b, const Float4& distorted, std::array<Float4, numBanks>& ring, FilterInputs& in)
    {
        auto& wb = st.banks[(size_t) b];
        Float4 amount (0.0f), modulator (0.0f);
        bool modulated = false;
        if (routeMode == 0 && b > 0 && ! call.routesIdle)
        {
            amount = b == 1 ? st.smoothedA : st.smoothedB;
            modulator = ring[(size_t) (b - 1)];
            modulated = true;
        }
        else if (routeMode == 1 && b == 2 && ! call.routesIdle)
        {
            const Float4 s = st.smoothedA + st.smoothedB;
            modulator = (st.smoothedA * ring[0] + st.smoothedB * ring[1]) / max (s, Float4 (1.0e-06f));
            amount = min (s, Float4 (1.0f));
            modulated = true;
        }

        ring[(size_t) b] = bitAnd (call.neededMask[(size_t) b], modulated ? ringFactor (amount, modulator) * distorted : distorted);

        // Without a route to the bank volume its factor is exactly 1.
        Float4 g = ring[(size_t) b] * wb.levelGain;
        if (hasLane (call.routedBits, Mod::bankVolume (b)))
            g = max (Float4 (1.0f) + st.sums[(size_t) Mod::bankVolume (b)], Float4 (0.0f)) * ring[(size_t) b] * wb.levelGain;
        // The same products as Float4 (w) * (g * pan), in the same order.
        split (wb, call.ringRoute1[(size_t) b], call.ringRoute2[(size_t) b], g, in);
    }

    // FM: the delay-line taps lane by lane, the arithmetic around them on
    // four lanes (the same operations as fmStep).
    VORLIN_ALWAYS_INLINE void fmBank (int b, const Float4& distorted, int neededBits, std::array<Float4, numBanks>& fm, FilterInputs& in)
    {
        auto& wb = st.banks[(size_t) b];
        Float4 amount (0.0f), modulator (0.0f);
        if (routeMode == 2 && b > 0)
        {
            amount = b == 1 ? st.smoothedA : st.smoothedB;
            modulator = fm[(size_t) (b - 1)];
        }
        else if (routeMode == 3 && b == 2)
        {
            const Float4 sum2 = st.smoothedA + st.smoothedB;
            const Float4 positive = greaterThan (sum2, Float4 (0.0f));
            modulator = bitAnd (positive, (st.smoothedA * fm[0] + st.smoothedB * fm[1]) / sum2);
            amount = bitAnd (positive, min (sum2, Float4 (1.0f)));
        }

        Float4 y = distorted;
        const int activeBits = neededBits & call.fmLineBits[(size_t) b] & laneBits (greaterThan (amount, Float4 (0.0f)));
        if (activeBits != 0)
            y = fmDelay (b, distorted, modulator, amount, activeBits);

        const Float4 neededMask = call.neededMask[(size_t) b];
        fm[(size_t) b] = bitAnd (neededMask, y);

        Float4 level = wb.levelGain;
        if (hasLane (call.routedBits, Mod::bankVolume (b)))
            level = level * max (Float4 (1.0f) + st.sums[(size_t) Mod::bankVolume (b)], Float4 (0.0f));

        const Float4 out = bitAnd (neededMask, y * level * Float4 (0.5f));
        split (wb, call.fmRoute1[(size_t) b], call.fmRoute2[(size_t) b], out, in);
    }

    VORLIN_ALWAYS_INLINE Float4 fmDelay (int b, const Float4& distorted, const Float4& modulator, const Float4& amount, int activeBits)
    {
        const Float4 m = Float4 (8.0f) * modulator;
        const Float4 t = select (lessThan (m, Float4 (-4.0f)), Float4 (0.0f),
                                 select (greaterThan (m, Float4 (4.0f)), amount,
                                         amount * (Float4 (0.5f) * DSP::FastMath::fastTanh (m) + Float4 (0.5f))));
        Float4 position = call.fmWrite[(size_t) b] - (call.fmSpan[(size_t) b] * t + Float4 (1.0f));
        position = select (lessThan (position, Float4 (0.0f)), position + call.fmLength[(size_t) b], position);
        const Float4 truncated = DSP::truncateToIntBits (position);
        const Float4 whole = DSP::convertIntBits (truncated);
        const Float4 frac = position - (whole - bitAnd (greaterThan (whole, position), Float4 (1.0f))); // minus floor

        // The tap indices on four lanes, as the scalar step takes them: never
        // outside the line, whatever the rounding (a NaN position truncates
        // to the lowest integer and so reads index 0).
        const Float4 first = min (max (whole, Float4 (0.0f)), call.fmLast[(size_t) b]);
        const Float4 next = first + Float4 (1.0f);
        const Float4 second = bitAndNot (greaterEqual (next, call.fmLength[(size_t) b]), next);

        alignas (16) float x[lanes];
        alignas (16) int32_t write[lanes], nearIndex[lanes], farIndex[lanes];
        distorted.store (x);
        DSP::truncateToIntBits (call.fmWrite[(size_t) b]).store (reinterpret_cast<float*> (write));
        DSP::truncateToIntBits (first).store (reinterpret_cast<float*> (nearIndex));
        DSP::truncateToIntBits (second).store (reinterpret_cast<float*> (farIndex));
        // The taps come back in registers: building the vectors from four
        // scalar stores would stall the wide load.
        const auto tap = [&] (int lane, float& nearTap, float& farTap)
        {
            nearTap = farTap = 0.0f;
            if (! hasLane (activeBits, lane))
                return;
            float* line = call.fmLine[(size_t) b][(size_t) lane];
            line[write[lane]] = x[lane];
            nearTap = line[nearIndex[lane]];
            farTap = line[farIndex[lane]];
        };
        float a0, a1, a2, a3, b0, b1, b2, b3;
        tap (0, a0, b0);
        tap (1, a1, b1);
        tap (2, a2, b2);
        tap (3, a3, b3);

        const Float4 a = Float4::fromLanes (a0, a1, a2, a3);
        const Float4 delayed = a + (Float4::fromLanes (b0, b1, b2, b3) - a) * frac;
        const Float4 activeMask = laneMask (activeBits);

        Float4 advanced = call.fmWrite[(size_t) b] + Float4 (1.0f);
        advanced = bitAndNot (greaterEqual (advanced, call.fmLength[(size_t) b]), advanced);
        call.fmWrite[(size_t) b] = select (activeMask, advanced, call.fmWrite[(size_t) b]);
        return select (activeMask, distorted * (Float4 (1.0f) - amount) + amount * delayed, distorted);
    }

    //--------------------------------------------------------------------------
    // 11. Output filter coefficients: after a parameter change, and every
    // sample while the cutoff is modulated (one unit is four octaves).
    VORLIN_ALWAYS_INLINE void updateFilterCoefficients (const Lanes& playing)
    {
        const int work = playing.rendered & call.filterWorkBits;
        for (int lane = 0; work != 0 && lane < lanes; ++lane)
        {
            if (! hasLane (work, lane))
                continue;
            auto& v = *voices[(size_t) lane];
            bool modulated = false;
            for (int f = 0; f < numFilters; ++f)
            {
                auto& flt = v.filters[(size_t) f];
                bool recomputed = false;
                modulated = modulated || flt.modulated;
                if (flt.dirty)
                {
                    flt.svf.mode = std::clamp (flt.values.type, 0, 4);
                    flt.dirty = false;
                    call.modesChanged = true;
                    if (! flt.modulated)
                    {
                        flt.svf.setCoefficients (flt.values.cutoff, flt.values.resonance);
                        recomputed = true;
                    }
                }
                if (flt.modulated)
                {
                    float cutoff = flt.values.cutoff * std::exp2 (4.0f * st.sums[(size_t) Mod::filterCutoff (f)].get (lane));
                    cutoff = std::min (std::max (cutoff, 20.0f), 0.45f * (float) v.sampleRate);
                    flt.svf.setCoefficients (cutoff, flt.values.resonance);
                    recomputed = true;
                }
                if (recomputed)
                {
                    st.filters[(size_t) f].loadCoefficients (lane, flt.svf);
                    st.filtersRight[(size_t) f].loadCoefficients (lane, flt.svf);
                }
            }
            if (! modulated)
                call.filterWorkBits &= ~(1 << lane); // nothing dirty is left either
        }
    }

    // 12. Output filters. The group's filters run as one vector when every
    // rendered voice oversamples; the vector gives, lane by lane, exactly
    // what each voice's own filter would, so mixed modes only change how the
    // response is read out.
    VORLIN_ALWAYS_INLINE FilterOutputs runOutputFilters (const Lanes& playing, const FilterInputs& in)
    {
        const auto& first = *voices[(size_t) playing.first];
        if (call.modesChanged || playing.rendered != call.modesCheckedFor)
        {
            bool same = true;
            for (int lane = 0; lane < lanes; ++lane)
                if (hasLane (playing.rendered, lane))
                    for (int f = 0; f < numFilters; ++f)
                        same = same && voices[(size_t) lane]->filters[(size_t) f].svf.mode == first.filters[(size_t) f].svf.mode;
            call.sameModes = same;
            call.modesChanged = false;
            call.modesCheckedFor = playing.rendered;
        }

        FilterOutputs y;
        y.fourLane = call.vectorFilters && call.sameModes;
        runFilterPair (playing, y.fourLane, st.filters, in.in1, in.in2, y.y1, y.y2);
        if constexpr (stereoBanks)
            runFilterPair (playing, y.fourLane, st.filtersRight, in.in1R, in.in2R, y.y1R, y.y2R);
        return y;
    }

    VORLIN_ALWAYS_INLINE void readResponse (bool fourLane, const Filter::FourVoiceState& s, int f, int firstLane, float* out) const
    {
        if (fourLane)
        {
            Filter::response (voices[(size_t) firstLane]->filters[(size_t) f].svf.mode, s.low, s.high, s.band, s.notch).store (out);
            return;
        }
        for (int lane = 0; lane < lanes; ++lane)
            out[lane] = Filter::response (voices[(size_t) lane]->filters[(size_t) f].svf.mode, s.low.get (lane),
                                          s.high.get (lane), s.band.get (lane), s.notch.get (lane));
    }

    static VORLIN_ALWAYS_INLINE void runVector (Filter::FourVoiceState& s, const Float4& input)
    {
        DSP::stateVariablePass (input, s.low, s.high, s.band, s.notch, s.f2, s.damping, s.drive, false, true, false);
        DSP::stateVariablePass (input, s.low, s.high, s.band, s.notch, s.f2, s.damping, s.drive, false, true, true);
    }

    VORLIN_ALWAYS_INLINE void runFilterPair (const Lanes& playing, bool fourLane, std::array<Filter::FourVoiceState, numFilters>& s,
                                             const Float4& a, const Float4& b, float* outY1, float* outY2)
    {
        if (! call.vectorFilters)
        {
            runFilterPairLaneByLane (playing, s, a, b, outY1, outY2);
            return;
        }

        const Float4 seriesMask = fourLane ? call.leadSeriesMask : call.ownSeriesMask;
        if constexpr (width >= 8)
        {
            // In parallel the two filters are independent: one eight-lane
            // vector runs both (filter 2's input gets the same + 0 the series
            // mask would add).
            if (laneBits (seriesMask) == 0)
            {
                using DSP::Float8;
                auto& one = s[0];
                auto& two = s[1];
                Float8 low = Float8::join (one.low, two.low), high = Float8::join (one.high, two.high);
                Float8 band = Float8::join (one.band, two.band), notch = Float8::join (one.notch, two.notch);
                const Float8 f2 = Float8::join (one.f2, two.f2), damping = Float8::join (one.damping, two.damping);
                const Float8 drive = Float8::join (one.drive, two.drive);
                const Float8 x = Float8::join (a, b + Float4 (0.0f));
                DSP::stateVariablePass (x, low, high, band, notch, f2, damping, drive, false, true, false);
                DSP::stateVariablePass (x, low, high, band, notch, f2, damping, drive, false, true, true);
                one.low = low.low(), two.low = low.high();
                one.high = high.low(), two.high = high.high();
                one.band = band.low(), two.band = band.high();
                one.notch = notch.low(), two.notch = notch.high();
                readResponse (fourLane, one, 0, playing.first, outY1);
                readResponse (fourLane, two, 1, playing.first, outY2);
                return;
            }
        }
        runVector (s[0], a);
        readResponse (fourLane, s[0], 0, playing.first, outY1);
        runVector (s[1], b + bitAnd (seriesMask, Float4::load (outY1)));
        readResponse (fourLane, s[1], 1, playing.first, outY2);
    }

    // Lane by lane, on the voice's own filter objects (a voice that was never
    // prepared runs them at the single rate).
    VORLIN_ALWAYS_INLINE void runFilterPairLaneByLane (const Lanes& playing, std::array<Filter::FourVoiceState, numFilters>& s,
                                                       const Float4& a, const Float4& b, float* outY1, float* outY2)
    {
        alignas (16) float ia[lanes], ib[lanes];
        a.store (ia);
        b.store (ib);
        for (int lane = 0; lane < lanes; ++lane)
        {
            if (! hasLane (playing.rendered, lane))
                continue;
            auto& v = *voices[(size_t) lane];
            for (int f = 0; f < numFilters; ++f)
            {
                auto& svf = v.filters[(size_t) f].svf;
                svf.low = s[(size_t) f].low.get (lane);
                svf.high = s[(size_t) f].high.get (lane);
                svf.band = s[(size_t) f].band.get (lane);
                svf.notch = s[(size_t) f].notch.get (lane);
            }
            outY1[lane] = v.filters[0].svf.process (ia[lane]);
            outY2[lane] = v.filters[1].svf.process (ib[lane] + (v.series ? outY1[lane] : 0.0f));
            for (int f = 0; f < numFilters; ++f)
            {
                const auto& svf = v.filters[(size_t) f].svf;
                s[(size_t) f].low.set (lane, svf.low);
                s[(size_t) f].high.set (lane, svf.high);
                s[(size_t) f].band.set (lane, svf.band);
                s[(size_t) f].notch.set (lane, svf.notch);
            }
        }
    }

    VORLIN_ALWAYS_INLINE void glideNoteGains()
    {
        const Float4 c (call.noteGainGlide);
        call.noteGainLeft = call.noteGainLeft + (call.noteGainLeftTarget - call.noteGainLeft) * c;
        call.noteGainRight = call.noteGainRight + (call.noteGainRightTarget - call.noteGainRight) * c;
    }

    //--------------------------------------------------------------------------
    // 13. Pans and the group's sum: with one filter set for the group, each
    // lane's term as a vector, summed in lane order as lane by lane.
    VORLIN_ALWAYS_INLINE void panAndSum (const Lanes& playing, const FilterOutputs& y, float& outL, float& outR) const
    {
        const float* rightY1 = stereoBanks ? y.y1R : y.y1;
        const float* rightY2 = stereoBanks ? y.y2R : y.y2;
        float left = 0.0f, right = 0.0f;
        if (y.fourLane)
        {
            // Lanes not heard add +0, which leaves a sum that started at +0
            // exactly as skipping them would (it can never be -0).
            const Float4 heard = laneMask (playing.rendered);
            const Float4 g = Float4::load (playing.gain);
            const Float4 l2 = Float4::load (y.y2), r2 = Float4::load (rightY2);
            const auto& pans = lead.filters;
            Float4 termL, termR;
            if (lead.series)
            {
                termL = g * Float4 (pans[1].panLeft) * l2;
                termR = g * Float4 (pans[1].panRight) * r2;
            }
            else
            {
                termL = g * (Float4 (pans[0].panLeft) * Float4::load (y.y1) + Float4 (pans[1].panLeft) * l2);
                termR = g * (Float4 (pans[0].panRight) * Float4::load (rightY1) + Float4 (pans[1].panRight) * r2);
            }
            if (call.noteGains)
            {
                termL = termL * call.noteGainLeft;
                termR = termR * call.noteGainRight;
            }
            termL = bitAnd (heard, termL);
            termR = bitAnd (heard, termR);
            for (int lane = 0; lane < lanes; ++lane)
            {
                left += termL.get (lane);
                right += termR.get (lane);
            }
        }
        else
        {
            for (int lane = 0; lane < lanes; ++lane)
            {
                if (! hasLane (playing.rendered, lane))
                    continue;
                const auto& pans = voices[(size_t) lane]->filters;
                const float g = playing.gain[lane];
                float termL, termR;
                if (voices[(size_t) lane]->series)
                {
                    termL = g * pans[1].panLeft * y.y2[lane];
                    termR = g * pans[1].panRight * rightY2[lane];
                }
                else
                {
                    termL = g * (pans[0].panLeft * y.y1[lane] + pans[1].panLeft * y.y2[lane]);
                    termR = g * (pans[0].panRight * rightY1[lane] + pans[1].panRight * rightY2[lane]);
                }
                if (call.noteGains)
                {
                    termL *= call.noteGainLeft.get (lane);
                    termR *= call.noteGainRight.get (lane);
                }
                left += termL;
                right += termR;
            }
        }
        outL += left;
        outR += right;
    }
};

//==============================================================================
// The two builds and the variant of each call.

VorlinVoice::InstructionSet VorlinVoice::widestInstructions() noexcept { return widest; }
void VorlinVoice::limitInstructions (InstructionSet set) noexcept { limit.store (set, std::memory_order_relaxed); }

template <int width>
VORLIN_ALWAYS_INLINE void VorlinVoice::renderVariant (RenderCall& call, RenderCall* second, float* outL, float* outR, int numSamples)
{
    const int variant = call.routeMode * 2 + (call.stereoBanks ? 1 : 0);
    if (second != nullptr && second->routeMode * 2 + (second->stereoBanks ? 1 : 0) != variant)
    {
        // Two topologies: one group after the other.
        renderVariant<width> (call, nullptr, outL, outR, numSamples);
        renderVariant<width> (*second, nullptr, outL, outR, numSamples);
        return;
    }

    // One variant per topology, chosen once per call.
    switch (variant)
    {
        case 0: GroupRender<width, 0, false>::render (call, second, outL, outR, numSamples); break;
        case 1: GroupRender<width, 0, true>::render (call, second, outL, outR, numSamples); break;
        case 2: GroupRender<width, 1, false>::render (call, second, outL, outR, numSamples); break;
        case 3: GroupRender<width, 1, true>::render (call, second, outL, outR, numSamples); break;
        case 4: GroupRender<width, 2, false>::render (call, second, outL, outR, numSamples); break;
        case 5: GroupRender<width, 2, true>::render (call, second, outL, outR, numSamples); break;
        case 6: GroupRender<width, 3, false>::render (call, second, outL, outR, numSamples); break;
        default: GroupRender<width, 3, true>::render (call, second, outL, outR, numSamples); break;
    }
}

// The three builds of the same code. No FMA in any of them: the wider ones
// must give the baseline's bits. `second` is a group to render alongside, or
// null.
void VorlinVoice::renderGroupBaseline (RenderCall& call, RenderCall* second, float* outL, float* outR, int numSamples)
{
    renderVariant<4> (call, second, outL, outR, numSamples);
}

#if VORLIN_WIDE_BUILD
__attribute__ ((target ("avx2")))
void VorlinVoice::renderGroupWide (RenderCall& call, RenderCall* second, float* outL, float* outR, int numSamples)
{
    renderVariant<8> (call, second, outL, outR, numSamples);
}

__attribute__ ((target ("avx512f,avx512vl,avx512dq")))
void VorlinVoice::renderGroupWidest (RenderCall& call, RenderCall* second, float* outL, float* outR, int numSamples)
{
    renderVariant<16> (call, second, outL, outR, numSamples);
}
#else
void VorlinVoice::renderGroupWide (RenderCall& call, RenderCall* second, float* outL, float* outR, int numSamples)
{
    renderGroupBaseline (call, second, outL, outR, numSamples);
}

void VorlinVoice::renderGroupWidest (RenderCall& call, RenderCall* second, float* outL, float* outR, int numSamples)
{
    renderGroupBaseline (call, second, outL, outR, numSamples);
}
#endif

void VorlinVoice::render (RenderCall& call, RenderCall* second, float* outL, float* outR, int numSamples)
{
    const auto set = std::min (widest, limit.load (std::memory_order_relaxed));
    if (set == InstructionSet::avx512)
        renderGroupWidest (call, second, outL, outR, numSamples);
    else if (set == InstructionSet::avx2)
        renderGroupWide (call, second, outL, outR, numSamples);
    else
        renderGroupBaseline (call, second, outL, outR, numSamples);
}

void VorlinVoice::processFour (const std::array<VorlinVoice*, 4>& voices, BatchRenderState& st,
                               float* outL, float* outR, int numSamples)
{
    if (numSamples < 1)
        return;

    RenderCall call (voices, st, numSamples);
    render (call, nullptr, outL, outR, numSamples);
    call.writeBack();
}

void VorlinVoice::processEight (const std::array<VorlinVoice*, 4>& first, BatchRenderState& firstState,
                                const std::array<VorlinVoice*, 4>& second, BatchRenderState& secondState,
                                float* outL, float* outR, int numSamples)
{
    if (numSamples < 1)
        return;

    RenderCall one (first, firstState, numSamples), two (second, secondState, numSamples);
    render (one, &two, outL, outR, numSamples);
    one.writeBack();
    two.writeBack();
}
