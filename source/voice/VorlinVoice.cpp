#include "voice/VorlinVoice.h"

#include "voice/dsp/FastMath.h"
#include "voice/dsp/LfoWave.h"
#include "voice/dsp/NoiseLowpass.h"
#include "voice/dsp/PitchTables.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

using DSP::FastMath::centsToRatio;

// The default range must scale the bend exactly as the fixed factor it replaced.
static_assert (2.0f / 12.0f == 0.16666667f);

double VorlinVoice::getOctaveRatio (int octave) noexcept { return DSP::octaveRatio (octave); }
double VorlinVoice::getSemitoneRatio (int semitone) noexcept { return DSP::semitoneRatio (semitone); }

//==============================================================================
// Preparation

void VorlinVoice::prepare (double newSampleRate, int /*blockSize*/)
{
    sampleRate = newSampleRate;
    fadeStep5ms = 1.0f / (0.005f * (float) sampleRate + 1.0f);
    fadeStep = fadeStep5ms;
    smoothingCoefficient = 1.0f - std::exp (-1.0f / (0.001f * (float) sampleRate));
    // Expression glides with a 5 ms time constant.
    expression.controlGlide = 1.0f - std::exp (-(float) controlPeriod / (0.005f * (float) sampleRate));
    expression.sampleGlide = 1.0f - std::exp (-1.0f / (0.005f * (float) sampleRate));

    for (auto& bank : banks)
    {
        bank.sampleRate = sampleRate;
        bank.meterPeriod = std::max (1, (int) (sampleRate / 30.0));
        bank.meterDecay = std::exp (-2.0 / 3.0);
        for (int k = 0; k < ResonatorBank::size; ++k)
        {
            bank.resonators[(size_t) k].prepare (sampleRate);
            bank.copyCoefficients (k);
        }
        bank.buf0.fill (0.0f);
        bank.buf1.fill (0.0f);
    }

    for (auto& env : envelopes)
        env.prepare (sampleRate);

    for (auto& filter : filters)
    {
        filter.svf.prepare (sampleRate);
        filter.svf.oversample = true;
        filter.svf.clampStates = true;
        filter.rightLow = filter.rightHigh = filter.rightBand = filter.rightNotch = 0.0f;
    }

    noise.sampleRate = (float) sampleRate;
    noise.s1 = noise.s2 = 0.0f;

    for (auto& lfo : lfos)
        lfo.sampleRate = std::max (1.0, sampleRate);

    // The FM delay lines are the voice's only heap storage: sized here, never
    // while rendering. 10 ms plus the two samples the interpolation needs.
    delayLength = std::max (4, (int) std::ceil (0.01 * sampleRate) + 2);
    for (int b = 0; b < numBanks; ++b)
    {
        delayLines[(size_t) b].assign ((size_t) delayLength, 0.0f);
        delayWrite[(size_t) b] = 0;
    }

    std::random_device device ("default");
    const auto a = (uint32_t) device();
    const auto b = (uint32_t) device();
    noise.generator = a ^ (b << 16);
}

//==============================================================================
// Parameter rules

void VorlinVoice::applyGlobalValues (const GlobalVoiceValues& values, const SharedCurveTables* curveTables)
{
    globals = values;
    for (int e = 0; e < numEnvelopes; ++e)
        envelopes[(size_t) e].setStages (globals.envelopes[(size_t) e],
                                         curveTables != nullptr ? &curveTables->envelopes[(size_t) e] : nullptr);

    vibrato.increment = globals.vibratoSpeed / (float) sampleRate;
    vibrato.fadeLength = std::max (1, (int) std::lround (sampleRate * globals.vibratoAttack));
    vibrato.fadeInverse = 1.0f / (float) vibrato.fadeLength;

    peak.shapeExponent = 100.0f * globals.peakShape;
    const double attackSamples = globals.peakAttack * sampleRate;
    peak.attackIncrement = (globals.peakAttack > 0.0f && attackSamples > 1.0) ? (float) (1.0 / attackSamples) : 1.0f;
    const double decaySamples = globals.peakDecay * sampleRate;
    peak.decayMultiplier = (float) (decaySamples > 1.0 ? std::exp (-1.0 / decaySamples) : std::exp (-1.0));

    const auto c = DSP::noiseLowpassCoefficients (globals.noiseCutoff, globals.noiseRes, noise.sampleRate);
    noise.g = c.g;
    noise.a1 = c.a1;
}

