#pragma once

// Shared by the voice tests: a group of four prepared voices with one
// parameter set, and a plain single-voice model of the audio path (exciters,
// banks, routes, levels, output filters, pans) written out sample by sample
// from the documented formulas, so that the four-lane renderer can be held
// against it.

#include "VoiceInternals.h"
#include "voice/VorlinVoice.h"
#include "voice/dsp/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace VoiceTesting
{

constexpr double defaultRate = 44100.0;

// The parameter defaults, with the resonators on overtones 0 to 3 as the
// parameter set has them.
inline VoiceParameters makeParameters()
{
    VoiceParameters p;
    for (auto& bank : p.resonators)
        for (int k = 0; k < 4; ++k)
            bank[(size_t) k].overtone = k;
    return p;
}

// Volume envelope that starts at its first level and holds 1: its output is
// (i + 1)/16 on sample i of the note for the first 16 samples, then 1.
inline void flatVolumeEnvelope (VoiceParameters& p)
{
    auto& env = p.global.envelopes[0];
    env.time[0] = 0.0f;
    env.level.fill (1.0f);
}

inline float flatEnvelopeGain (int sample) { return (float) std::min (sample + 1, 16) * 0.0625f; }

// Every bank excited by the pulse alone: no noise, no random numbers.
inline void peakOnly (VoiceParameters& p)
{
    for (auto& bank : p.banks)
        bank.exciterBlend = 0.0f;
}

inline ModSlotValues slot (int source, int destination, float amount, bool enabled = true)
{
    ModSlotValues s;
    s.enabled = enabled;
    s.source = source;
    s.destination = destination;
    s.amount = amount;
    return s;
}

struct Stereo
{
    std::vector<float> left, right;
};

inline float peakOf (const std::vector<float>& x)
{
    float m = 0.0f;
    for (float v : x)
        m = std::max (m, std::fabs (v));
    return m;
}

inline float maxDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    float m = 0.0f;
    for (size_t i = from; i < std::min (a.size(), b.size()); ++i)
        m = std::max (m, std::fabs (a[i] - b[i]));
    return m;
}

// Four prepared voices, a parameter set and the group's working copy.
struct Group
{
    explicit Group (double sampleRate = defaultRate)
    {
        for (size_t lane = 0; lane < 4; ++lane)
        {
            voices[lane].prepare (sampleRate, 512);
            internals (voices[lane]).noise.generator = seed ((int) lane);
        }
    }

    // Fixed noise seeds, one per lane, instead of the random ones of prepare.
    static uint32_t seed (int lane) { return 0x2545F491u + 0x9E3779B9u * (uint32_t) lane; }

    void start (int lane, int note = 69, float velocity = 1.0f)
    {
        voices[(size_t) lane].startNote (params, lfos, bend, wheel, note, velocity);
    }

    std::array<VorlinVoice*, 4> pointers() { return { &voices[0], &voices[1], &voices[2], &voices[3] }; }

    void renderInto (float* left, float* right, int numSamples)
    {
        VorlinVoice::processFour (pointers(), *state, left, right, numSamples);
    }

    Stereo render (int numSamples)
    {
        Stereo out { std::vector<float> ((size_t) std::max (numSamples, 0)), std::vector<float> ((size_t) std::max (numSamples, 0)) };
        renderInto (out.left.data(), out.right.data(), numSamples);
        return out;
    }

    // Renders in blocks of blockSize and returns the whole stretch.
    Stereo renderBlocks (int numSamples, int blockSize)
    {
        Stereo out { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
        for (int i = 0; i < numSamples; i += blockSize)
            renderInto (out.left.data() + i, out.right.data() + i, std::min (blockSize, numSamples - i));
        return out;
    }

    VoiceParameters params = makeParameters();
    std::array<LfoValues, 4> lfos {};
    float bend = 0.0f;
    float wheel = 0.0f;
    std::array<VorlinVoice, 4> voices;
    std::unique_ptr<VorlinVoice::BatchRenderState> state = std::make_unique<VorlinVoice::BatchRenderState>();
};

//==============================================================================
// Single-voice model. Limits: a flat volume envelope (flatVolumeEnvelope), no
// pitch modulation or vibrato, bank pans 0, and matrix slots whose sources are
// constant (velocity or mod wheel), so that every matrix sum is a constant.

namespace Model
{
using DSP::FastMath::fastTanh;

constexpr float pi = 3.14159265f;

struct Resonator
{
    float f = 0, feedback = 0, gain = 1, buf0 = 0, buf1 = 0;

