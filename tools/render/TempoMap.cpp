#include "render/TempoMap.h"

#include <algorithm>

TempoMap::TempoMap()
    : changes { { 0.0, 120.0, 0.0 } }
{
}

void TempoMap::addChange (double seconds, double bpm)
{
    if (bpm <= 0.0 || seconds < changes.back().seconds)
        return;

    if (seconds == changes.back().seconds)
        changes.back().bpm = bpm;
    else
        changes.push_back ({ seconds, bpm, quarterNotesAt (seconds) });
}

const TempoMap::Change& TempoMap::changeAt (double seconds) const
{
    const auto later = std::upper_bound (changes.begin() + 1, changes.end(), seconds,
                                         [] (double t, const Change& c) { return t < c.seconds; });
    return *(later - 1);
}

double TempoMap::bpmAt (double seconds) const
{
    return changeAt (seconds).bpm;
}

double TempoMap::quarterNotesAt (double seconds) const
{
    const auto& c = changeAt (seconds);
    return c.quarterNotes + (seconds - c.seconds) * c.bpm / 60.0;
}