void VorlinVoice::applyBankValues (int b, const BankValues& values)
{
    const auto i = (size_t) b;
    static_cast<BankValues&> (bankParams[i]) = values;

    const auto& p = bankParams[i];
    pitchRatio[i] = pitchRatioStatic[i] = getOctaveRatio (p.octave) * getSemitoneRatio (p.semitone) * (double) centsToRatio (p.fineCents);
    noiseWeight[i] = p.exciterBlend;
    peakWeight[i] = 1.0f - p.exciterBlend;
    velocityFactor[i] = 1.0f - (1.0f - velocity) * p.velocityToLevel;
    levelGain[i] = velocityFactor[i] * p.level;
    drive[i] = 1.0f + 14.0f * p.distortion;
    vibratoDepthNow[i] = vibratoDepthBase[i] = 0.08f * p.vibratoDepth;
}

void VorlinVoice::setResonatorFrequency (int b, int k, double bankFrequency) noexcept
{
    auto& bank = banks[(size_t) b];
    auto& res = bank.resonators[(size_t) k];
    const double hz = bankFrequency * bank.harmonic[(size_t) k] * bank.fineRatio[(size_t) k];
    res.frequency = std::max (std::min (hz, 0.16 * sampleRate), 20.0);
    if (res.sampleRate > 0.0)
        res.updateCoefficients();
    bank.copyCoefficients (k);
}

void VorlinVoice::applyResonatorValues (int b, int k, const ResonatorValues& values)
{
    auto& bank = banks[(size_t) b];
    const auto i = (size_t) k;

    bank.overtone[i] = values.overtone;
    bank.harmonic[i] = values.overtone + 1.0;
    bank.fineCents[i] = values.fineCents;
    bank.fineRatio[i] = centsToRatio (values.fineCents);

    const float res = values.resonance;
    const double r = res < 0.0f ? 0.9 : (res > 1.0f ? 1.0 : (double) (res * (0.1f * res * res) + 0.9f));
    bank.ringing[i] = r;
    bank.resonators[i].resonance = std::clamp (r, 0.0, 1.0);
    bank.resonators[i].gain = std::pow (10.0f, values.gain / 20.0f);

    // Harmonic and fine tune sit on the bank's current frequency.
    setResonatorFrequency (b, k, bank.frequency);
}

void VorlinVoice::rebuildRouting() noexcept
{
    routeCount.fill (0);
    hasModulation.fill (false);
    for (int s = 0; s < numSlots; ++s)
    {
        const auto& slot = slots[(size_t) s];
        if (! slot.enabled || ! Mod::isDestination (slot.destination))
            continue;
        const auto d = (size_t) slot.destination;
        routeList[d][(size_t) routeCount[d]++] = s;
        hasModulation[d] = true;
    }
}

void VorlinVoice::applyModSlots (const std::array<ModSlotValues, numSlots>& values)
{
    slots = values;
    rebuildRouting();

    for (int i = 0; i < numFilters; ++i)
    {
        auto& filter = filters[(size_t) i];
        const bool nowModulated = hasModulation[(size_t) Mod::filterCutoff (i)];
        // A cutoff that stops being modulated must return to its own value.
        if (filter.modulated && ! nowModulated)
            filter.dirty = true;
        filter.modulated = nowModulated;
    }
}

void VorlinVoice::applyOutputFilter (int i, const OutputFilterValues& values)
{
    auto& filter = filters[(size_t) i];
    filter.values = values;
    const float p = std::clamp (values.pan, -1.0f, 1.0f);
    const float angle = (p + 1.0f) * 0.7853982f;
    filter.panLeft = std::cos (angle);
    filter.panRight = std::sin (angle);
    filter.dirty = true;
}

void VorlinVoice::applyTopology (bool seriesFlag) { series = seriesFlag; }

void VorlinVoice::applyLfoValues (int k, const LfoValues& values)
{
    lfoParams[(size_t) k] = values;
    auto& lfo = lfos[(size_t) k];
    lfo.waveform = std::clamp (values.waveform, 0, 2);
    lfo.rate = std::max (values.rate, 0.001f);
    lfo.shape = std::clamp (values.shape, -1.0f, 1.0f);
}

void VorlinVoice::setPerformanceControls (float bend, float wheel)
{
    pitchBend = std::clamp (bend, -1.0f, 1.0f);
    modWheel = std::clamp (wheel, 0.0f, 1.0f);
}

void VorlinVoice::setBendRange (float semitones) noexcept { bendScale = semitones / 12.0f; }

void VorlinVoice::setExpression (const VoiceExpression& e, bool jump) noexcept
{
    auto& x = expression;
    x.bendTarget = e.bendSemitones / 12.0f;
    x.pressureTarget = std::clamp (e.pressure, 0.0f, 1.0f);
    x.timbreTarget = std::clamp (e.timbre, 0.0f, 1.0f);
    // Balance rather than equal power: the centre stays at unity gain.
    const float volume = std::clamp (e.volume, 0.0f, 4.0f);
    const float pan = std::clamp (e.pan, 0.0f, 1.0f);
    x.gainLeftTarget = volume * std::min (1.0f, 2.0f - 2.0f * pan);
    x.gainRightTarget = volume * std::min (1.0f, 2.0f * pan);
    if (jump)
    {
        x.bend = x.bendTarget;
        x.pressure = x.pressureTarget;
        x.timbre = x.timbreTarget;
        x.gainLeft = x.gainLeftTarget;
        x.gainRight = x.gainRightTarget;
    }
    x.gliding = x.bend != x.bendTarget || x.pressure != x.pressureTarget || x.timbre != x.timbreTarget;
}