    float step (float x)
    {
        const float d = buf0 - buf1;
        buf0 = buf0 + f * (x - buf0 + feedback * d / (1.0f + 0.06f * (d * d)));
        buf1 = buf1 + f * (buf0 - buf1);
        return gain * d;
    }
};

inline Resonator makeResonator (double hz, double sampleRate, float resonanceValue, float gainDb)
{
    Resonator r;
    const float res = resonanceValue;
    const float ringing = res < 0.0f ? 0.9f : (res > 1.0f ? 1.0f : res * (0.1f * res * res) + 0.9f);
    float f = 2.0f * std::sin (pi * (float) (hz / sampleRate));
    float d, fbMax;
    if (f < 0.98f)
    {
        d = 1.0f - f;
        fbMax = 1.04f * (2.0f - f) / d;
    }
    else
    {
        f = 0.98f;
        d = 0.02f;
        fbMax = 53.039997f;
    }
    const float c = ringing * (1.0f + 0.08f * (ringing * ringing));
    r.f = f;
    r.feedback = std::min (fbMax, c + c / d);
    r.gain = std::pow (10.0f, gainDb / 20.0f);
    return r;
}

inline float clampState (float x)
{
    if (! std::isfinite (x))
        return 0.0f;
    return std::clamp (x, -32.0f, 32.0f);
}

struct Svf
{
    float f2 = 0, damping = 1;
    float low = 0, high = 0, band = 0, notch = 0;
    int mode = 0;

    void setCoefficients (float cutoff, float q, double sampleRate)
    {
        const float w = pi * cutoff / (float) sampleRate;
        float qmax;
        f2 = 2.0f * std::sin (w / 2.0f);
        if (f2 > 1.95f)
        {
            f2 = 1.95f;
            qmax = 0.05064094f;
        }
        else
        {
            f2 = std::max (f2, 0.0f);
            qmax = 2.0f / f2 - f2 / 2.0f;
            if (qmax >= 2.0f)
                qmax = 2.0f;
        }
        damping = q > 0.5f ? std::min (qmax, 1.0f / q) : qmax;
        damping = std::max (damping, 5e-05f);
    }

    void pass (float x, bool clampAll)
    {
        const float u = damping * band;
        low = low + f2 * band;
        high = x - u - low;
        band = band + f2 * high;
        notch = x - u;
        low = clampState (low);
        band = clampState (band);
        if (clampAll)
        {
            high = clampState (high);
            notch = clampState (notch);
        }
    }

