#include "engine/PluginProcessor.h"
#include "engine/InitSound.h"
#include "presets/PlainXml.h"
#include "presets/MidiLearnFile.h"

#include <algorithm>
#include <cmath>
#include <utility>

VorlinV2AudioProcessor::VorlinV2AudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Main", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", Params::createParameterLayout()),
      presetManager (apvts)
{
    presetManager.onPresetLoaded = [this] (const juce::ValueTree&) { notifyPresetLoaded(); };
    voiceNote.fill (-1);
    raw.bind (apvts);
    midiLearn.bind (apvts);
    if (wrapperType == wrapperType_Standalone)
        midiLearn.restoreState (MidiLearnFile::load());
    savedLearnVersion = midiLearn.getVersion();
}

bool VorlinV2AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (! layouts.inputBuses.isEmpty() && ! layouts.getMainInputChannelSet().isDisabled())
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono();
}

void VorlinV2AudioProcessor::prepareToPlay (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = maximumBlockSize;

    for (auto& group : *voices)
        for (auto& v : group)
            v.prepare (sampleRate, blockSize);
    for (auto& v : *idleLanes)
        v.prepare (sampleRate, blockSize);
    if (isNonRealtime())
        seedNoise();

    for (auto& clock : lfoClocks)
        clock.prepare (sampleRate, blockSize);

    using namespace Params::Index;
    output.prepare (sampleRate);
    output.jumpTo (raw.get (delayTime), raw.get (masterVol), raw.get (delayFeedback), raw.get (delayMix), raw.get (delaySpread));

    // JUCE's LV2 wrapper tells the host only about values that change, so a
    // generic host would show every control at 0 until it was moved. Activation
    // is not on the audio thread in LV2.
    if (wrapperType == wrapperType_LV2)
        for (auto* p : getParameters())
            p->sendValueChangedMessageToListeners (p->getValue());
}

void VorlinV2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto start = std::chrono::steady_clock::now();
    voiceEvents.clear();

    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (reseedPending.exchange (false))
        seedNoise();
    parametersMoved = false;

    if (stateLoadedFlag.exchange (false))
    {
        const float step = 1.0f / (1.0f + 0.02f * (float) sampleRate);
        for (int v = 0; v < numVoices; ++v)
            if (voice (v).isSounding())
                voice (v).fadeOut (step);
        voiceNote.fill (-1);
        pedals.forgetAll();
        lastStartedVoice.store (-1, std::memory_order_relaxed);
    }

    updateVoiceParameters();
    readHostTempo();
    updateLfoRecords();
    updatePlayingSettings();
    {
        using namespace Params::Index;
        output.setTargets (raw.get (masterVol), raw.get (delayFeedback), raw.get (delayMix), raw.get (delaySpread));
    }

    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);

    if (buffer.getNumChannels() == 0 || numSamples < 1)
    {
        eventSample = 0;
        for (const auto event : midi)
            handleMidiEvent (event.data, event.numBytes);
        publishDisplay(); // the block's notes started all the same
        return;
    }

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    renderVoices (left, right, numSamples, midi);
    publishDisplay();

    output.process (left, right, numSamples, raw.get (Params::Index::delayTime), raw.getBool (Params::Index::limiterEnabled));
    updateLoad (start, numSamples);
}

void VorlinV2AudioProcessor::publishDisplay() noexcept
{
    int sounding = 0;
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& vc = voice (v);
        display.publishVoice (v, vc);
        sounding += vc.isSounding() ? 1 : 0;
    }
    display.publishBlock (lastStartedVoice.load (std::memory_order_relaxed), lfoRecords, sounding);
}

void VorlinV2AudioProcessor::updateLoad (std::chrono::steady_clock::time_point start, int numSamples) noexcept
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - start).count();
    const double elapsedMs = (double) micros / 1000.0;
    const double budgetMs = numSamples * 1000.0 / sampleRate;
    const double load = budgetMs > 0.0 ? elapsedMs / budgetMs * 100.0 : 0.0;
    cpuLoad.store ((float) (cpuLoad.load (std::memory_order_relaxed) * 0.99 + load * 0.01), std::memory_order_relaxed);
}

