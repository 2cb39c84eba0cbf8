#include "fit/Recording.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace Fit
{
namespace
{
// Full scale held for three samples or more in a row: a converter or a
// gain stage ran out of room.
bool looksClipped (const std::vector<double>& channelPeaks, const std::vector<float>& interleaved, int channels)
{
    for (int ch = 0; ch < channels; ++ch)
    {
        if (channelPeaks[(size_t) ch] < 0.999)
            continue;
        int run = 0;
        for (size_t i = (size_t) ch; i < interleaved.size(); i += (size_t) channels)
        {
            run = std::abs (interleaved[i]) >= 0.999f ? run + 1 : 0;
            if (run >= 3)
                return true;
        }
    }
    return false;
}
} // namespace

const char* describe (Recording::Problem problem)
{
    switch (problem)
    {
        case Recording::Problem::none: return "ok";
        case Recording::Problem::unreadable: return "the file cannot be read";
        case Recording::Problem::notAudio: return "not an audio file (WAV, FLAC or AIFF)";
        case Recording::Problem::silent: return "the recording is empty or silent";
        case Recording::Problem::tooShort: return "the recording is shorter than 50 ms";
        case Recording::Problem::tooLong: return "the recording is too long";
    }
    return "";
}

Recording checkedRecording (std::vector<double> samples, double sampleRate, double maximumSeconds)
{
    Recording r;
    r.sampleRate = sampleRate;
    r.channels = 1;
    if (! (sampleRate >= lowestSampleRate * 0.999 && sampleRate <= highestSampleRate * 1.001))
    {
        r.problem = Recording::Problem::notAudio;
        r.detail = "sample rate " + std::to_string ((int) sampleRate) + " Hz is outside 22050 to 192000 Hz";
        return r;
    }
    const double seconds = (double) samples.size() / sampleRate;
    double peak = 0.0;
    for (auto& s : samples)
    {
        if (! std::isfinite (s))
            s = 0.0;
        peak = std::max (peak, std::abs (s));
    }
    if (samples.empty() || peak < 1.0e-4) // below -80 dBFS: nothing to fit
        r.problem = Recording::Problem::silent;
    else if (seconds < minimumSeconds)
        r.problem = Recording::Problem::tooShort;
    else if (seconds > maximumSeconds)
        r.problem = Recording::Problem::tooLong;
    r.samples = std::move (samples);
    return r;
}

Recording readRecording (const std::string& path, double maximumSeconds)
{
    Recording r;
    struct stat st {};
    if (::stat (path.c_str(), &st) != 0 || ! S_ISREG (st.st_mode))
    {
        r.problem = Recording::Problem::unreadable;
        r.detail = S_ISDIR (st.st_mode) ? "it is a folder" : "no such file";
        return r;
    }
    if (st.st_size == 0)
    {
        r.problem = Recording::Problem::silent;
        return r;
    }

    SF_INFO info {};
    SNDFILE* file = sf_open (path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        const int code = sf_error (nullptr);
        FILE* probe = std::fopen (path.c_str(), "rb");
        const bool openable = probe != nullptr;
        if (probe != nullptr)
            std::fclose (probe);
        r.problem = openable && code != SF_ERR_SYSTEM ? Recording::Problem::notAudio : Recording::Problem::unreadable;
        r.detail = sf_strerror (nullptr);
        return r;
    }

    r.sampleRate = info.samplerate;
    r.channels = info.channels;
    if (info.frames <= 0 || info.channels <= 0)
    {
        sf_close (file);
        r.problem = Recording::Problem::silent;
        return r;
    }
    if ((double) info.frames / std::max (1, info.samplerate) > maximumSeconds)
    {
        sf_close (file);
        r.problem = Recording::Problem::tooLong;
        return r;
    }

    std::vector<float> interleaved ((size_t) info.frames * (size_t) info.channels);
    const auto got = sf_readf_float (file, interleaved.data(), info.frames);
    const bool ioError = sf_error (file) != SF_ERR_NO_ERROR && got < info.frames;
    sf_close (file);
    if (ioError)
    {
        r.problem = Recording::Problem::unreadable;
        r.detail = "the file ends early or cannot be decoded";
        return r;
    }
    interleaved.resize ((size_t) std::max<sf_count_t> (0, got) * (size_t) info.channels);

    std::vector<double> peaks ((size_t) info.channels, 0.0);
    std::vector<double> mono (interleaved.size() / (size_t) info.channels);
    for (size_t i = 0; i < mono.size(); ++i)
    {
        double sum = 0.0;
        for (int ch = 0; ch < info.channels; ++ch)
        {
            const double v = interleaved[i * (size_t) info.channels + (size_t) ch];
            peaks[(size_t) ch] = std::max (peaks[(size_t) ch], std::abs (v));
            sum += v;
        }
        mono[i] = sum / info.channels;
    }
    const bool clipped = looksClipped (peaks, interleaved, info.channels);

    auto checked = checkedRecording (std::move (mono), info.samplerate, maximumSeconds);
    checked.channels = info.channels;
    checked.clipped = clipped;
    return checked;
}

} // namespace Fit