void VorlinVoice::glideExpression() noexcept
{
    auto& x = expression;
    const auto glide = [c = x.controlGlide] (float& value, float target, float closeEnough)
    {
        value += (target - value) * c;
        if (std::abs (target - value) < closeEnough)
            value = target;
        return value != target;
    };
    // A thousandth of a cent; a millionth of the pressure and timbre range.
    const bool bendMoving = glide (x.bend, x.bendTarget, 1.0e-6f / 12.0f);
    const bool pressureMoving = glide (x.pressure, x.pressureTarget, 1.0e-6f);
    const bool timbreMoving = glide (x.timbre, x.timbreTarget, 1.0e-6f);
    x.gliding = bendMoving || pressureMoving || timbreMoving;
}

//==============================================================================
// Note operations

void VorlinVoice::startNote (const VoiceParameters& p, const std::array<LfoValues, numLfos>& lfoValues,
                             float bend, float wheel, int noteNumber, float noteVelocity,
                             const SharedCurveTables* curveTables)
{
    // The bank rule reads the new velocity.
    velocity = noteVelocity;

    applyGlobalValues (p.global, curveTables);
    applyOutputFilter (0, p.filters[0]);
    applyOutputFilter (1, p.filters[1]);
    applyTopology (p.series);
    for (int b = 0; b < numBanks; ++b)
    {
        applyBankValues (b, p.banks[(size_t) b]);
        for (int k = 0; k < ResonatorBank::size; ++k)
            applyResonatorValues (b, k, p.resonators[(size_t) b][(size_t) k]);
    }
    applyModSlots (p.slots);
    for (int k = 0; k < numLfos; ++k)
        applyLfoValues (k, lfoValues[(size_t) k]);
    setPerformanceControls (bend, wheel);

    note = noteNumber;
    active = true;
    gate = true;
    fading = false;
    fadeGain = 1.0f;
    fadeStep = fadeStep5ms;
    noteFrequency = nextNoteFrequency > 0.0 ? std::exchange (nextNoteFrequency, 0.0) : 440.0 * std::pow (2.0, (noteNumber - 69) / 12.0);

    for (int b = 0; b < numBanks; ++b)
    {
        auto& bank = banks[(size_t) b];
        bank.frequency = noteFrequency * pitchRatio[(size_t) b];
        for (int k = 0; k < ResonatorBank::size; ++k)
        {
            setResonatorFrequency (b, k, bank.frequency);
            bank.resonators[(size_t) k].reset();
        }
        bank.buf0.fill (0.0f);
        bank.buf1.fill (0.0f);
        refreshPending[(size_t) b] = false;
    }

    peak.value = 1.0f;
    peak.ramp = 0.0f;
    envOutput.fill (0.0f);
    envIncrement.fill (0.0f);
    for (auto& env : envelopes)
        env.start();

    for (int k = 0; k < numLfos; ++k)
    {
        auto& lfo = lfos[(size_t) k];
        lfo.phase = 0.0f;
        lfo.value = DSP::lfoWave (0.0f, lfo.shape, lfo.waveform);
        lfoValue[(size_t) k] = lfo.value;
    }

    vibrato.fadeCounter = 0;
    vibrato.fade = globals.vibratoAttack <= 0.0f ? 1.0f : 0.0f;
    smoothedA = globals.modRouteAmountA;
    smoothedB = globals.modRouteAmountB;

    for (auto& filter : filters)
    {
        filter.svf.reset();
        filter.rightLow = filter.rightHigh = filter.rightBand = filter.rightNotch = 0.0f;
    }
    for (int b = 0; b < numBanks; ++b)
    {
        std::fill (delayLines[(size_t) b].begin(), delayLines[(size_t) b].end(), 0.0f);
        delayWrite[(size_t) b] = 0;
    }

    // The first rendered sample performs a control step.
    controlCounter = 0;
}

void VorlinVoice::release()
{
    gate = false;
    for (auto& env : envelopes)
        env.release();
}

void VorlinVoice::fadeOut (float step)
{
    gate = false;
    fading = true;
    fadeGain = 1.0f;
    fadeStep = step;
}

//==============================================================================
// Modulation

