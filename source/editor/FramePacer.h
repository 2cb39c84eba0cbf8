#pragma once

// How often the editor refreshes: every `busyMs` while something moves (a
// voice sounds, the output is not silent, a value changed), and every
// `idleMs` once nothing has moved for `settleMs`. An idle window then wakes
// a few times a second instead of 30, and the first movement after a rest
// shows within one idle period. Plain arithmetic, no clock of its own.
class FramePacer
{
public:
    static constexpr int busyMs = 33;
    static constexpr int idleMs = 100;
    static constexpr double settleMs = 1000.0;

    // After a refresh at nowMs that saw movement or not: the wait until the
    // next one.
    int next (double nowMs, bool moved) noexcept
    {
        if (moved)
            lastMoveMs = nowMs;
        return nowMs - lastMoveMs < settleMs ? busyMs : idleMs;
    }

    // Input the editor sees directly (a key, a click): busy at once.
    void wake (double nowMs) noexcept { lastMoveMs = nowMs; }

private:
    double lastMoveMs = -1.0e12;
};