void VorlinV2AudioProcessor::updateVoiceParameters() noexcept
{
    previousSnapshot = snapshot;
    snapshot.read (raw);
    const auto changes = VoiceParameterSnapshot::compare (previousSnapshot, snapshot, snapshotValid);
    const auto& p = snapshot.voice;
    if (changes.global)
        curveTables->update (p.global.envelopes);

    // Fading and free voices keep their values; a note start brings them up
    // to date in full.
    for (int v = 0; v < numVoices; ++v)
    {
        auto& vc = voice (v);
        if (! vc.isSounding() || vc.isFading())
            continue;

        if (changes.global)
            vc.applyGlobalValues (p.global, curveTables.get());
        for (int i = 0; i < VoiceParameters::numFilters; ++i)
            if (changes.filters[(size_t) i])
                vc.applyOutputFilter (i, p.filters[(size_t) i]);
        if (changes.topology)
            vc.applyTopology (p.series);
        for (int b = 0; b < VoiceParameters::numBanks; ++b)
        {
            if (changes.banks[(size_t) b])
                vc.applyBankValues (b, p.banks[(size_t) b]);
            for (int r = 0; r < VoiceParameters::numResonators; ++r)
                if (changes.resonators[(size_t) b][(size_t) r])
                    vc.applyResonatorValues (b, r, p.resonators[(size_t) b][(size_t) r]);
        }
        if (changes.matrix)
            vc.applyModSlots (p.slots);
    }

    snapshotValid = true;
}

void VorlinV2AudioProcessor::readHostTempo() noexcept
{
    bpm = 120.0f;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto tempo = position->getBpm())
                bpm = (float) *tempo;
}

float VorlinV2AudioProcessor::effectiveLfoRate (const VoiceParameterSnapshot::LfoSettings& settings, float tempo) noexcept
{
    // Beats per cycle of "1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "2/1", "4/1".
    static constexpr float divisionBeats[8] = { 4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 8.0f, 16.0f };
    if (! settings.sync)
        return settings.rate;
    return (tempo / 60.0f) / divisionBeats[std::clamp (settings.division, 0, 7)];
}

void VorlinV2AudioProcessor::updateLfoRecords() noexcept
{
    std::array<LfoValues, Params::numLfos> records {};
    for (int l = 0; l < Params::numLfos; ++l)
    {
        const auto& settings = snapshot.lfos[(size_t) l];
        auto& r = records[(size_t) l];
        r.waveform = settings.waveform;
        r.rate = effectiveLfoRate (settings, bpm);
        r.shape = settings.shape;
        r.freeRunning = settings.freeRunning;
        lfoClocks[(size_t) l].set (r.waveform, r.rate, r.shape);
    }

    lfoChanged = ! lfoRecordsSet || ParameterCompare::differs (records, lfoRecords);
    if (lfoChanged)
    {
        lfoRecords = records;
        lfoRecordsSet = true;
    }
}

void VorlinV2AudioProcessor::handleMidiEvent (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 1)
        return;

    const int status = data[0] & 0xf0;
    const int channel = data[0] & 0x0f;
    // Data bytes are 7-bit; a host may still hand on others. Unmasked, a note
    // above 127 could never be released by a note-off a keyboard sends.
    const int data1 = numBytes > 1 ? data[1] & 0x7f : 0;
    const int data2 = numBytes > 2 ? data[2] & 0x7f : 0;

    // Learnt controllers come first (a bound CC 74 is the binding's); MPE's
    // member channels carry the notes' own expression and never bind.
    if (status == 0xb0 && numBytes >= 3 && ! mpe.isMember (channel) && midiLearn.handleController (data1, data2))
    {
        parametersMoved = true;
        return;
    }

    if (status >= 0xa0 && numBytes >= (status == 0xd0 ? 2 : 3) && handleExpressionMessage (status, channel, data1, data2))
        return;

    switch (status)
    {
        case 0x90:
            if (numBytes < 3)
                return;
            if (data2 > 0)
                noteOn (data1, data2, channel);
            else
                noteOff (data1, channel);
            break;

        case 0x80:
            if (numBytes >= 2)
                noteOff (data1, channel);
            break;

        case 0xe0:
            if (numBytes < 3)
                return;
            pitchBend = std::clamp ((float) ((data2 * 128 + data1) - 8192) / 8192.0f, -1.0f, 1.0f);
            distributePerformanceControls();
            break;

        case 0xb0:
            if (numBytes >= 3)
                handleController (data1, data2);
            break;

        default:
            break;
    }
}