float VorlinVoice::sourceValue (int source) const noexcept
{
    if (Mod::isEnvelope (source))
        return envOutput[(size_t) Mod::envelopeIndex (source)];
    if (Mod::isLfo (source))
        return lfoValue[(size_t) Mod::lfoIndex (source)];
    switch (source)
    {
        case Mod::velocity: return velocity;
        case Mod::pitchBend: return pitchBend;
        case Mod::modWheel: return modWheel;
        case Mod::aftertouch: return expression.pressure;
        case Mod::key: return Mod::keyValue (note);
        case Mod::timbre: return expression.timbre;
        default: return 0.0f;
    }
}

float VorlinVoice::modulationForDestination (int d) const noexcept
{
    if (! Mod::isDestination (d))
        return 0.0f;
    const auto i = (size_t) d;
    float sum = 0.0f;
    for (int n = 0; n < routeCount[i]; ++n)
    {
        const auto& slot = slots[(size_t) routeList[i][(size_t) n]];
        sum += slot.amount * sourceValue (slot.source);
    }
    return sum;
}

//==============================================================================
// Control rate: envelopes, vibrato, bank tuning

void VorlinVoice::retuneBank (int b, double frequency) noexcept
{
    coefficientsChanged = true;
    banks[(size_t) b].frequency = frequency;
    for (int k = 0; k < ResonatorBank::size; ++k)
        setResonatorFrequency (b, k, frequency);
}

void VorlinVoice::tuneBank (int b) noexcept
{
    const auto i = (size_t) b;
    const bool pitchMod = hasModulation[(size_t) Mod::bankPitch (b)];
    const bool fineMod = hasModulation[(size_t) Mod::bankFineTune (b)];
    const bool hasVibrato = (vibratoDepthBase[i] != 0.0f || hasModulation[(size_t) Mod::bankVibratoDepth (b)]) && globals.vibratoSpeed > 0.0f;
    const bool bent = pitchBend != 0.0f || expression.bend != 0.0f;

    if (pitchMod || fineMod || hasVibrato || bent)
    {
        const auto& p = bankParams[i];
        const float cents = p.fineCents + 100.0f * modulationForDestination (Mod::bankFineTune (b));
        pitchRatio[i] = getOctaveRatio (p.octave) * getSemitoneRatio (p.semitone) * (double) centsToRatio (cents);
        vibratoDepthNow[i] = std::clamp (vibratoDepthBase[i] + 0.08f * modulationForDestination (Mod::bankVibratoDepth (b)), -0.08f, 0.08f);
        const float vibratoFactor = hasVibrato ? 1.0f + vibratoDepthNow[i] * vibrato.value * vibrato.fade : 1.0f;
        // The note's own bend adds 0 when there is none: the same bits as without it.
        const float pitchFactor = std::exp2 (modulationForDestination (Mod::bankPitch (b)) + pitchBend * bendScale + expression.bend);
        retuneBank (b, pitchRatio[i] * noteFrequency * (double) (pitchFactor * vibratoFactor));
        refreshPending[i] = true;
    }
    else if (refreshPending[i])
    {
        pitchRatio[i] = pitchRatioStatic[i];
        retuneBank (b, pitchRatioStatic[i] * noteFrequency);
        refreshPending[i] = false;
    }
}

void VorlinVoice::controlStep() noexcept
{
    for (int e = 0; e < numEnvelopes; ++e)
    {
        const float target = envelopes[(size_t) e].step();
        envIncrement[(size_t) e] = (target - envOutput[(size_t) e]) * 0.0625f;
    }

    if (globals.vibratoSpeed > 0.0f)
    {
        const double next = vibrato.phase + (double) (16.0f * vibrato.increment);
        vibrato.phase = next - std::floor (next);
        vibrato.value = DSP::FastMath::bhaskaraSine ((float) vibrato.phase);
    }
    vibrato.fade = globals.vibratoAttack > 0.0f ? std::min (1.0f, (float) vibrato.fadeCounter * vibrato.fadeInverse) : 1.0f;
    vibrato.fadeCounter += controlPeriod;

    if (expression.gliding)
        glideExpression();

    // Most steps find no bank to retune: decide that here rather than in a
    // call per bank (tuneBank makes the same tests again when it runs).
    const bool vibratoOn = globals.vibratoSpeed > 0.0f;
    const bool bent = pitchBend != 0.0f || expression.bend != 0.0f;
    for (int b = 0; b < numBanks; ++b)
    {
        const auto i = (size_t) b;
        const bool moves = bent || hasModulation[(size_t) Mod::bankPitch (b)] || hasModulation[(size_t) Mod::bankFineTune (b)]
                        || (vibratoOn && (vibratoDepthBase[i] != 0.0f || hasModulation[(size_t) Mod::bankVibratoDepth (b)]));
        if (moves || refreshPending[i])
            tuneBank (b);
    }
}
