#pragma once

#include <vector>

namespace Fit
{

// The sample at which the sound starts: the first moment its short-time
// level (2 ms windows) comes within 30 dB of the loudest, moved back to
// where that rise left the background. The recording and a render of the
// fitted sound are both aligned here, so the two agree on "the start".
int findOnset (const std::vector<double>& samples, double sampleRate);

} // namespace Fit
