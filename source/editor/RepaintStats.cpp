#include "editor/RepaintStats.h"

#include <cstdlib>

std::unique_ptr<RepaintStats> RepaintStats::fromEnvironment()
{
    const char* path = std::getenv ("VORLIN_REPAINT_STATS");
    if (path == nullptr || *path == 0 || ! juce::File::isAbsolutePath (path))
        return nullptr;
    return std::make_unique<RepaintStats> (juce::File (path));
}

RepaintStats::RepaintStats (juce::File file) : output (std::move (file)) {}

void RepaintStats::watch (juce::Component& component, const juce::String& name)
{
    entries.push_back ({ name, RepaintProbe::attach (component) });
}

juce::String RepaintStats::report() const
{
    juce::String text;
    text << "time_ms " << juce::String (juce::Time::getMillisecondCounterHiRes(), 1) << "\n";
    for (const auto& e : entries)
        text << e.counts->paints << " " << e.counts->requests << " " << e.name << "\n";
    return text;
}

void RepaintStats::tick()
{
    if (++ticks % 30 != 0)
        return;
    // Readers never see half a file.
    const auto temporary = output.getSiblingFile (output.getFileName() + ".part");
    if (temporary.replaceWithText (report()))
        temporary.moveFileTo (output);
}
