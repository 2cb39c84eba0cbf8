#include "editor/EditorContext.h"

#include "engine/PluginProcessor.h"

EditorContext::EditorContext (VorlinV2AudioProcessor& p, VorlinSkin& s, const VorlinSkin& l)
    : parameters (p.apvts), presets (p.getPresetManager()), tuning (p.getTuning()), midiLearn (p.getMidiLearn()), skin (s), layout (l), display (p.getDisplayState()), history (p.getEditHistory()), processor (p)
{
    bindings.setHistory (&history);
}

void EditorContext::edit (juce::RangedAudioParameter& parameter, float normalised, bool inGesture)
{
    history.set (parameter, normalised, inGesture);
}

juce::RangedAudioParameter* EditorContext::parameter (const juce::String& id) const
{
    return parameters.getParameter (id);
}

const std::atomic<float>* EditorContext::rawValue (const juce::String& id) const
{
    return parameters.getRawParameterValue (id);
}

float EditorContext::raw (const juce::String& id, float fallback) const
{
    const auto* value = rawValue (id);
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

void EditorContext::serviceMidiLearn (double nowMs) { processor.serviceMidiLearn (nowMs); }

double EditorContext::sampleRate() const
{
    const double rate = processor.getSampleRate();
    return rate > 0.0 ? rate : 44100.0;
}

float EditorContext::cpuLoad() const noexcept { return processor.getCpuLoad(); }
float EditorContext::meterLeft() const noexcept { return processor.getOutputChain().meterLeft.load (std::memory_order_relaxed); }
float EditorContext::meterRight() const noexcept { return processor.getOutputChain().meterRight.load (std::memory_order_relaxed); }

void EditorContext::copyScope (std::vector<float>& samples) const
{
    const auto& chain = processor.getOutputChain();
    static_assert (OutputChain::scopeSize == scopeSize);
    samples.resize ((size_t) scopeSize);
    const int write = juce::jlimit (0, scopeSize - 1, chain.scopeWrite.load (std::memory_order_relaxed));
    for (int i = 0; i < scopeSize; ++i)
        samples[(size_t) i] = chain.scopeRing[(size_t) ((write + i) % scopeSize)].load (std::memory_order_relaxed);
}

float EditorContext::globalLfoPhase (int lfoIndex) const noexcept
{
    if (lfoIndex < 0 || lfoIndex >= Params::numLfos)
        return 0.0f;
    return processor.getGlobalLfo (lfoIndex).publishedPhase.load (std::memory_order_relaxed);
}

juce::MidiKeyboardState& EditorContext::keyboardState() const noexcept { return processor.keyboardState; }
