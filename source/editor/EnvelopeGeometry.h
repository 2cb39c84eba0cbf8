#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where an eight-stage envelope lies on the envelope editor's plot, and
// what a drag means for its parameters. Time runs on a logarithmic axis,
// x = x0 + w ln (1 + 1.5 T) / ln 16, so 10 s reaches the right edge and the
// short attack stages still get room. Pure functions, message thread.
namespace EnvelopeGeometry
{
constexpr int numStages = 8;
constexpr float maxTime = 10.0f;
constexpr float minStageTime = 0.0005f;
constexpr float ln16 = 2.7725887f;

using Stages = std::array<float, numStages>;

// x of a time in seconds from the note start; below 0 (or not a number) the
// left edge, above 10 s the right edge.
float timeToX (juce::Rectangle<float> plot, float seconds);
// The inverse for a pointer x, clamped to 0 to 10 s. A plot 1 px wide or
// less takes the offset itself as the fraction.
float xToTime (juce::Rectangle<float> plot, float x);
float levelToY (juce::Rectangle<float> plot, float level);

// The eight stage end points; the last one sits at level 0.
std::array<juce::Point<float>, numStages> endPoints (juce::Rectangle<float> plot, const Stages& times, const Stages& levels);
// Where stage `stage` starts: the previous end point, or the plot's bottom
// left corner.
juce::Point<float> stageStart (juce::Rectangle<float> plot, const std::array<juce::Point<float>, numStages>& points, int stage);
// The curve handles: half a stage's time in, at the level the segment
// reaches there.
std::array<juce::Point<float>, numStages> curveHandles (juce::Rectangle<float> plot, const Stages& times, const Stages& levels,
                                                        const Stages& curves);

// Level fraction at time fraction tau of a stage with curve c: tau^(2^(-3c)).
float segmentExponent (float curve);

// The envelope as drawn: from the bottom left corner through every stage,
// 48 level steps per stage.
juce::Path envelopePath (juce::Rectangle<float> plot, const Stages& times, const Stages& levels, const Stages& curves);

// A point drag: the stage's new time from its time at the press and the
// times under the pointer now and at the press, kept between 0.0005 s and
// what the other seven stages leave of 10 s.
float draggedStageTime (const Stages& timesAtPress, int stage, float pointerTime, float pressTime);
// A point drag's level from the pointer's y, 0 to 1.
float draggedLevel (juce::Rectangle<float> plot, float y);
// A curve drag: q is where the pointer lies between the stage's start
// (0) and end (1) levels.
float curveForFraction (float q);
} // namespace EnvelopeGeometry