// Pressure, CC 74, RPNs and, under MPE, member-channel bends; true when the
// message was one of those the shared controls below do not take.
bool VorlinV2AudioProcessor::handleExpressionMessage (int status, int channel, int data1, int data2) noexcept
{
    if (status == 0xa0)
    {
        // Polyphonic pressure: the key's voices (on its channel under MPE).
        const float value = (float) data2 / 127.0f;
        for (int v = 0; v < numVoices; ++v)
        {
            if (! ownsKey (v, data1, channel))
                continue;
            expressions.setPolyPressure (v, value);
            voice (v).setExpression (expressions.of (v, mpe), isUnrendered (v));
        }
        return true;
    }

    const auto result = mpe.handle (status, channel, data1, data2);
    switch (result.change)
    {
        case MpeState::Change::none: return false;
        case MpeState::Change::channel: refreshExpressions (result.channel); break;
        case MpeState::Change::everyVoice: refreshExpressions (-1); break;
        case MpeState::Change::managerRange: pushBendRange(); break;
        case MpeState::Change::configuration:
            pushBendRange();
            refreshExpressions (-1);
            break;
    }
    return true;
}

void VorlinV2AudioProcessor::refreshExpressions (int channel) noexcept
{
    for (int v = 0; v < numVoices; ++v)
        if (voice (v).isSounding() && (channel < 0 || expressions.channelOf (v) == channel))
            voice (v).setExpression (expressions.of (v, mpe), isUnrendered (v));
}

void VorlinV2AudioProcessor::setNoteExpression (int v, HostExpression kind, float value) noexcept
{
    if (v < 0 || v >= numVoices || ! std::isfinite (value))
        return;
    expressions.setHost (v, kind, value);
    voice (v).setExpression (expressions.of (v, mpe), isUnrendered (v));
}

// The playing settings (pitch-bend range, MPE) are read once a block; they
// reach the sounding voices only when they change.
void VorlinV2AudioProcessor::updatePlayingSettings() noexcept
{
    const bool switched = mpe.setEnabledSetting (raw.getBool (Params::Index::mpeEnabled));
    pushBendRange();
    if (switched)
        refreshExpressions (-1);
}

void VorlinV2AudioProcessor::pushBendRange() noexcept
{
    const float range = mpe.sharedBendRange ((float) std::max (0, raw.getInt (Params::Index::pitchBendRange)));
    if (range == bendRange)
        return;
    bendRange = range;
    for (int v = 0; v < numVoices; ++v)
        if (voice (v).isSounding())
            voice (v).setBendRange (bendRange);
}

void VorlinV2AudioProcessor::handleController (int controller, int value) noexcept
{
    switch (controller)
    {
        case 1:
            modWheel = std::min (1.0f, (float) value / 127.0f);
            distributePerformanceControls();
            break;

        case 64:
            releaseVoices (pedals.setSustain (SustainPedals::isDown (value)));
            break;

        case 66:
            releaseVoices (pedals.setSostenuto (SustainPedals::isDown (value)));
            break;

        case 120:
            allSoundOff();
            break;

        case 123:
            allNotesOff();
            break;

        default:
            break;
    }
}

void VorlinV2AudioProcessor::releaseVoices (SustainPedals::Voices voicesToRelease) noexcept
{
    for (; voicesToRelease != 0; voicesToRelease &= voicesToRelease - 1)
    {
        const int v = __builtin_ctz (voicesToRelease);
        voice (v).release();
        voiceNote[(size_t) v] = -1;
    }
}

// Every held voice goes into its release, those the pedals keep as well; the
// pedals themselves stay where they are.
void VorlinV2AudioProcessor::allNotesOff() noexcept
{
    for (int v = 0; v < numVoices; ++v)
    {
        if (voiceNote[(size_t) v] < 0)
            continue;
        voice (v).release();
        voiceNote[(size_t) v] = -1;
    }
    pedals.forgetAll();
}

// Silence within the quick fade: every voice still sounding fades out (one
// already fading keeps its own fade) and no key holds a voice any more.
void VorlinV2AudioProcessor::allSoundOff() noexcept
{
    for (int v = 0; v < numVoices; ++v)
        if (voice (v).isSounding() && ! voice (v).isFading())
            voice (v).fadeOutQuickly();
    voiceNote.fill (-1);
    pedals.forgetAll();
}

