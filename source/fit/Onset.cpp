#include "fit/Onset.h"

#include <algorithm>
#include <cmath>

namespace Fit
{

int findOnset (const std::vector<double>& samples, double sampleRate)
{
    const int hop = std::max (1, (int) std::lround (sampleRate * 0.0005));
    const int window = hop * 4;
    const int n = (int) samples.size();
    if (n < window)
        return 0;

    std::vector<double> level;
    for (int start = 0; start + window <= n; start += hop)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += samples[(size_t) i] * samples[(size_t) i];
        level.push_back (sum / window);
    }
    const double loudest = *std::max_element (level.begin(), level.end());
    if (! (loudest > 0.0))
        return 0;

    size_t first = 0;
    while (first < level.size() && level[first] < loudest * 1.0e-3)
        ++first;
    // Back over the rise while the level keeps falling by more than 3 dB a
    // frame; the background's own wobble stops the walk.
    while (first > 0 && level[first - 1] < level[first] * 0.5 && level[first - 1] > 0.0)
        --first;
    if (first > 0 && level[first - 1] == 0.0)
        return (int) first * hop;
    // The first sample in the window that is above a tenth of the window's level.
    const int start = (int) first * hop;
    const double threshold = std::sqrt (level[first]) * 0.1;
    for (int i = start; i < std::min (n, start + window); ++i)
        if (std::abs (samples[(size_t) i]) > threshold)
            return i;
    return start;
}

} // namespace Fit
