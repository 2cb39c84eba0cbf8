#include "engine/OutputChain.h"

#include <algorithm>
#include <cmath>

void OutputChain::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    // Two seconds plus a sample: the longest delay (1.2 s) plus the widest
    // spread (30 ms) never reads past the write position.
    const auto length = (size_t) (int) (2.0 * sampleRate) + 1;
    delayLeft.assign (length, 0.0f);
    delayRight.assign (length, 0.0f);
    delayWrite = 0;

    delayTimeSmoothed.reset (sampleRate, 0.035);
    for (auto* s : { &masterGainSmoothed, &feedbackSmoothed, &mixSmoothed, &spreadSmoothed })
        s->reset (sampleRate, 0.02);

    setCoefficients (sampleRate);
    limiterGain = 1.0f;
    quietSamples = 0;
    readSpan = (int) length;
    meterLeft = 0.0f;
    meterRight = 0.0f;
}

void OutputChain::setCoefficients (double rate) noexcept
{
    const float sr = (float) std::max (rate, 1.0);
    limiterAttack = std::exp (-1.0f / (0.007f * sr));
    limiterRelease = std::exp (-1.0f / (0.1f * sr));
    meterDecay = std::exp (-1.0f / (0.45f * sr));
}

void OutputChain::jumpTo (float delayTimeMs, float masterDb, float feedback, float mix, float spread) noexcept
{
    delayTimeSmoothed.setCurrentAndTargetValue ((float) sampleRate * delayTimeMs / 1000.0f);
    masterGainSmoothed.setCurrentAndTargetValue (masterGainForDb (masterDb));
    feedbackSmoothed.setCurrentAndTargetValue (feedback);
    mixSmoothed.setCurrentAndTargetValue (mix);
    spreadSmoothed.setCurrentAndTargetValue (spread);
}

void OutputChain::setTargets (float masterDb, float feedback, float mix, float spread) noexcept
{
    masterGainSmoothed.setTargetValue (masterGainForDb (masterDb));
    feedbackSmoothed.setTargetValue (feedback);
    mixSmoothed.setTargetValue (mix);
    spreadSmoothed.setTargetValue (spread);
}

float OutputChain::readDelay (const std::vector<float>& line, float delay) const noexcept
{
    const int length = (int) line.size();
    float position = (float) delayWrite - delay;
    if (position < 0.0f)
        position += (float) length;
    const int i0 = std::min ((int) position, length - 1);
    const int i1 = i0 + 1 < length ? i0 + 1 : 0;
    return line[(size_t) i0] + (position - (float) i0) * (line[(size_t) i1] - line[(size_t) i0]);
}

float OutputChain::softLimit (float y) noexcept
{
    const float a = std::fabs (y);
    if (a <= limiterCeiling)
        return y;
    // Bends toward 1.0 and never reaches it.
    float bent = limiterCeiling + 0.06f * (1.0f - std::exp (-(a - limiterCeiling) / 0.06f));
    // Far above the ceiling the curve rounds to exactly 1.0 in single
    // precision; stop one step short of it.
    bent = std::min (bent, 0.99999994f);
    return y < 0.0f ? -bent : bent;
}

void OutputChain::process (float* left, float* right, int numSamples, float delayTimeMs, bool limiterOn) noexcept
{
    const int length = (int) delayLeft.size();
    const float sr = (float) sampleRate;
    if (length > 0)
        delayTimeSmoothed.setTargetValue (sr * delayTimeMs / 1000.0f);

    if (! limiterOn)
        limiterGain = 1.0f;

    float peakLeft = 0.0f, peakRight = 0.0f;
    float loudest = 0.0f;   // input and delay output

    for (int i = 0; i < numSamples; ++i)
    {
        const float xl = left[i], xr = right[i];
        float l, r;

        if (length > 0)
        {
            const float d = delayTimeSmoothed.getNextValue();
            const float spread = spreadSmoothed.getNextValue() * maxSpreadSeconds * sr;
            const float fb = feedbackSmoothed.getNextValue();
            const float mix = mixSmoothed.getNextValue();
            const float maxDelay = (float) (length - 2);
            const float yl = readDelay (delayLeft, std::clamp (d - spread, 1.0f, maxDelay));
            const float yr = readDelay (delayRight, std::clamp (d + spread, 1.0f, maxDelay));
            loudest = std::max (loudest, std::max (std::max (std::fabs (xl), std::fabs (xr)), std::max (std::fabs (yl), std::fabs (yr))));

            // Each side feeds back into itself.
            delayLeft[(size_t) delayWrite] = xl + fb * yl;
            delayRight[(size_t) delayWrite] = xr + fb * yr;

            const float g = masterGainSmoothed.getNextValue();
            l = (xl * (1.0f - mix) + yl * mix) * g;
            r = (xr * (1.0f - mix) + yr * mix) * g;
            delayWrite = delayWrite + 1 < length ? delayWrite + 1 : 0;
        }
        else
        {
            const float g = masterGainSmoothed.getNextValue();
            l = xl * g;
            r = xr * g;
        }

        if (limiterOn)
        {
            const float peak = std::max (std::fabs (l), std::fabs (r));
            const float target = peak > limiterCeiling ? limiterCeiling / peak : 1.0f;
            const float c = limiterGain > target ? limiterAttack : limiterRelease;
            limiterGain = target + (limiterGain - target) * c;
            l = softLimit (l * limiterGain);
            r = softLimit (r * limiterGain);
        }

        peakLeft = std::max (peakLeft, std::fabs (l));
        peakRight = std::max (peakRight, std::fabs (r));
        left[i] = l;
        right[i] = r;
    }

    if (length > 0)
    {
        quietSamples = loudest < quietLevel ? std::min (quietSamples + numSamples, length) : 0;
        const float reach = std::max (delayTimeSmoothed.getCurrentValue(), delayTimeSmoothed.getTargetValue()) + maxSpreadSeconds * sr;
        readSpan = std::min ((int) std::ceil (reach) + 2, length);
    }

    const float decay = std::pow (meterDecay, (float) numSamples);
    meterLeft.store (std::max (meterLeft.load (std::memory_order_relaxed) * decay, peakLeft), std::memory_order_relaxed);
    meterRight.store (std::max (meterRight.load (std::memory_order_relaxed) * decay, peakRight), std::memory_order_relaxed);

    // The scope keeps every second sample, counted from the block's start.
    int w = scopeWrite.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; i += 2)
    {
        scopeRing[(size_t) w].store ((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
        w = (w + 1) % scopeSize;
    }
    scopeWrite.store (w, std::memory_order_relaxed);
}
