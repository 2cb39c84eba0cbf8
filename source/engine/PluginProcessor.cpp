#include "engine/PluginProcessor.h"

#include <algorithm>

VorlinV2AudioProcessor::VorlinV2AudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Main", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", Params::createParameterLayout())
{
    voiceNote.fill (-1);
    raw.bind (apvts);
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

    for (auto& group : voices)
        for (auto& v : group)
            v.prepare (sampleRate, blockSize);
}

void VorlinV2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (stateLoadedFlag.exchange (false))
    {
        const float step = 1.0f / (1.0f + 0.02f * (float) sampleRate);
        for (int v = 0; v < numVoices; ++v)
            if (voice (v).isSounding())
                voice (v).fadeOut (step);
        voiceNote.fill (-1);
        lastStartedVoice.store (-1, std::memory_order_relaxed);
    }

    updateVoiceParameters();
    readHostTempo();

    keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);

    // Every event of the block takes effect before any of its sound.
    for (const auto event : midi)
        handleMidiEvent (event.data, event.numBytes);

    if (buffer.getNumChannels() == 0 || numSamples < 1)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    renderVoices (left, right, numSamples);
}

void VorlinV2AudioProcessor::updateVoiceParameters() noexcept
{
    previousSnapshot = snapshot;
    snapshot.read (raw);
    const auto changes = VoiceParameterSnapshot::compare (previousSnapshot, snapshot, snapshotValid);

    // Fading and free voices keep their values; a note start brings them up
    // to date in full.
    for (int v = 0; v < numVoices; ++v)
    {
        auto& vc = voice (v);
        if (! vc.isSounding() || vc.fading)
            continue;
        if (changes.global)
            vc.applyGlobalValues (snapshot.global);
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

void VorlinV2AudioProcessor::handleMidiEvent (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 1)
        return;

    const int status = data[0] & 0xf0;
    const int data1 = numBytes > 1 ? data[1] : 0;
    const int data2 = numBytes > 2 ? data[2] : 0;

    switch (status)
    {
        case 0x90:
            if (numBytes < 3)
                return;
            if (data2 > 0)
                noteOn (data1, data2);
            else
                noteOff (data1);
            break;

        case 0x80:
            if (numBytes >= 2)
                noteOff (data1);
            break;

        case 0xe0:
            if (numBytes < 3)
                return;
            pitchBend = std::clamp ((float) ((data2 * 128 + data1) - 8192) / 8192.0f, -1.0f, 1.0f);
            distributePerformanceControls();
            break;

        case 0xb0:
            if (numBytes < 3 || data1 != 1)
                return;
            modWheel = std::min (1.0f, (float) data2 / 127.0f);
            distributePerformanceControls();
            break;

        default:
            break;
    }
}

void VorlinV2AudioProcessor::distributePerformanceControls() noexcept
{
    for (int v = 0; v < numVoices; ++v)
        if (voice (v).isSounding())
            voice (v).setPerformanceControls (pitchBend, modWheel);
}

void VorlinV2AudioProcessor::noteOff (int noteNumber) noexcept
{
    for (int v = 0; v < numVoices; ++v)
    {
        if (voiceNote[(size_t) v] != noteNumber)
            continue;
        voice (v).release();
        voiceNote[(size_t) v] = -1;
    }
}

void VorlinV2AudioProcessor::noteOn (int noteNumber, int velocityByte) noexcept
{
    // A second note-on for a held key fades the old voice out quickly; the
    // new note gets a voice of its own.
    for (int v = 0; v < numVoices; ++v)
    {
        if (voiceNote[(size_t) v] != noteNumber)
            continue;
        auto& old = voice (v);
        old.fadeOut (old.fadeStep5ms);
        voiceNote[(size_t) v] = -1;
    }

    const int chosen = findFreeVoice();
    auto& vc = voice (chosen);

    vc.applyGlobalValues (snapshot.global);
    vc.setPerformanceControls (pitchBend, modWheel);
    vc.startNote (noteNumber, (float) velocityByte / 127.0f);

    voiceNote[(size_t) chosen] = noteNumber;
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

void VorlinV2AudioProcessor::renderVoices (float* left, float* right, int numSamples) noexcept
{
    for (int g = 0; g < numGroups; ++g)
    {
        auto& group = voices[(size_t) g];
        const bool anySounding = std::any_of (group.begin(), group.end(), [] (const VorlinVoice& v) { return v.isSounding(); });
        if (! anySounding)
            continue;

        const std::array<VorlinVoice*, 4> lanes { &group[0], &group[1], &group[2], &group[3] };
        VorlinVoice::processFour (lanes, batchStates[(size_t) g], left, right, numSamples);
    }
}

void VorlinV2AudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void VorlinV2AudioProcessor::setStateInformation (const void*, int)
{
}

juce::AudioProcessorEditor* VorlinV2AudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlinV2AudioProcessor();
}
