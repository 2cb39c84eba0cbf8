#include "voice/MultiStageEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

std::array<float, MultiStageEnvelope::numStages> MultiStageEnvelope::makeInvalidExponents()
{
    std::array<float, numStages> e;
    e.fill (std::numeric_limits<float>::quiet_NaN());
    return e;
}

float MultiStageEnvelope::exponentFor (float curveValue) noexcept
{
    return std::pow (2.0f, -3.0f * std::clamp (curveValue, -1.0f, 1.0f));
}

void MultiStageEnvelope::fillCurveTable (std::array<float, tableSize>& table, float exponent) noexcept
{
    const float power = 2.0f * exponent;
    for (int m = 0; m < tableSize; ++m)
        table[(size_t) m] = std::pow ((float) m * (1.0f / 1024.0f), power);
}

static bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }

void SharedCurveTables::update (const std::array<EnvelopeStageValues, 4>& values) noexcept
{
    for (size_t e = 0; e < envelopes.size(); ++e)
        for (size_t k = 0; k < EnvelopeStageValues::numStages; ++k)
        {
            auto& entry = envelopes[e][k];
            const float exponent = MultiStageEnvelope::exponentFor (values[e].curve[k]);
            if (! sameBits (exponent, entry.exponent))
            {
                MultiStageEnvelope::fillCurveTable (entry.table, exponent);
                entry.exponent = exponent;
            }
        }
}

void MultiStageEnvelope::prepare (double sampleRate)
{
    controlRate = std::max (1.0, sampleRate * 0.0625);
    rebuild (nullptr);
}

void MultiStageEnvelope::setStages (const EnvelopeStageValues& values, const SharedCurveTables::Stages* shared)
{
    source = values;
    rebuild (shared);
}

void MultiStageEnvelope::rebuild (const SharedCurveTables::Stages* shared)
{
    for (int k = 0; k < numStages; ++k)
    {
        time[k] = k == 0 ? std::max (source.time[k], 0.0f) : std::max (source.time[k], 0.0005f);
        level[k] = (k == releaseStage || source.level[k] < 0.0f) ? 0.0f : std::min (source.level[k], 1.0f);
        curve[k] = std::clamp (source.curve[k], -1.0f, 1.0f);

        if (time[k] <= 0.0f)
        {
            steps[k] = 0;
            stepSize[k] = 0.0f;
        }
        else
        {
            const int n = (int) (time[k] * controlRate);
            steps[k] = std::max (n, 1);
            stepSize[k] = n > 1 ? 1.0f / (float) n : 1.0f;
        }

        exponent[k] = exponentFor (curve[k]);

        if (! sameBits (exponent[k], tableExponent[k]))
        {
            if (shared != nullptr && sameBits ((*shared)[(size_t) k].exponent, exponent[k]))
                curveTable[(size_t) k] = (*shared)[(size_t) k].table;
            else
                fillCurveTable (curveTable[(size_t) k], exponent[k]);
            tableExponent[k] = exponent[k];
        }
    }
}

void MultiStageEnvelope::start()
{
    stage = 0;
    value = 0.0f;
    startLevel = 0.0f;
    remaining = steps[0];
    running = true;

    if (steps[0] == 0)
    {
        value = startLevel = level[0];
        stage = 1;
        remaining = steps[1];
    }
}

void MultiStageEnvelope::release()
{
    if (! running)
        return;
    stage = releaseStage;
    startLevel = value;
    remaining = steps[releaseStage];
}

float MultiStageEnvelope::shape (int k, float t) const
{
    if (exponent[k] == 1.0f)
        return std::clamp (t, 0.0f, 1.0f);

    const auto& table = curveTable[k];
    if (t < 0.0f)
        return table[0];
    if (t > 1.0f)
        return table[tableSize - 1];

    const float u = std::sqrt (t) * 1024.0f;
    const int i = (int) u;
    if (i <= 1022)
        return table[i] + (table[i + 1] - table[i]) * (u - (float) i);
    return table[1023] + (table[1024] - table[1023]) * (u - 1023.0f);
}

float MultiStageEnvelope::playPosition() const noexcept
{
    float position = 0.0f;
    for (int k = 0; k < stage; ++k)
        position += time[(size_t) k];
    // A stage shortened while it runs keeps its old count of steps and holds
    // its start level until they are used up: shown at the stage's start,
    // not before it.
    if (running)
        position += std::clamp (1.0f - (float) remaining * stepSize[(size_t) stage], 0.0f, 1.0f) * time[(size_t) stage];
    return position;
}

float MultiStageEnvelope::step()
{
    if (! running)
        return 0.0f;

    const float t = 1.0f - (float) remaining * stepSize[stage];
    value = startLevel + (level[stage] - startLevel) * shape (stage, t);
    --remaining;

    if (remaining < 1)
    {
        value = level[stage];
        if (stage == releaseStage)
        {
            running = false;
            value = 0.0f;
        }
        else
        {
            const int next = stage == loopEnd ? loopStart : stage + 1;
            startLevel = value;
            stage = next;
            remaining = steps[next];
        }
    }

    return running ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
}
