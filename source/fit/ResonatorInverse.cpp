#include "fit/ResonatorInverse.h"

#include "voice/dsp/KellettResonantBandpass.h"

#include <algorithm>
#include <cmath>

namespace Fit
{

Ringing resonatorRinging (double nominalHz, float resonance, double sampleRate)
{
    // The coefficients exactly as a voice makes them: the control through the
    // voice's cubic map in single precision, then the resonator's own rule.
    const float res = std::clamp (resonance, 0.0f, 1.0f);
    DSP::KellettResonantBandpass r;
    r.sampleRate = sampleRate;
    r.frequency = nominalHz;
    r.resonance = std::clamp ((double) (res * (0.1f * res * res) + 0.9f), 0.0, 1.0);
    r.updateCoefficients();

    // Small-signal state update of (buf0, buf1):
    // buf0' = a buf0 - f fb buf1, buf1' = f a buf0 + (1 - f - f^2 fb) buf1,
    // with a = 1 - f + f fb. Its eigenvalues are the poles.
    const double f = r.f, fb = r.feedback;
    const double a = 1.0 - f + f * fb;
    const double trace = a + 1.0 - f - f * f * fb;
    const double det = a * (1.0 - f);
    const double disc = trace * trace - 4.0 * det;
    Ringing out;
    if (disc >= 0.0) // real poles: no ringing to speak of
    {
        const double largest = 0.5 * (std::abs (trace) + std::sqrt (disc));
        out.frequency = 0.0;
        out.decayRate = -std::log (largest) * sampleRate;
        return out;
    }
    const double radius = std::sqrt (det);
    out.frequency = std::acos (std::clamp (trace / (2.0 * radius), -1.0, 1.0)) * sampleRate / (2.0 * M_PI);
    out.decayRate = -std::log (radius) * sampleRate;
    return out;
}

float highestDecayingResonance (double nominalHz, double sampleRate)
{
    float lo = 0.0f, hi = 1.0f;
    if (resonatorRinging (nominalHz, hi, sampleRate).decayRate > 0.0)
        return hi;
    for (int i = 0; i < 40; ++i)
    {
        const float mid = 0.5f * (lo + hi);
        if (resonatorRinging (nominalHz, mid, sampleRate).decayRate > 0.0)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

ResonatorSetting invertResonator (double frequency, double decayRate, double sampleRate)
{
    ResonatorSetting s;
    s.nominalHz = frequency;
    for (int pass = 0; pass < 6; ++pass)
    {
        // Decay falls as the resonance rises (up to where it stops decaying):
        // bisect the control for the rate asked for.
        float lo = 0.0f, hi = highestDecayingResonance (s.nominalHz, sampleRate);
        if (resonatorRinging (s.nominalHz, lo, sampleRate).decayRate <= decayRate)
            hi = lo;
        else
            for (int i = 0; i < 40 && hi - lo > 0.0f; ++i)
            {
                const float mid = 0.5f * (lo + hi);
                if (mid == lo || mid == hi)
                    break;
                if (resonatorRinging (s.nominalHz, mid, sampleRate).decayRate > decayRate)
                    lo = mid;
                else
                    hi = mid;
            }
        // Of the two ends, the one whose decay is nearer (in ratio).
        const auto atLo = resonatorRinging (s.nominalHz, lo, sampleRate);
        const auto atHi = resonatorRinging (s.nominalHz, hi, sampleRate);
        const auto ratioError = [&] (const Ringing& r) {
            return r.decayRate > 0.0 ? std::abs (std::log (r.decayRate / decayRate)) : 1.0e9;
        };
        s.resonance = ratioError (atLo) <= ratioError (atHi) ? lo : hi;
        s.achieved = resonatorRinging (s.nominalHz, s.resonance, sampleRate);

        // The poles sit a little off the nominal tuning: move the tuning by
        // the ratio that is missing.
        if (! (s.achieved.frequency > 0.0))
            break;
        const double ratio = frequency / s.achieved.frequency;
        if (std::abs (ratio - 1.0) < 1.0e-7)
            break;
        s.nominalHz *= ratio;
    }
    return s;
}

} // namespace Fit
