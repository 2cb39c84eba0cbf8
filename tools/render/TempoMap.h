#pragma once

#include <vector>

// The song's tempo over time, in seconds: what the play head reports.
// 120 bpm until the first change.
class TempoMap
{
public:
    TempoMap();

    // Changes must come in time order; a change at the time of the previous
    // one replaces it.
    void addChange (double seconds, double bpm);

    double bpmAt (double seconds) const;
    double quarterNotesAt (double seconds) const;

private:
    struct Change
    {
        double seconds;
        double bpm;
        double quarterNotes; // position at the change
    };

    const Change& changeAt (double seconds) const;

    std::vector<Change> changes;
};
