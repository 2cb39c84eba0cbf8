#include "render/ProgressDisplay.h"

#include "render/NumberText.h"

ProgressDisplay::ProgressDisplay (std::ostream& terminal, bool shouldDraw)
    : out (terminal), enabled (shouldDraw)
{
}

juce::String ProgressDisplay::formatLine (const RenderProgress& p)
{
    constexpr int width = 30;
    const bool inTail = p.renderedSeconds >= p.songSeconds;
    const double fraction = inTail ? 1.0 : p.renderedSeconds / p.songSeconds;
    const int filled = juce::jlimit (0, width, (int) (fraction * width));

    juce::String line;
    line << "[" << juce::String::repeatedString ("#", filled) << juce::String::repeatedString ("-", width - filled) << "] ";
    if (inTail)
        line << "tail " << juce::String (p.renderedSeconds - p.songSeconds, 1) << " s";
    else
        line << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
             << juce::String (p.renderedSeconds, 1) << " / " << juce::String (p.songSeconds, 1) << " s";
    return line;
}

void ProgressDisplay::update (const RenderProgress& progress)
{
    if (! enabled)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (drawn && now - lastDrawMs < 100.0)
        return;

    lastDrawMs = now;
    drawn = true;
    out << "\r\033[K" << formatLine (progress) << std::flush;
}

void ProgressDisplay::finish()
{
    if (drawn)
        out << "\r\033[K" << std::flush;
    drawn = false;
}

juce::String formatSummary (const juce::String& outputName, double renderedSeconds, double elapsedSeconds, float peak)
{
    const double speed = renderedSeconds / std::max (elapsedSeconds, 1.0e-6);
    const auto speedText = speed >= 10.0 ? juce::String (juce::roundToInt (speed)) : juce::String (speed, 1);

    juce::String line;
    line << outputName << ": rendered " << juce::String (renderedSeconds, 1) << " s in "
         << juce::String (elapsedSeconds, 2) << " s (" << speedText << "x real time), peak "
         << NumberText::decibels (peak) << " dBFS";
    if (peak <= 0.0f)
        line << " (silent)";
    return line;
}
