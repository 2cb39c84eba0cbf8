#include "render/MidiBlockScheduler.h"

#include <algorithm>
#include <cmath>

MidiBlockScheduler::MidiBlockScheduler (const std::vector<juce::MidiMessage>& source, double sampleRate)
{
    events.reserve (source.size());
    for (const auto& m : source)
        events.push_back ({ toSamples (m.getTimeStamp(), sampleRate), m });
}

juce::int64 MidiBlockScheduler::toSamples (double seconds, double sampleRate)
{
    return (juce::int64) std::llround (seconds * sampleRate);
}

void MidiBlockScheduler::fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& out) const
{
    const auto blockEnd = blockStart + numSamples;
    auto e = std::lower_bound (events.begin(), events.end(), blockStart,
                               [] (const Event& event, juce::int64 s) { return event.sample < s; });
    for (; e != events.end() && e->sample < blockEnd; ++e)
        out.addEvent (e->message, (int) (e->sample - blockStart));
}
