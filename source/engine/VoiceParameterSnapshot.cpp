#include "engine/VoiceParameterSnapshot.h"

void VoiceParameterSnapshot::read (const RawParameters& raw) noexcept
{
    using namespace Params::Index;

    auto& global = voice.global;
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

    for (int i = 0; i < Params::numOutputFilters; ++i)
    {
        auto& f = voice.filters[(size_t) i];
        f.cutoff = raw.get (outputFilter (i, 0));
        f.resonance = raw.get (outputFilter (i, 1));
        f.pan = raw.get (outputFilter (i, 2));
        f.type = raw.getInt (outputFilter (i, 3));
    }
    voice.series = raw.getBool (filterTopology);

    for (int b = 0; b < Params::numBanks; ++b)
    {
        auto& bank = voice.banks[(size_t) b];
        bank.octave = raw.getInt (Params::Index::bank (b, 0));
        bank.semitone = raw.getInt (Params::Index::bank (b, 1));
        bank.fineCents = raw.get (Params::Index::bank (b, 2));
        bank.exciterBlend = raw.get (Params::Index::bank (b, 3));
        bank.distortion = raw.get (Params::Index::bank (b, 4));
        bank.pan = raw.get (Params::Index::bank (b, 5));
        bank.level = raw.get (Params::Index::bank (b, 6));
        bank.filterRoute = raw.get (Params::Index::bank (b, 7));
        bank.velocityToLevel = raw.get (Params::Index::bank (b, 8));
        bank.vibratoDepth = raw.get (Params::Index::bank (b, 9));

        for (int r = 0; r < Params::numResonators; ++r)
        {
            auto& res = voice.resonators[(size_t) b][(size_t) r];
            res.overtone = raw.getInt (resonator (b, r, 0));
            res.fineCents = raw.get (resonator (b, r, 1));
            res.resonance = raw.get (resonator (b, r, 2));
            res.gain = raw.get (resonator (b, r, 3));
        }
    }

    for (int m = 0; m < Params::numSlots; ++m)
    {
        auto& slot = voice.slots[(size_t) m];
        slot.enabled = raw.getBool (modSlot (m, 0));
        slot.source = raw.getInt (modSlot (m, 1));
        slot.destination = raw.getInt (modSlot (m, 2));
        slot.amount = raw.get (modSlot (m, 3));
    }

    for (int l = 0; l < Params::numLfos; ++l)
    {
        auto& lfo = lfos[(size_t) l];
        lfo.waveform = raw.getInt (Params::Index::lfo (l, 0));
        lfo.rate = raw.get (Params::Index::lfo (l, 1));
        lfo.sync = raw.getBool (Params::Index::lfo (l, 2));
        lfo.division = raw.getInt (Params::Index::lfo (l, 3));
        lfo.shape = raw.get (Params::Index::lfo (l, 4));
        lfo.freeRunning = raw.getBool (Params::Index::lfo (l, 5));
    }
}

VoiceParameterSnapshot::Changes VoiceParameterSnapshot::compare (const VoiceParameterSnapshot& previous,
                                                                 const VoiceParameterSnapshot& current,
                                                                 bool previousValid) noexcept
{
    using ParameterCompare::differs;
    const auto& a = previous.voice;
    const auto& b = current.voice;

    Changes c;
    c.global = ! previousValid || differs (a.global, b.global);
    for (size_t i = 0; i < c.filters.size(); ++i)
        c.filters[i] = ! previousValid || differs (a.filters[i], b.filters[i]);
    c.topology = ! previousValid || differs (a.series, b.series);
    for (size_t k = 0; k < c.banks.size(); ++k)
    {
        c.banks[k] = ! previousValid || differs (a.banks[k], b.banks[k]);
        for (size_t r = 0; r < c.resonators[k].size(); ++r)
            c.resonators[k][r] = ! previousValid || differs (a.resonators[k][r], b.resonators[k][r]);
    }
    c.matrix = ! previousValid || differs (a.slots, b.slots);
    return c;
}