void VorlinV2AudioProcessor::distributePerformanceControls() noexcept
{
    for (int v = 0; v < numVoices; ++v)
        if (voice (v).isSounding())
            voice (v).setPerformanceControls (pitchBend, modWheel);
}

// Under MPE a key belongs to its channel: two fingers on one key on two
// member channels are two notes. Without it the channel is ignored.
bool VorlinV2AudioProcessor::ownsKey (int v, int noteNumber, int channel) const noexcept
{
    return voiceNote[(size_t) v] == noteNumber && (! mpe.isActive() || expressions.channelOf (v) == channel);
}

void VorlinV2AudioProcessor::noteOff (int noteNumber, int channel) noexcept
{
    for (int v = 0; v < numVoices; ++v)
    {
        if (! ownsKey (v, noteNumber, channel) || ! pedals.keyReleased (v))
            continue; // another key, or a pedal keeps it
        voice (v).release();
        voiceNote[(size_t) v] = -1;
    }
}

void VorlinV2AudioProcessor::noteOn (int noteNumber, int velocityByte, int channel) noexcept
{
    // A key the tuning leaves unmapped plays nothing and takes no voice.
    const auto& tuningTable = tuning.forAudio();
    if (! tuningTable.isMapped (noteNumber))
        return;

    // A second note-on for a held key fades the old voice out quickly; the
    // new note gets a voice of its own.
    for (int v = 0; v < numVoices; ++v)
    {
        if (! ownsKey (v, noteNumber, channel))
            continue;
        voice (v).fadeOutQuickly();
        voiceNote[(size_t) v] = -1;
        pedals.forget (v);
    }

    const int chosen = findFreeVoice();
    auto& vc = voice (chosen);

    // A voice taken over while it still sounds ends the note it played.
    const auto bit = 1u << chosen;
    if ((reportedVoices & bit) != 0 && vc.isSounding())
        voiceEvents.add (VoiceEvents::Kind::ended, chosen, reportedNotes[(size_t) chosen], eventSample);
    reportedVoices |= bit;
    reportedNotes[(size_t) chosen] = noteNumber;
    voiceEvents.add (VoiceEvents::Kind::started, chosen, noteNumber, eventSample);

    vc.setNextNoteFrequency (tuningTable.frequencyFor (noteNumber));
    vc.startNote (snapshot.voice, lfoRecords, pitchBend, modWheel, noteNumber, (float) velocityByte / 127.0f, curveTables.get());
    vc.setBendRange (bendRange);
    expressions.start (chosen, channel);
    vc.setExpression (expressions.of (chosen, mpe), true);
    unrenderedVoices |= bit;

    voiceNote[(size_t) chosen] = noteNumber;
    pedals.keyPressed (chosen);
    lastStartedVoice.store (chosen, std::memory_order_relaxed);
}

int VorlinV2AudioProcessor::findFreeVoice() noexcept
{
    const int cursor = nextVoiceIndex;
    for (int i = 0; i < numVoices; ++i)
    {
        const int v = (cursor + i) % numVoices;
        if (! voice (v).isSounding())
        {
            nextVoiceIndex = (v + 1) % numVoices;
            return v;
        }
    }

    // All busy: steal the voice at the cursor, restarted without a fade.
    nextVoiceIndex = (cursor + 1) % numVoices;
    return cursor;
}

// After a slice: voices that fell silent in it, at the sample where they did
// (one that was not rendered, at the slice's start).
void VorlinV2AudioProcessor::reportEndedVoices (int sliceStart, SustainPedals::Voices rendered) noexcept
{
    for (auto pending = reportedVoices; pending != 0; pending &= pending - 1)
    {
        const int v = __builtin_ctz (pending);
        if (voice (v).isSounding())
            continue;
        const int heard = (rendered & (1u << v)) != 0 ? voice (v).samplesHeardInLastRender() : 0;
        voiceEvents.add (VoiceEvents::Kind::ended, v, reportedNotes[(size_t) v], sliceStart + heard);
        reportedVoices &= ~(1u << v);
    }
}

