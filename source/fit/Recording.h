#pragma once

#include <string>
#include <vector>

namespace Fit
{

// A recording read for analysis: one channel (the channels' mean) in double
// precision, and what is wrong with it, if anything.
struct Recording
{
    enum class Problem
    {
        none,
        unreadable, // missing, a folder, no permission, an I/O error
        notAudio,   // readable, but no audio format we know
        silent,     // no samples, or nothing above the noise
        tooShort,   // under minimumSeconds
        tooLong     // over the limit asked for
    };

    std::vector<double> samples;
    double sampleRate = 0.0;
    int channels = 0;
    bool clipped = false; // runs of samples at full scale: the peaks were lost
    Problem problem = Problem::none;
    std::string detail; // the reader's words for unreadable and notAudio

    bool ok() const noexcept { return problem == Problem::none; }
};

constexpr double minimumSeconds = 0.05;
constexpr double defaultMaximumSeconds = 60.0;
constexpr double lowestSampleRate = 22050.0;
constexpr double highestSampleRate = 192000.0;

// Reads WAV (16/24/32-bit integer or float), FLAC or AIFF, mono or more
// channels, mixed down. Refuses files longer than maximumSeconds before
// reading them whole.
Recording readRecording (const std::string& path, double maximumSeconds = defaultMaximumSeconds);

// The same checks on samples already in memory (tests, the editor's drops).
Recording checkedRecording (std::vector<double> samples, double sampleRate, double maximumSeconds = defaultMaximumSeconds);

const char* describe (Recording::Problem problem);

} // namespace Fit
