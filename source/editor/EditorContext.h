#pragma once

#include "editor/ParameterBindings.h"
#include "engine/DisplayState.h"
#include "engine/EditHistory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

class VorlinV2AudioProcessor;
class PresetManager;
class MicroTuning;
class MidiLearn;
class VorlinSkin;

// What a panel may see of the instrument: the parameters, the preset
// library, the values the audio thread publishes for displays (read
// without locks, possibly a block apart) and the skin. Never a voice or
// the processor's working state. Message thread only; the editor owns it.
class EditorContext
{
public:
    EditorContext (VorlinV2AudioProcessor&, VorlinSkin& skin, const VorlinSkin& layout);

    juce::AudioProcessorValueTreeState& parameters;
    PresetManager& presets;
    // The Scala tuning (message-thread side).
    MicroTuning& tuning;
    // Controller bindings (the message thread's calls).
    MidiLearn& midiLearn;
    // Colours and theme: the skin file as loaded (theme changes save it).
    VorlinSkin& skin;
    // Rectangles: the skin, or the embedded default's layout when the file
    // names no canvas (EditorLayout::layoutFor). Same palette and theme.
    const VorlinSkin& layout;
    const DisplayState& display;
    // Undo and redo; every edit made in the editor goes through it.
    EditHistory& history;
    // Controls bound to parameters; the editor's timer polls them.
    ParameterBindings bindings;

    // An edit: recorded for undo, set with host notification (a gesture of
    // its own unless one is open). Not a number: nothing happens.
    void edit (juce::RangedAudioParameter&, float normalised, bool inGesture = false);

    // nullptr when there is no such parameter.
    juce::RangedAudioParameter* parameter (const juce::String& id) const;
    // The parameter's atomic plain value (read by the audio thread too), or
    // nullptr. Cache it: the lookup hashes the ID.
    const std::atomic<float>* rawValue (const juce::String& id) const;
    float raw (const juce::String& id, float fallback = 0.0f) const;

    // Tells the host what bound controllers moved (each refresh).
    void serviceMidiLearn (double nowMs);

    // The host's rate; 44100 before it set one.
    double sampleRate() const;

    // The voice the displays follow (DisplayState::representativeVoice), -1
    // for none.
    int representativeVoice() const noexcept { return display.representativeVoice(); }

    // The output chain's published values.
    float cpuLoad() const noexcept;
    float meterLeft() const noexcept;
    float meterRight() const noexcept;
    static constexpr int scopeSize = 512;
    // The scope ring from its write position on: oldest sample first.
    void copyScope (std::vector<float>& samples) const;

    // A global LFO clock's published phase (free-running LFOs), 0 to 1.
    float globalLfoPhase (int lfoIndex) const noexcept;

    // Notes from the computer keyboard; nothing else plays through it.
    juce::MidiKeyboardState& keyboardState() const noexcept;

private:
    VorlinV2AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (EditorContext)
};