    float process (float x)
    {
        pass (x, false);
        pass (x, true);
        switch (mode)
        {
            case 0: return low;
            case 1: return band;
            case 2: return high;
            case 3: return notch;
            default: return low - high;
        }
    }
};

inline float distort (float c, float p, float drive)
{
    return 0.25f * (fastTanh (drive * c) + fastTanh (drive * (p + 0.75f * (c - p))) + fastTanh (drive * (p + 0.5f * (c - p)))
                    + fastTanh (drive * (p + 0.25f * (c - p))));
}

// Renders one voice started with startNote(p, note, velocity) and held.
inline Stereo render (const VoiceParameters& p, int numSamples, double sampleRate = defaultRate, int note = 69,
                      float velocity = 1.0f, float wheel = 0.0f, uint32_t generator = Group::seed (0))
{
    const auto& g = p.global;

    auto has = [&] (int d)
    {
        for (const auto& s : p.slots)
            if (s.enabled && s.destination == d)
                return true;
        return false;
    };
    auto sum = [&] (int d)
    {
        float total = 0.0f;
        for (const auto& s : p.slots)
        {
            if (! s.enabled || s.destination != d)
                continue;
            if (s.source == Mod::velocity)
                total += s.amount * velocity;
            else if (s.source == Mod::modWheel)
                total += s.amount * wheel;
            else
                ADD_FAILURE() << "the model knows only constant sources";
        }
        return total;
    };

    // Exciters.
    const double attackSamples = (double) g.peakAttack * sampleRate;
    const float attackIncrement = (g.peakAttack > 0.0f && attackSamples > 1.0) ? (float) (1.0 / attackSamples) : 1.0f;
    const double decaySamples = (double) g.peakDecay * sampleRate;
    const float decayMultiplier = (float) std::exp (-1.0 / std::max (decaySamples, 1.0));
    const float shapeExponent = 100.0f * g.peakShape;
    const float fc = std::clamp (g.noiseCutoff, 20.0f, 12000.0f);
    const float k = 2.0f * (1.0f - std::clamp (g.noiseRes, 0.0f, 0.99f));
    const float ng = std::tan (pi * fc / (float) sampleRate);
    const float na1 = 1.0f / (1.0f + ng * (ng + k));
    float peakValue = 1.0f, ramp = 0.0f, s1 = 0.0f, s2 = 0.0f;
    uint32_t state = generator;

    // Banks.
    const double noteFrequency = 440.0 * std::pow (2.0, (note - 69) / 12.0);
    std::array<std::array<Resonator, 4>, 3> res;
    std::array<float, 3> levelGain {}, drive {}, noiseWeight {}, peakWeight {}, prev {};
    bool peakNeeded = false, noiseNeeded = false;
    for (size_t b = 0; b < 3; ++b)
    {
        const auto& bank = p.banks[b];
        const double ratio = std::pow (2.0, std::clamp (bank.octave, -4, 4)) * std::pow (2.0, std::clamp (bank.semitone, -11, 11) / 12.0)
                             * (double) DSP::FastMath::centsToRatio (bank.fineCents);
        const double bankFrequency = noteFrequency * ratio;
        for (size_t r = 0; r < 4; ++r)
        {
            const auto& rv = p.resonators[b][r];
            double hz = bankFrequency * (rv.overtone + 1.0) * (double) DSP::FastMath::centsToRatio (rv.fineCents);
            hz = std::max (std::min (hz, 0.16 * sampleRate), 20.0);
            res[b][r] = makeResonator (hz, sampleRate, rv.resonance, rv.gain);
        }
        levelGain[b] = (1.0f - (1.0f - velocity) * bank.velocityToLevel) * bank.level;
        drive[b] = 1.0f + 14.0f * bank.distortion;
        noiseWeight[b] = bank.exciterBlend;
        peakWeight[b] = 1.0f - bank.exciterBlend;
        peakNeeded = peakNeeded || bank.exciterBlend < 0.999f;
        noiseNeeded = noiseNeeded || bank.exciterBlend > 0.001f;
    }
    const bool routeSource[3] = { g.modRouteAmountA > 0.0f || has (Mod::modA), g.modRouteAmountB > 0.0f || has (Mod::modB), false };
    const float coefficient = 1.0f - std::exp (-1.0f / (0.001f * (float) sampleRate));
    float smoothedA = g.modRouteAmountA, smoothedB = g.modRouteAmountB;
    const int mode = std::clamp (g.modRouteMode, 0, 3);
    const int delayLength = std::max (4, (int) std::ceil (0.01 * sampleRate) + 2);
    std::array<std::vector<float>, 3> lines;
    std::array<int, 3> write {};
    for (auto& line : lines)
        line.assign ((size_t) delayLength, 0.0f);

    // Output filters.
    std::array<Svf, 2> svf;
    std::array<float, 2> panL {}, panR {};
    for (size_t i = 0; i < 2; ++i)
    {
        const auto& fv = p.filters[i];
        float cutoff = fv.cutoff;
        if (has (Mod::filterCutoff ((int) i)))
            cutoff = std::min (std::max (cutoff * std::exp2 (4.0f * sum (Mod::filterCutoff ((int) i))), 20.0f), 0.45f * (float) sampleRate);
        svf[i].setCoefficients (cutoff, fv.resonance, sampleRate);
        svf[i].mode = std::clamp (fv.type, 0, 4);
        const float angle = (std::clamp (fv.pan, -1.0f, 1.0f) + 1.0f) * 0.7853982f;
        panL[i] = std::cos (angle);
        panR[i] = std::sin (angle);
    }

    Stereo out { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    for (int i = 0; i < numSamples; ++i)
    {
        const float a = std::clamp (g.modRouteAmountA + sum (Mod::modA), 0.0f, 1.0f);
        const float b = std::clamp (g.modRouteAmountB + sum (Mod::modB), 0.0f, 1.0f);
        smoothedA = smoothedA + (a - smoothedA) * coefficient;
        smoothedB = smoothedB + (b - smoothedB) * coefficient;

        float pulse = 0.0f;
        if (peakNeeded && peakValue > 0.0f)
        {
            ramp = std::min (1.0f, ramp + attackIncrement);
            pulse = DSP::FastMath::fastPow2 (std::max (-126.0f, DSP::FastMath::fastLog2 (peakValue) * shapeExponent)) * ramp;
            if (ramp >= 1.0f)
                peakValue *= decayMultiplier;
            if (peakValue < 0.0001f)
                peakValue = 0.0f;
        }

        float noise = 0.0f;
        if (noiseNeeded)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const float white = 2.0f * ((float) (state >> 8) * 5.960465e-08f) - 1.0f;
            const float bp = (ng * (white - s2) + s1) * na1;
            const float lp = s2 + ng * bp;
            s1 = 2.0f * bp - s1;
            s2 = 2.0f * lp - s2;
            noise = lp;
            if (has (Mod::noiseVolume))
                noise *= std::min (2.0f, std::max (0.0f, sum (Mod::noiseVolume)));
        }

        float in1 = 0.0f, in2 = 0.0f;
        float routeOut[3] = {};
        for (size_t bk = 0; bk < 3; ++bk)
        {
            if (! (levelGain[bk] >= 0.0001f || routeSource[bk]))
                continue;
            const float x = (noise * noiseWeight[bk] + pulse * peakWeight[bk]) * 0.25f;
            float c = 0.0f;
            for (auto& r : res[bk])
                c += r.step (x);
            const float distorted = distort (c, prev[bk], drive[bk]);
            prev[bk] = c;
            const float volume = std::max (0.0f, 1.0f + sum (Mod::bankVolume ((int) bk)));

            if (mode < 2)
            {
                float amount = 0.0f, modulator = 0.0f;
                if (mode == 0 && bk > 0)
                {
                    amount = bk == 1 ? smoothedA : smoothedB;
                    modulator = routeOut[bk - 1];
                }
                else if (mode == 1 && bk == 2)
                {
                    const float s = smoothedA + smoothedB;
                    modulator = (smoothedA * routeOut[0] + smoothedB * routeOut[1]) / std::max (s, 1e-06f);
                    amount = std::min (s, 1.0f);
                }
                routeOut[bk] = ((1.0f - amount) + amount * fastTanh (8.0f * modulator)) * distorted;
                const float gg = volume * routeOut[bk] * levelGain[bk];
                const float r = p.banks[bk].filterRoute;
                const float w1 = r < -1.0f ? 1.0f : (r > 1.0f ? 0.0f : (1.0f - r) / 2.0f);
                const float w2 = r < -1.0f ? 0.0f : (r > 1.0f ? 1.0f : (1.0f + r) / 2.0f);
                in1 += w1 * gg;
                in2 += w2 * gg;
            }
            else
            {
                float y = distorted, amount = 0.0f, modulator = 0.0f;
                if (mode == 2 && bk > 0)
                {
                    amount = bk == 1 ? smoothedA : smoothedB;
                    modulator = routeOut[bk - 1];
                }
                else if (mode == 3 && bk == 2)
                {
                    const float s = smoothedA + smoothedB;
                    if (s > 0.0f)
                    {
                        modulator = (smoothedA * routeOut[0] + smoothedB * routeOut[1]) / s;
                        amount = std::min (s, 1.0f);
                    }
                }
                if (amount > 0.0f)
                {
                    auto& line = lines[bk];
                    int& w = write[bk];
                    line[(size_t) w] = y;
                    const float m = 8.0f * modulator;
                    const float t = m < -4.0f ? 0.0f : (m > 4.0f ? amount : amount * (0.5f * fastTanh (m) + 0.5f));
                    const int span = std::max (delayLength - 2, 2);
                    float position = (float) w - ((float) span * t + 1.0f);
                    if (position < 0.0f)
                        position += (float) delayLength;
                    const int i0 = (int) position;
                    const int i1 = i0 + 1 < delayLength ? i0 + 1 : 0;
                    const float frac = position - std::floor (position);
                    const float delayed = line[(size_t) i0] + (line[(size_t) i1] - line[(size_t) i0]) * frac;
                    w = w + 1 < delayLength ? w + 1 : 0;
                    y = y * (1.0f - amount) + amount * delayed;
                }
                routeOut[bk] = y;
                float level = levelGain[bk];
                if (has (Mod::bankVolume ((int) bk)))
                    level *= volume;
                const float r = p.banks[bk].filterRoute;
                const float w1 = r < -1.0f ? 2.0f : (r > 1.0f ? 0.0f : 1.0f - r);
                const float w2 = r < -1.0f ? 0.0f : (r > 1.0f ? 2.0f : 1.0f + r);
                const float yy = y * level * 0.5f;
                in1 += w1 * yy;
                in2 += w2 * yy;
            }
        }

        const float y1 = svf[0].process (in1);
        const float y2 = svf[1].process (in2 + (p.series ? y1 : 0.0f));
        const float env = flatEnvelopeGain (i);
        if (p.series)
        {
            out.left[(size_t) i] = env * panL[1] * y2;
            out.right[(size_t) i] = env * panR[1] * y2;
        }
        else
        {
            out.left[(size_t) i] = env * (panL[0] * y1 + panL[1] * y2);
            out.right[(size_t) i] = env * (panR[0] * y1 + panR[1] * y2);
        }
    }
    return out;
}
} // namespace Model

} // namespace VoiceTesting
