// DSP primitives: four voices in one vector against four scalar loops, and the
// fast power/logarithm against the library.

#include "voice/dsp/FastMath.h"
#include "voice/dsp/KellettResonantBandpass.h"
#include "voice/dsp/LfoWave.h"
#include "voice/dsp/NoiseLowpass.h"
#include "voice/dsp/StateVariableFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace
{

constexpr int blockSize = 256;

std::vector<float> noiseBlock (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (blockSize * 4);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// --- Resonators: one bank of four resonators for four voices --------------

void BM_ResonatorBankScalar (benchmark::State& state)
{
    const auto input = noiseBlock (1);
    KellettResonantBandpass r[4][4]; // [voice][resonator]
    for (int v = 0; v < 4; ++v)
        for (int k = 0; k < 4; ++k)
        {
            r[v][k].frequency = 220.0 * (k + 1) * (1.0 + 0.01 * v);
            r[v][k].resonance = 0.95;
            r[v][k].prepare (48000.0);
        }

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int n = 0; n < blockSize; ++n)
            for (int v = 0; v < 4; ++v)
            {
                const float x = input[size_t (4 * n + v)];
                for (int k = 0; k < 4; ++k)
                    sum += r[v][k].process (x);
            }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * blockSize * 16);
}
BENCHMARK (BM_ResonatorBankScalar);

void BM_ResonatorBankFourLane (benchmark::State& state)
{
    using DSP::Float4;
    const auto input = noiseBlock (1);
    Float4 buf0[4] {}, buf1[4] {}, f[4], fb[4], gain[4];
    for (int k = 0; k < 4; ++k)
    {
        for (int v = 0; v < 4; ++v)
        {
            KellettResonantBandpass r;
            r.frequency = 220.0 * (k + 1) * (1.0 + 0.01 * v);
            r.resonance = 0.95;
            r.prepare (48000.0);
            f[k].set (v, r.f);
            fb[k].set (v, r.feedback);
            gain[k].set (v, r.gain);
        }
    }

    for (auto _ : state)
    {
        Float4 sum (0.0f);
        for (int n = 0; n < blockSize; ++n)
        {
            const Float4 x = Float4::loadUnaligned (&input[size_t (4 * n)]);
            for (int k = 0; k < 4; ++k)
                sum = sum + DSP::resonatorStep (buf0[k], buf1[k], f[k], fb[k], gain[k], x);
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * blockSize * 16);
}
BENCHMARK (BM_ResonatorBankFourLane);

// --- Output filter: four voices -------------------------------------------

std::array<DSP::StateVariableFilter, 4> makeFilters()
{
    std::array<DSP::StateVariableFilter, 4> f;
    for (size_t i = 0; i < 4; ++i)
    {
        f[i].prepare (48000.0);
        f[i].oversample = true;
        f[i].clampStates = true;
        f[i].setCoefficients (500.0f * float (i + 1), 2.0f);
    }
    return f;
}

void BM_FilterScalar (benchmark::State& state)
{
    const auto input = noiseBlock (2);
    auto filters = makeFilters();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int n = 0; n < blockSize; ++n)
            for (size_t v = 0; v < 4; ++v)
                sum += filters[v].process (input[size_t (4 * n) + v]);
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * blockSize * 4);
}
BENCHMARK (BM_FilterScalar);

void BM_FilterProcessFour (benchmark::State& state)
{
    const auto input = noiseBlock (2);
    auto filters = makeFilters();
    const std::array<DSP::StateVariableFilter*, 4> pointers { &filters[0], &filters[1], &filters[2], &filters[3] };
    const std::array<bool, 4> active { true, true, true, true };
    DSP::StateVariableFilter::FourVoiceState four;
    for (int i = 0; i < 4; ++i)
        four.loadLane (i, filters[size_t (i)]);

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int n = 0; n < blockSize; ++n)
        {
            std::array<float, 4> x, y;
            for (size_t v = 0; v < 4; ++v)
                x[v] = input[size_t (4 * n) + v];
            DSP::StateVariableFilter::processFour (four, pointers, x, y, active);
            sum += y[0] + y[1] + y[2] + y[3];
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * blockSize * 4);
}
BENCHMARK (BM_FilterProcessFour);

// --- Noise low-pass and LFO, four lanes --------------------------------------

void BM_NoiseLowpassFourLane (benchmark::State& state)
{
    using DSP::Float4;
    const auto input = noiseBlock (3);
    const auto k = DSP::noiseLowpassCoefficients (3000.0f, 0.5f, 48000.0f);
    const Float4 g (k.g), a1 (k.a1);
    Float4 s1 {}, s2 {};
    for (auto _ : state)
    {
        Float4 sum (0.0f);
        for (int n = 0; n < blockSize; ++n)
            sum = sum + DSP::noiseLowpassStep (s1, s2, g, a1, Float4::loadUnaligned (&input[size_t (4 * n)]));
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * blockSize * 4);
}
BENCHMARK (BM_NoiseLowpassFourLane);

void BM_LfoSineFourLane (benchmark::State& state)
{
    using DSP::Float4;
    Float4 phase = Float4::fromLanes (0.0f, 0.1f, 0.2f, 0.3f);
    const Float4 increment (0.00068f);
    for (auto _ : state)
    {
        Float4 sum (0.0f);
        for (int n = 0; n < blockSize; ++n)
        {
            phase = phase + increment;
            phase = DSP::select (DSP::greaterEqual (phase, 1.0f), phase - 1.0f, phase);
            sum = sum + DSP::lfoWave (phase, 0.0f, DSP::lfoSine);
        }
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * blockSize * 4);
}
BENCHMARK (BM_LfoSineFourLane);

// --- value^exponent: the peak exciter's power -------------------------------

std::vector<float> pulseValues()
{
    std::vector<float> v (blockSize * 4);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 0.0001f + 0.9999f * float (i) / float (v.size());
    return v;
}

void BM_PowerPowf (benchmark::State& state)
{
    const auto values = pulseValues();
    const float exponent = 37.5f;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : values)
            sum += std::pow (x, exponent);
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * int64_t (values.size()));
}
BENCHMARK (BM_PowerPowf);

void BM_PowerFastScalar (benchmark::State& state)
{
    using namespace DSP::FastMath;
    const auto values = pulseValues();
    const float exponent = 37.5f;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float x : values)
            sum += fastPow2 (std::max (-126.0f, fastLog2 (x) * exponent));
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * int64_t (values.size()));
}
BENCHMARK (BM_PowerFastScalar);

void BM_PowerFastFourLane (benchmark::State& state)
{
    using namespace DSP::FastMath;
    using DSP::Float4;
    const auto values = pulseValues();
    const Float4 exponent (37.5f);
    for (auto _ : state)
    {
        Float4 sum (0.0f);
        for (size_t i = 0; i < values.size(); i += 4)
            sum = sum + fastPow2 (DSP::max (fastLog2 (Float4::loadUnaligned (&values[i])) * exponent, Float4 (-126.0f)));
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * int64_t (values.size()));
}
BENCHMARK (BM_PowerFastFourLane);

} // namespace