void VorlinV2AudioProcessor::setNoiseSeed (std::uint32_t seed) noexcept
{
    noiseSeed = seed;
    seedNoise();
}

void VorlinV2AudioProcessor::seedNoise() noexcept
{
    // Each voice's state from the seed and its number, well mixed, so that
    // neighbouring seeds and voices give unrelated noise.
    for (int v = 0; v < numVoices; ++v)
    {
        std::uint32_t x = noiseSeed + 0x9e3779b9u * (std::uint32_t) (v + 1);
        x = (x ^ (x >> 16)) * 0x7feb352du;
        x = (x ^ (x >> 15)) * 0x846ca68bu;
        voice (v).seedNoise (x ^ (x >> 16));
    }
}

void VorlinV2AudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // Some wrappers say this every block: only a switch to offline re-seeds.
    if (isNonRealtime && ! juce::AudioProcessor::isNonRealtime())
        reseedPending.store (true);
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
}

bool VorlinV2AudioProcessor::isQuiet() const noexcept
{
    for (int v = 0; v < numVoices; ++v)
        if (getVoice (v).isSounding())
            return false;
    return output.isDelayQuiet();
}

double VorlinV2AudioProcessor::getTailLengthSeconds() const
{
    // Echo k (k >= 1) leaves at mix * feedback^(k-1) of the dry level, one
    // loop of the longer (right, spread) line after the one before.
    using namespace Params::Index;
    const double mix = juce::jlimit (0.0f, 1.0f, raw.get (delayMix));
    const double feedback = juce::jlimit (0.0f, 0.95f, raw.get (delayFeedback));
    const double loop = juce::jlimit (1.0f, 1200.0f, raw.get (delayTime)) / 1000.0
                        + OutputChain::maxSpreadSeconds * juce::jlimit (0.0f, 1.0f, raw.get (delaySpread));
    constexpr double audible = 3.1622776601683795e-5;   // -90 dB
    if (! (mix >= audible))
        return 0.0;
    if (! (feedback > 0.0))
        return loop;
    const double echoes = 1.0 + std::floor (std::log (audible / mix) / std::log (feedback));
    return echoes * loop;
}

// Each event takes effect at its own sample: the voices render up to it, then
// it applies. Events at one sample keep the buffer's order; a position past
// the block applies at its end, before the next block.
void VorlinV2AudioProcessor::renderVoices (float* left, float* right, int numSamples, const juce::MidiBuffer& midi) noexcept
{
    int rendered = 0;
    for (const auto event : midi)
    {
        const int at = std::clamp (event.samplePosition, rendered, numSamples);
        renderSpan (left, right, rendered, at);
        rendered = at;
        eventSample = at;
        handleMidiEvent (event.data, event.numBytes);
        if (parametersMoved)
            applyMovedParameters();
    }
    renderSpan (left, right, rendered, numSamples);

    for (auto& clock : lfoClocks)
        clock.publish();
}

// What a block's start reads from the parameters, read again mid-block. The
// output chain's levels are smoothed over the block and follow at its end.
void VorlinV2AudioProcessor::applyMovedParameters() noexcept
{
    parametersMoved = false;
    updateVoiceParameters();
    updateLfoRecords();
    updatePlayingSettings();
    using namespace Params::Index;
    output.setTargets (raw.get (masterVol), raw.get (delayFeedback), raw.get (delayMix), raw.get (delaySpread));
}

void VorlinV2AudioProcessor::serviceMidiLearn (double nowMs)
{
    midiLearn.notifyHost (nowMs);
    const auto version = midiLearn.getVersion();
    if (version == savedLearnVersion)
        return;
    savedLearnVersion = version;
    if (wrapperType == wrapperType_Standalone)
        MidiLearnFile::save (midiLearn.toState());
}

// Samples [from, to) of the block. The LFO block buffers hold the prepared
// maximum block: a host that sends more gets slices rather than a write past
// them. Every sample's work is the same wherever a slice starts.
void VorlinV2AudioProcessor::renderSpan (float* left, float* right, int from, int to) noexcept
{
    const int capacity = (int) lfoClocks[0].blockBuffer.size();
    const int slice = capacity > 0 ? capacity : to - from;
    for (int offset = from; offset < to; offset += slice)
    {
        const auto rendered = renderSlice (left + offset, right + offset, std::min (slice, to - offset));
        unrenderedVoices = 0;
        reportEndedVoices (offset, rendered);
    }
}

