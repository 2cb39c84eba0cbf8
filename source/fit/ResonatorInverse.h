#pragma once

namespace Fit
{

// How one of the engine's resonators rings once struck: the frequency and
// decay of its pair of poles, at small amplitude (where the soft feedback
// limit is still straight).
struct Ringing
{
    double frequency = 0.0; // Hz
    double decayRate = 0.0; // 1/s; 0 or less: the resonator does not die away
};

// The ringing of a resonator tuned to nominalHz with the resonance control
// at `resonance` (0..1, as the parameter stores it), at the sample rate.
Ringing resonatorRinging (double nominalHz, float resonance, double sampleRate);

// The highest resonance whose ringing still dies away at this tuning. Above
// it the loop gain passes one and the resonator sings on by itself, held
// only by its soft limit.
float highestDecayingResonance (double nominalHz, double sampleRate);

struct ResonatorSetting
{
    double nominalHz = 0.0;
    float resonance = 0.0f;
    Ringing achieved; // what the setting really does
};

// The tuning and resonance that ring at frequency Hz with the decay rate
// asked for, as closely as the control's range allows: decays faster than
// resonance 0 gives come out at resonance 0.
ResonatorSetting invertResonator (double frequency, double decayRate, double sampleRate);

} // namespace Fit
