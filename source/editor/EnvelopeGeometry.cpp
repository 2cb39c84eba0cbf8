#include "editor/EnvelopeGeometry.h"

#include <cmath>

namespace EnvelopeGeometry
{
float timeToX (juce::Rectangle<float> plot, float seconds)
{
    const float u = ! (seconds > 0.0f) ? 0.0f : seconds > maxTime ? 15.0f : 1.5f * seconds;
    return plot.getX() + plot.getWidth() * std::log (1.0f + u) / ln16;
}

float xToTime (juce::Rectangle<float> plot, float x)
{
    const float offset = x - plot.getX();
    const float f = plot.getWidth() > 1.0f ? offset / plot.getWidth() : offset;
    if (! (f >= 0.0f))
        return 0.0f;
    if (f > 1.0f)
        return maxTime;
    return (std::exp (f * ln16) - 1.0f) / 1.5f;
}

float levelToY (juce::Rectangle<float> plot, float level)
{
    return plot.getY() + plot.getHeight() - level * plot.getHeight();
}

std::array<juce::Point<float>, numStages> endPoints (juce::Rectangle<float> plot, const Stages& times, const Stages& levels)
{
    std::array<juce::Point<float>, numStages> points;
    float end = 0.0f;
    for (int j = 0; j < numStages; ++j)
    {
        end += times[(size_t) j];
        const float level = j < numStages - 1 ? levels[(size_t) j] : 0.0f;
        points[(size_t) j] = { timeToX (plot, end), levelToY (plot, level) };
    }
    return points;
}

juce::Point<float> stageStart (juce::Rectangle<float> plot, const std::array<juce::Point<float>, numStages>& points, int stage)
{
    return stage > 0 ? points[(size_t) (stage - 1)] : juce::Point<float> (plot.getX(), plot.getBottom());
}

float segmentExponent (float curve) { return std::pow (2.0f, -3.0f * curve); }

std::array<juce::Point<float>, numStages> curveHandles (juce::Rectangle<float> plot, const Stages& times, const Stages& levels,
                                                        const Stages& curves)
{
    const auto points = endPoints (plot, times, levels);
    std::array<juce::Point<float>, numStages> handles;
    float start = 0.0f;
    for (int j = 0; j < numStages; ++j)
    {
        const auto s = stageStart (plot, points, j), e = points[(size_t) j];
        const float x = timeToX (plot, start + times[(size_t) j] * 0.5f);
        handles[(size_t) j] = { x, s.y + (e.y - s.y) * std::pow (0.5f, segmentExponent (curves[(size_t) j])) };
        start += times[(size_t) j];
    }
    return handles;
}

juce::Path envelopePath (juce::Rectangle<float> plot, const Stages& times, const Stages& levels, const Stages& curves)
{
    const auto points = endPoints (plot, times, levels);
    juce::Path path;
    path.startNewSubPath (plot.getX(), plot.getBottom());
    float start = 0.0f;
    for (int j = 0; j < numStages; ++j)
    {
        const auto s = stageStart (plot, points, j), e = points[(size_t) j];
        const float inverse = 1.0f / segmentExponent (curves[(size_t) j]);
        for (int k = 1; k <= 48; ++k)
        {
            const float level = (float) k / 48.0f;
            const float tau = std::pow (level, inverse);
            path.lineTo (timeToX (plot, start + tau * times[(size_t) j]), s.y + (e.y - s.y) * level);
        }
        start += times[(size_t) j];
    }
    return path;
}

float draggedStageTime (const Stages& timesAtPress, int stage, float pointerTime, float pressTime)
{
    float others = 0.0f;
    for (int k = 0; k < numStages; ++k)
        if (k != stage)
            others += timesAtPress[(size_t) k];
    const float upper = std::fmax (maxTime - others, minStageTime);
    return juce::jlimit (minStageTime, upper, timesAtPress[(size_t) stage] + pointerTime - pressTime);
}

float draggedLevel (juce::Rectangle<float> plot, float y)
{
    return juce::jlimit (0.0f, 1.0f, 1.0f - (y - plot.getY()) / plot.getHeight());
}

float curveForFraction (float q)
{
    if (q < 0.01f)
        return -0.9106736f;
    if (q > 0.99f)
        return 1.0f;
    return juce::jlimit (-1.0f, 1.0f, -std::log2 (std::log (q) / -0.6931472f) / 3.0f);
}
} // namespace EnvelopeGeometry