// Returns the voices it rendered.
SustainPedals::Voices VorlinV2AudioProcessor::renderSlice (float* left, float* right, int numSamples) noexcept
{
    SustainPedals::Voices rendered = 0;
    std::array<const float*, Params::numLfos> buffers {};
    for (int l = 0; l < Params::numLfos; ++l)
    {
        auto& clock = lfoClocks[(size_t) l];
        if (! lfoRecords[(size_t) l].freeRunning || clock.blockBuffer.empty())
            continue;
        clock.render (0, numSamples);
        buffers[(size_t) l] = clock.blockBuffer.data();
    }

    // Groups with a sounding voice render in pairs (processEight), in group
    // order: the same sum as one after the other.
    int waiting = -1;
    for (int g = 0; g < numGroups; ++g)
    {
        auto& group = (*voices)[(size_t) g];
        bool anySounding = false;
        for (int lane = 0; lane < voicesPerGroup; ++lane)
        {
            auto& v = group[(size_t) lane];
            if (! v.isSounding())
                continue;
            anySounding = true;
            rendered |= SustainPedals::bit (g * voicesPerGroup + lane);
            if (lfoChanged)
                for (int l = 0; l < Params::numLfos; ++l)
                    v.applyLfoValues (l, lfoRecords[(size_t) l]);
            v.setFreeRunningBuffers (buffers);
        }
        if (! anySounding)
            continue;

        if (laneByLane)
        {
            auto& idle = *idleLanes;
            for (auto& v : group)
                if (v.isSounding())
                    VorlinVoice::processFour ({ &v, &idle[0], &idle[1], &idle[2] }, batchStates[(size_t) g], left, right, numSamples);
            continue;
        }

        if (waiting < 0)
        {
            waiting = g;
            continue;
        }
        VorlinVoice::processEight (lanesOf (waiting), batchStates[(size_t) waiting], lanesOf (g), batchStates[(size_t) g],
                                   left, right, numSamples);
        waiting = -1;
    }
    if (waiting >= 0)
        VorlinVoice::processFour (lanesOf (waiting), batchStates[(size_t) waiting], left, right, numSamples);
    return rendered;
}

std::array<VorlinVoice*, VorlinV2AudioProcessor::voicesPerGroup> VorlinV2AudioProcessor::lanesOf (int g) noexcept
{
    auto& group = (*voices)[(size_t) g];
    return { &group[0], &group[1], &group[2], &group[3] };
}

