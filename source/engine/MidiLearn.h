#pragma once

#include "engine/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// MIDI controllers bound to parameters. "Learn" arms a parameter; the next
// learnable controller message binds to it, and from then on that
// controller sets the parameter over its whole range (0 to 127 as 0 to 1).
// One controller per parameter and one parameter per controller: a new
// binding replaces an old one on either side.
//
// Threads. The table is a row of atomics: the message thread edits it, the
// audio thread reads it and writes it when a learn completes. A controller
// moves a parameter on the audio thread through the parameter's own atomic
// and the raw value the engine reads, so it acts at its sample; nothing
// there locks or allocates. Parameter listeners and the host hear of it on
// the message thread, from notifyHost().
class MidiLearn
{
public:
    static constexpr int numControllers = 128;
    static constexpr int numParameters = Params::numParameters;

    // The mod wheel, the two pedals and the channel-mode messages keep their
    // own meaning and are never bound.
    static bool isLearnable (int controller) noexcept;

    MidiLearn() noexcept;

    // Caches the parameters and their raw values; before any other call.
    void bind (juce::AudioProcessorValueTreeState&);

    // Message thread.
    void learn (int parameterIndex) noexcept;   // arms; replaces an armed one
    void cancelLearn() noexcept;
    int learningParameter() const noexcept { return learning.load(); }
    void forget (int parameterIndex) noexcept;
    void forgetController (int controller) noexcept;
    void forgetAll() noexcept;

    // Any thread (display).
    int controllerFor (int parameterIndex) const noexcept;
    int parameterFor (int controller) const noexcept;
    struct Mapping
    {
        int controller;
        int parameter;
    };
    std::vector<Mapping> mappings() const;   // by controller
    // Counts changes of the table and of the armed parameter.
    std::uint32_t getVersion() const noexcept { return version.load (std::memory_order_relaxed); }

    // The saved element: invalid without mappings. Unknown parameter IDs
    // and unlearnable controllers are skipped when read back.
    juce::ValueTree toState() const;
    void restoreState (const juce::ValueTree&);
    static const juce::Identifier stateType;

    // Audio thread: a controller message on a channel that may bind. True
    // when it was taken (it taught a binding or moved a parameter).
    bool handleController (int controller, int value) noexcept;

    // Message thread: tells the parameter's listeners (editor, host) the
    // values controllers set since the last call. A host hears each
    // controller movement as one gesture that ends once the controller has
    // rested for gestureQuietMs, so a host that holds back its automation
    // during a gesture takes it up again afterwards. What it tells is the
    // parameter's present value: one the host set meanwhile stays.
    void notifyHost (double nowMs);
    static constexpr double gestureQuietMs = 300.0;
    bool hasOpenGestures() const noexcept;

    // Audio thread, for a plug-in layer that can tell its host from there
    // (CLAP's output events): calls f (parameterIndex) for each parameter a
    // controller moved since the last call. Without such a layer the marks
    // just stay set.
    template <typename F>
    void takeMovedForHost (F&& f) noexcept
    {
        for (int w = 0; w < numWords; ++w)
            for (auto bits = movedForHost[(size_t) w].exchange (0, std::memory_order_relaxed); bits != 0; bits &= bits - 1)
                f (w * 32 + __builtin_ctz (bits));
    }

private:
    void setController (int controller, int parameterIndex) noexcept;
    void changed() noexcept { version.fetch_add (1, std::memory_order_relaxed); }

    std::array<std::atomic<int>, numControllers> parameterOf {};
    std::atomic<int> learning { -1 };
    std::atomic<std::uint32_t> version { 0 };

    // Parameters a controller moved, not yet told: one bit each.
    static constexpr int numWords = (numParameters + 31) / 32;
    std::array<std::atomic<std::uint32_t>, numWords> moved {};
    std::array<std::atomic<std::uint32_t>, numWords> movedForHost {};

    std::array<juce::RangedAudioParameter*, numParameters> parameters {};
    std::array<std::atomic<float>*, numParameters> rawValues {};
    juce::AudioProcessorValueTreeState* state = nullptr;

    // Message thread: gestures opened for controller movements.
    std::array<bool, numParameters> gestureOpen {};
    std::array<double, numParameters> lastMoveMs {};
};
