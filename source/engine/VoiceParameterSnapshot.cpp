#include "engine/VoiceParameterSnapshot.h"

void VoiceParameterSnapshot::read (const RawParameters& raw) noexcept
{
    using namespace Params::Index;

    global.vibratoSpeed = raw.get (vibratoSpeed);
    global.vibratoAttack = raw.get (vibratoAttack);
    global.modRouteMode = raw.getInt (modRouteMode);
    global.modRouteAmountA = raw.get (modRouteAmountA);
    global.modRouteAmountB = raw.get (modRouteAmountB);
    global.peakAttack = raw.get (peakAttack);
    global.peakDecay = raw.get (peakDecay);
    global.peakShape = raw.get (peakShape);
    global.noiseCutoff = raw.get (noiseCutoff);
    global.noiseRes = raw.get (noiseRes);

    for (int e = 0; e < Params::numEnvelopes; ++e)
    {
        auto& env = global.envelopes[(size_t) e];
        for (int k = 0; k < Params::numStages; ++k)
        {
            env.time[(size_t) k] = raw.get (envelope (e, k, 0));
            env.level[(size_t) k] = raw.get (envelope (e, k, 1));
            env.curve[(size_t) k] = raw.get (envelope (e, k, 2));
        }
    }
}

VoiceParameterSnapshot::Changes VoiceParameterSnapshot::compare (const VoiceParameterSnapshot& previous,
                                                                 const VoiceParameterSnapshot& current,
                                                                 bool previousValid) noexcept
{
    Changes changes;
    changes.global = ! previousValid || ParameterCompare::differs (previous.global, current.global);
    return changes;
}
