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
    // Saturates rather than overflow: a length check upstream refuses songs
    // this long, but the conversion itself stays defined.
    const double samples = seconds * sampleRate;
    if (! (samples > 0.0))
        return 0;
    constexpr double limit = 4.0e18; // below 2^63
    return samples >= limit ? (juce::int64) limit : (juce::int64) std::llround (samples);
}

void MidiBlockScheduler::fillBlock (juce::int64 blockStart, int numSamples, juce::MidiBuffer& out) const
{
    const auto blockEnd = blockStart + numSamples;
    auto e = std::lower_bound (events.begin(), events.end(), blockStart,
                               [] (const Event& event, juce::int64 s) { return event.sample < s; });
    for (; e != events.end() && e->sample < blockEnd; ++e)
        out.addEvent (e->message, (int) (e->sample - blockStart));
}
