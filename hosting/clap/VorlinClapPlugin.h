#pragma once

#include "ClapAbi.h"
#include "ClapDescriptor.h"
#include "ClapPlayHead.h"
#include "JuceMessagePump.h"

#include "engine/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vorlinclap
{
class EditorHolder;

// One CLAP instance around one VorlinV2AudioProcessor. The host's main thread
// is JUCE's message thread; while an editor is open, JUCE's messages and X11
// events are dispatched from the host's timer and file-descriptor callbacks.
class VorlinClapPlugin final : private juce::AudioProcessorListener,
                               private juce::MidiKeyboardState::Listener
{
public:
    explicit VorlinClapPlugin (const clapabi::Host* host);
    ~VorlinClapPlugin() override;

    const clapabi::Plugin* getClapPlugin() const noexcept { return &plugin; }

private:
    static constexpr int numParams = Params::numParameters;
    static constexpr int numVoices = VorlinV2AudioProcessor::numVoices;

    static VorlinClapPlugin& from (const clapabi::Plugin* p) noexcept { return *static_cast<VorlinClapPlugin*> (p->pluginData); }

    // clap_plugin
    bool init();
    bool activate (double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    void reset() noexcept;
    std::int32_t process (const clapabi::Process&) noexcept;
    const void* getExtension (const char* extensionId) const noexcept;

    // parameters
    int indexForId (clapabi::Id id) const noexcept;
    bool getParamInfo (std::uint32_t index, clapabi::ParamInfo&) const;
    bool getParamValue (clapabi::Id, double&) const;
    bool valueToText (clapabi::Id, double value, char* text, std::uint32_t capacity) const;
    bool textToValue (clapabi::Id, const char* text, double& value) const;
    void flush (const clapabi::InputEvents*, const clapabi::OutputEvents*) noexcept;
    void applyParamValue (const clapabi::ParamValueEvent&) noexcept;
    void sendEditorChanges (const clapabi::OutputEvents*, std::uint32_t time) noexcept;

    // state, presets, tail
    bool saveState (const clapabi::OutputStream*);
    bool loadState (const clapabi::InputStream*);
    bool loadPreset (std::uint32_t locationKind, const char* location, const char* loadKey);
    std::uint32_t tailSamples() const noexcept;
    bool setRenderMode (std::int32_t mode) noexcept;

    // events and rendering (audio thread, inside process)
    void handleEvent (const clapabi::EventHeader&) noexcept;
    void addMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept;
    void startNote (int port, int channel, int key, int noteId, int velocity) noexcept;
    void applyNoteExpression (const clapabi::NoteExpressionEvent&) noexcept;
    void releaseAllKeys (int channel) noexcept;
    void renderUntil (int time) noexcept;
    void render (int start, int numSamples) noexcept;
    void reportVoiceEvents (int start) noexcept;
    void pushNoteEnd (int voice, std::uint32_t time) noexcept;

    // editor and message loop
    bool guiCreate (const char* api, bool isFloating);
    void guiDestroy();
    bool guiGetSize (std::uint32_t& width, std::uint32_t& height) const;
    bool guiCanResize() const;
    bool guiGetResizeHints (clapabi::GuiResizeHints&) const;
    bool guiAdjustSize (std::uint32_t& width, std::uint32_t& height) const;
    bool guiSetSize (std::uint32_t width, std::uint32_t height);
    bool guiSetParent (const clapabi::Window*);
    bool guiShow (bool visible);
    void editorResized (int width, int height);
    void pumpMessages();
    void pumpDescriptor (int fd);
    void registerFds();
    void unregisterFds();
    bool startMainLoop();
    void stopMainLoop();
    void setBackgroundTimersRunning (bool);

    // editor-side parameter changes, queued for the host
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    bool isEditorChange() const noexcept;
    void queueEditorChange (int index, std::uint32_t bits);

    // notes played on the editor's keyboard wake a sleeping instance
    void handleNoteOn (juce::MidiKeyboardState*, int, int, float) override;
    void handleNoteOff (juce::MidiKeyboardState*, int, int, float) override {}

    template <typename Extension>
    const Extension* hostExtension (const char* id) const noexcept
    {
        if (host == nullptr || host->getExtension == nullptr)
            return nullptr;
        return static_cast<const Extension*> (host->getExtension (host, id));
    }

    clapabi::Plugin plugin {};
    const clapabi::Host* host = nullptr;
    const clapabi::HostParams* hostParams = nullptr;
    const clapabi::HostGui* hostGui = nullptr;
    const clapabi::HostTimerSupport* hostTimers = nullptr;
    const clapabi::HostPosixFdSupport* hostFds = nullptr;
    const clapabi::HostTail* hostTail = nullptr;
    const clapabi::HostPresetLoad* hostPresetLoad = nullptr;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceLibrary;
    std::unique_ptr<VorlinV2AudioProcessor> processor;
    std::array<juce::RangedAudioParameter*, numParams> params {};
    std::array<bool, numParams> steppedParam {};
    std::array<clapabi::Id, numParams> paramIds {};
    std::array<std::pair<clapabi::Id, int>, numParams> idLookup {};   // sorted by id
    std::array<std::string, numParams> modulePaths;                   // "Bank 1/Resonator 2"

    ClapPlayHead playHead;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> view;
    juce::AudioBuffer<float> scratch;
    int maxBlock = 0;
    double sampleRate = 48000.0;
    bool active = false;
    std::atomic<bool> processing { false };
    // Set when process() last returned sleep: the host calls it again only
    // for new events, so changes from the editor must ask for a call.
    std::atomic<bool> asleep { false };
    std::uint32_t reportedTail = 0;

    // The block being processed.
    const clapabi::OutputEvents* blockOut = nullptr;
    std::array<float*, 2> channels {};
    int numChannels = 0;
    bool usingScratch = false;
    int renderStart = 0;   // the next slice's first sample
    int eventTime = 0;     // the sample of the host event being handled
    int blockFrames = 0;
    int pendingMidiBytes = 0;

    // Which host note started each voice, for the note-end events.
    struct NoteOrigin
    {
        bool active = false;
        std::int16_t port = 0, channel = 0, key = 0;
        std::int32_t noteId = -1;
    };
    std::array<NoteOrigin, numVoices> origins {};

    // Note-ons handed to the engine since the last render, in order; the
    // engine's voice events say which voice each one took.
    struct PendingNote
    {
        NoteOrigin origin;
        bool taken = false;
    };
    static constexpr int maxPendingNotes = 1024;   // then applied: a voice-event list holds their starts and steals
    std::array<PendingNote, maxPendingNotes> pendingNotes {};
    int numPendingNotes = 0;

    // Editor changes: bits per parameter, set on the message thread and
    // taken by process() or flush().
    static constexpr std::uint32_t changedValue = 1, gestureBegan = 2, gestureEnded = 4;
    std::array<std::atomic<std::uint32_t>, numParams> pendingChanges {};
    std::array<std::atomic<bool>, numParams> editorGesture {};
    std::array<bool, numParams> hostGestureOpen {};   // what the host has been told
    std::atomic<bool> anyPendingChange { false };
    // The thread applying the host's values (process, flush, state and preset
    // loads), so that the processor's listener does not send them back as
    // editor changes.
    std::atomic<std::thread::id> applyingThread {};

    std::unique_ptr<EditorHolder> editor;
    std::unique_ptr<JuceMessagePump> messagePump;
    bool timerRegistered = false;
    clapabi::Id timerId = clapabi::invalidId;
    std::vector<int> registeredFds;

    JUCE_DECLARE_NON_COPYABLE (VorlinClapPlugin)
};
} // namespace vorlinclap