void VorlinV2AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    static const juce::Identifier presetProperty ("vorlinCurrentPreset");
    static const juce::Identifier editedProperty ("vorlinEditedPreset");
    // Values controllers set reach the tree first.
    serviceMidiLearn (juce::Time::getMillisecondCounterHiRes());
    auto state = apvts.copyState();

    // The blob names the preset only while the sound is still that preset;
    // an edited sound names, apart, the preset it was made from.
    juce::String storedName;
    const auto& name = presetManager.getCurrentPresetName();
    const auto& reference = presetManager.getReferenceState();
    if (name.isNotEmpty() && name != "Default" && reference.isValid())
    {
        if (PresetManager::statesMatch (apvts.copyState(), reference))
            storedName = name;
        else
            state.setProperty (editedProperty, name, nullptr);
    }

    state.setProperty (presetProperty, storedName, nullptr);
    // After the parameters: a release before tuning keeps the element in
    // its tree unread, and its parameters load as ever.
    if (auto tuningState = tuning.toState(); tuningState.isValid())
        state.appendChild (tuningState, nullptr);
    if (auto learnState = midiLearn.toState(); learnState.isValid())
        state.appendChild (learnState, nullptr);
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VorlinV2AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool VorlinV2AudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    static const juce::Identifier presetProperty ("vorlinCurrentPreset");
    static const juce::Identifier editedProperty ("vorlinEditedPreset");

    // copyXmlToBinary's layout: magic, little-endian length, text, zero byte.
    // Read by hand so that a length above 2^31 is cut to the data like any
    // other oversized length.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return false;
    const auto length = juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (length < 1)
        return false;
    const auto textBytes = (int) std::min ((juce::uint32) (sizeInBytes - 8), length);
    const auto* text = static_cast<const char*> (data) + 8;
    // JUCE's string and XML code steps over a multi-byte character without
    // looking for the end: text that is not UTF-8 would be read past its end.
    if (! isWellFormedUtf8 (text, (size_t) textBytes))
        return false;
    const auto xml = parseXml (juce::String::fromUTF8 (text, textBytes));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return false;

    // Re-typed so that a lower-case root does not rename the live state.
    auto tree = presetManager.stateTreeFromXml (*xml);
    if (! tree.isValid())
        return false;
    const auto presetName = tree.getProperty (presetProperty, "Default").toString();
    tree.removeProperty (presetProperty, nullptr);
    const auto editedFrom = tree.getProperty (editedProperty).toString();
    tree.removeProperty (editedProperty, nullptr);

    // The tuning is not a parameter: it stays out of the live tree (and so
    // out of presets). A state without one means standard tuning.
    const auto tuningState = tree.getChildWithName (MicroTuning::stateType);
    for (auto child = tuningState; child.isValid(); child = tree.getChildWithName (MicroTuning::stateType))
        tree.removeChild (child, nullptr);

    // Controller bindings likewise. A state without them has none, but the
    // standalone program keeps its own (its file, not the state, holds them).
    const auto learnState = tree.getChildWithName (MidiLearn::stateType);
    for (auto child = learnState; child.isValid(); child = tree.getChildWithName (MidiLearn::stateType))
        tree.removeChild (child, nullptr);

    // Instances once opened on the raw defaults, and a state that lacks an
    // entry (saved before that parameter existed) was read over them. It
    // still is while the instance holds the untouched Init sound it opens on.
    if (presetManager.getCurrentPresetName() == InitSound::presetName
        && PresetManager::statesMatch (apvts.copyState(), presetManager.getReferenceState()))
        for (auto* p : getParameters())
            if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
                param != nullptr && ! tree.getChildWithProperty ("id", param->paramID).isValid())
                tree.appendChild (juce::ValueTree ("PARAM", { { "id", param->paramID },
                                                              { "value", param->convertFrom0to1 (param->getDefaultValue()) } }),
                                  nullptr);
    presetManager.replaceParameterState (tree);
    presetManager.setCurrentPresetName (presetName);
    if (presetManager.getCurrentPresetName() == "Default" && editedFrom.isNotEmpty())
    {
        // An edited sound: the preset it came from becomes current again,
        // with that preset as the reference, so the editor can say the sound
        // differs. The preset is read only for the reference: the restored
        // sound stays, and no voice fades.
        const auto edited = apvts.copyState();
        const auto hook = std::exchange (presetManager.onPresetLoaded, nullptr);
        presetManager.loadPreset (editedFrom);
        presetManager.onPresetLoaded = hook;
        if (presetManager.getCurrentPresetName() != "Default")
            presetManager.replaceParameterState (edited);
    }
    tuning.restoreState (tuningState);
    if (learnState.isValid() || wrapperType != wrapperType_Standalone)
        midiLearn.restoreState (learnState);
    return true;
}

const ProgramList& VorlinV2AudioProcessor::programs()
{
    // Made once: a VST3 host's program parameter has as many steps as the
    // list had when the host first asked.
    if (! programList)
        programList = (wrapperType == wrapperType_VST3 || wrapperType == wrapperType_LV2) ? ProgramList::scan() : ProgramList();
    return *programList;
}

int VorlinV2AudioProcessor::getNumPrograms()
{
    return std::max (1, programs().size());
}

int VorlinV2AudioProcessor::getCurrentProgram()
{
    // The current preset's program, also after the sound was changed: a
    // host selecting it again loads it again (the wrapper asks us to load
    // every selection, not only a different index).
    return std::max (0, programs().indexOf (presetManager.getCurrentPresetName()));
}

void VorlinV2AudioProcessor::setCurrentProgram (int index)
{
    const auto name = programs().presetAt (index);
    if (name.isNotEmpty())
        presetManager.loadPreset (name);
}

const juce::String VorlinV2AudioProcessor::getProgramName (int index)
{
    return programs().programName (index);
}

void InitSound::startFromInitSound (VorlinV2AudioProcessor& processor)
{
    processor.getPresetManager().loadPreset (presetName);
}
