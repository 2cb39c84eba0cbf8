#include "VorlinClapPlugin.h"

#include "ClapParamIds.h"
#include "ClapPresets.h"
#include "X11Atoms.h"
#include "engine/InitSound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace vorlinclap
{
namespace
{
    using namespace clapabi;

    // Room for several thousand MIDI events between two renders, reserved at
    // activation. JUCE stores a 3-byte message in 9 bytes.
    constexpr int midiCapacityBytes = 32768;
    constexpr int midiBytesPerEvent = 9;
    // Left free for events the on-screen keyboard injects during a render.
    constexpr int midiReserveForKeyboard = 4096;

    constexpr std::uint32_t timerPeriodMs = 16;

    bool isStepped (const juce::RangedAudioParameter& p)
    {
        return dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr
            || dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr
            || dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr;
    }

    bool isEnum (const juce::RangedAudioParameter& p)
    {
        return dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr
            || dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr;
    }

    // CLAP reads stepped values by truncation; JUCE's integer, choice and
    // bool parameters would round (a bool turns on at 0.5), so cut first.
    // Infinities go to the matching end of the range; callers drop a NaN.
    float normalisedFromPlain (const juce::RangedAudioParameter& p, double plain, bool stepped) noexcept
    {
        const auto& range = p.getNormalisableRange();
        plain = juce::jlimit ((double) range.start, (double) range.end, plain);
        if (stepped)
            plain = std::trunc (plain);
        return range.convertTo0to1 ((float) plain);
    }

    double plainFromNormalised (const juce::RangedAudioParameter& p, float normalised) noexcept
    {
        return (double) p.getNormalisableRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
    }

    void push (const OutputEvents* out, const EventHeader& event) noexcept
    {
        // A full host queue drops the event; there is nothing better to do.
        if (out != nullptr && out->tryPush != nullptr)
            out->tryPush (out, &event);
    }

    EventHeader headerFor (std::uint32_t size, std::uint16_t type, std::uint32_t time) noexcept
    {
        return EventHeader { size, time, coreEventSpace, type, 0 };
    }

    // The velocity byte of a host note-on, as JUCE's MIDI conversion rounds it.
    // 0 releases the key: hosts that translate MIDI hand on a note-off sent as
    // a velocity-0 note-on as a CLAP note-on with velocity 0, and treating it
    // as a new note would leave it hanging.
    int velocityByte (double velocity) noexcept
    {
        if (! std::isfinite (velocity))
            return 0;
        return (int) std::lround (juce::jlimit (0.0, 1.0, velocity) * 127.0);
    }
} // namespace

//==============================================================================
// The editor inside the host's window: a plain holder so that the editor can
// be resized by the host without being re-parented.
class EditorHolder final : public juce::Component,
                           private juce::ComponentListener
{
public:
    EditorHolder (juce::AudioProcessorEditor* e, std::function<void (int, int)> onEditorResize)
        : editor (e), onResize (std::move (onEditorResize))
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        setSize (editor->getWidth(), editor->getHeight());
        editor->addComponentListener (this);
    }

    ~EditorHolder() override
    {
        editor->removeComponentListener (this);
        // The editor tells the processor that it goes.
        editor.reset();
    }

    juce::AudioProcessorEditor& getEditor() const noexcept { return *editor; }

    void setSizeFromHost (int width, int height)
    {
        const juce::ScopedValueSetter<bool> scope (hostResizing, true);
        setSize (width, height);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void resized() override
    {
        const juce::ScopedValueSetter<bool> scope (hostResizing, true);
        editor->setBounds (getLocalBounds());
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        if (hostResizing || ! wasResized)
            return;
        setSize (editor->getWidth(), editor->getHeight());
        if (onResize)
            onResize (getWidth(), getHeight());
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::function<void (int, int)> onResize;
    bool hostResizing = false;
};

//==============================================================================
// Extension tables. Each forwards to the instance behind plugin_data.

namespace
{
    const PluginAudioPorts audioPortsExtension {
        [] (const Plugin*, bool isInput) -> std::uint32_t { return isInput ? 0u : 1u; },
        [] (const Plugin*, std::uint32_t index, bool isInput, AudioPortInfo* info) -> bool
        {
            if (isInput || index != 0 || info == nullptr)
                return false;
            std::memset (info, 0, sizeof (*info));
            info->id = 0;
            std::strncpy (info->name, "Main", sizeof (info->name) - 1);
            info->flags = audioPortIsMain;
            info->channelCount = 2;
            info->portType = portTypeStereo;
            info->inPlacePair = invalidId;
            return true;
        }
    };

    const PluginNotePorts notePortsExtension {
        [] (const Plugin*, bool isInput) -> std::uint32_t { return isInput ? 1u : 0u; },
        [] (const Plugin*, std::uint32_t index, bool isInput, NotePortInfo* info) -> bool
        {
            if (! isInput || index != 0 || info == nullptr)
                return false;
            std::memset (info, 0, sizeof (*info));
            info->id = 0;
            // MPE arrives as MIDI on member channels; the engine follows it
            // when its MPE setting is on or the controller configured a zone.
            info->supportedDialects = NoteDialect::clap | NoteDialect::midi | NoteDialect::midiMpe;
            info->preferredDialect = NoteDialect::clap;
            std::strncpy (info->name, "Notes", sizeof (info->name) - 1);
            return true;
        }
    };

    const PluginLatency latencyExtension { [] (const Plugin*) -> std::uint32_t { return 0; } };
} // namespace

//==============================================================================
VorlinClapPlugin::VorlinClapPlugin (const Host* h) : host (h)
{
    plugin.descriptor = &descriptor;
    plugin.pluginData = this;
    plugin.init = [] (const Plugin* p) { return from (p).init(); };
    plugin.destroy = [] (const Plugin* p) { delete &from (p); };
    plugin.activate = [] (const Plugin* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames)
    { return from (p).activate (rate, minFrames, maxFrames); };
    plugin.deactivate = [] (const Plugin* p) { from (p).deactivate(); };
    plugin.startProcessing = [] (const Plugin* p)
    {
        auto& self = from (p);
        if (! self.active)
            return false;
        self.processing = true;
        return true;
    };
    plugin.stopProcessing = [] (const Plugin* p)
    {
        auto& self = from (p);
        self.processing = false;
        self.asleep = false;
    };
    plugin.reset = [] (const Plugin* p) { from (p).reset(); };
    plugin.process = [] (const Plugin* p, const Process* process) -> std::int32_t
    { return process != nullptr ? from (p).process (*process) : ProcessStatus::error; };
    plugin.getExtension = [] (const Plugin* p, const char* id) { return from (p).getExtension (id); };
    plugin.onMainThread = [] (const Plugin* p) { from (p).pumpMessages(); };
}

VorlinClapPlugin::~VorlinClapPlugin()
{
    if (processor != nullptr)
    {
        if (active)
            deactivate();
        processor->removeListener (this);
        processor->keyboardState.removeListener (this);
    }

    guiDestroy();
    stopMainLoop();

    processor.reset();
    juceLibrary.reset();
}

bool VorlinClapPlugin::init()
{
    if (processor != nullptr)
        return true;

    // Scanners call this with no host extensions and little time: nothing
    // here waits on the host or opens a window.
    juceLibrary = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    processor = std::make_unique<VorlinV2AudioProcessor>();
    InitSound::startFromInitSound (*processor);
    processor->setPlayHead (&playHead);

    const auto& all = processor->getParameters();
    if (all.size() != numParams)
        return false;
    for (int i = 0; i < numParams; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        if (p == nullptr)
            return false;
        params[(size_t) i] = p;
        steppedParam[(size_t) i] = isStepped (*p);
        paramIds[(size_t) i] = paramIdFor (p->paramID.toStdString());
        idLookup[(size_t) i] = { paramIds[(size_t) i], i };
    }
    std::sort (idLookup.begin(), idLookup.end());
    for (size_t i = 1; i < idLookup.size(); ++i)
        if (idLookup[i].first == idLookup[i - 1].first)
            return false;   // two ID strings share a hash: a new ID must be renamed

    // Module paths from the parameter groups: "Bank 1/Resonator 2".
    std::function<void (const juce::AudioProcessorParameterGroup&, const juce::String&)> walk;
    walk = [&] (const juce::AudioProcessorParameterGroup& group, const juce::String& path)
    {
        for (const auto* node : group)
        {
            if (const auto* sub = node->getGroup())
                walk (*sub, path.isEmpty() ? sub->getName() : path + "/" + sub->getName());
            else if (const auto* p = node->getParameter(); p != nullptr && p->getParameterIndex() >= 0
                                                            && p->getParameterIndex() < numParams)
                modulePaths[(size_t) p->getParameterIndex()] = path.toStdString();
        }
    };
    walk (processor->getParameterTree(), {});

    hostParams = hostExtension<HostParams> (ExtensionId::params);
    hostGui = hostExtension<HostGui> (ExtensionId::gui);
    hostTimers = hostExtension<HostTimerSupport> (ExtensionId::timerSupport);
    hostFds = hostExtension<HostPosixFdSupport> (ExtensionId::posixFdSupport);
    hostTail = hostExtension<HostTail> (ExtensionId::tail);
    if (hostTail != nullptr && hostTail->changed == nullptr)
        hostTail = nullptr;
    hostPresetLoad = hostExtension<HostPresetLoad> (ExtensionId::presetLoad);
    if (hostPresetLoad == nullptr)
        hostPresetLoad = hostExtension<HostPresetLoad> (ExtensionId::presetLoadCompat);

    processor->addListener (this);
    processor->keyboardState.addListener (this);

    // The host's timer and descriptor callbacks are asked for when an editor
    // opens and given back when it closes: with no window nothing of ours
    // runs on the host's main thread.
    if (hostTimers != nullptr && (hostTimers->registerTimer == nullptr || hostTimers->unregisterTimer == nullptr))
        hostTimers = nullptr;
    if (hostFds != nullptr && (hostFds->registerFd == nullptr || hostFds->unregisterFd == nullptr))
        hostFds = nullptr;
    setBackgroundTimersRunning (false);
    return true;
}

bool VorlinClapPlugin::activate (double rate, std::uint32_t, std::uint32_t maxFrames)
{
    if (processor == nullptr || active || ! (rate > 0.0) || maxFrames == 0)
        return false;

    maxBlock = (int) std::min<std::uint32_t> (maxFrames, 1u << 20);
    sampleRate = rate;
    processor->setRateAndBufferSizeDetails (rate, maxBlock);
    processor->prepareToPlay (rate, maxBlock);

    midi.clear();
    midi.ensureSize ((size_t) midiCapacityBytes);
    scratch.setSize (2, maxBlock, false, true, false);
    origins = {};
    numPendingNotes = 0;
    playHead.clear();
    reportedTail = tailSamples();
    asleep = false;
    active = true;
    return true;
}

void VorlinClapPlugin::deactivate()
{
    if (! active)
        return;
    active = false;
    processing = false;
    asleep = false;
    processor->releaseResources();
}

void VorlinClapPlugin::reset() noexcept
{
    // The engine's fade-everything path: the next block fades all voices out
    // over about 20 ms and forgets held keys. Their note-end events follow.
    if (processor != nullptr)
        processor->notifyPresetLoaded();
}

const void* VorlinClapPlugin::getExtension (const char* extensionId) const noexcept
{
    if (extensionId == nullptr)
        return nullptr;

    static const PluginParams paramsExtension {
        [] (const Plugin*) -> std::uint32_t { return (std::uint32_t) numParams; },
        [] (const Plugin* p, std::uint32_t index, ParamInfo* info) { return info != nullptr && from (p).getParamInfo (index, *info); },
        [] (const Plugin* p, Id id, double* value) { return value != nullptr && from (p).getParamValue (id, *value); },
        [] (const Plugin* p, Id id, double value, char* text, std::uint32_t capacity)
        { return text != nullptr && capacity > 0 && from (p).valueToText (id, value, text, capacity); },
        [] (const Plugin* p, Id id, const char* text, double* value)
        { return text != nullptr && value != nullptr && from (p).textToValue (id, text, *value); },
        [] (const Plugin* p, const InputEvents* in, const OutputEvents* out) { from (p).flush (in, out); }
    };

    static const PluginState stateExtension {
        [] (const Plugin* p, const OutputStream* s) { return s != nullptr && s->write != nullptr && from (p).saveState (s); },
        [] (const Plugin* p, const InputStream* s) { return s != nullptr && s->read != nullptr && from (p).loadState (s); }
    };

    static const PluginGui guiExtension {
        [] (const Plugin*, const char* api, bool isFloating)
        { return api != nullptr && std::strcmp (api, windowApiX11) == 0 && ! isFloating; },
        [] (const Plugin*, const char** api, bool* isFloating)
        {
            if (api == nullptr || isFloating == nullptr)
                return false;
            *api = windowApiX11;
            *isFloating = false;
            return true;
        },
        [] (const Plugin* p, const char* api, bool isFloating) { return from (p).guiCreate (api, isFloating); },
        [] (const Plugin* p) { from (p).guiDestroy(); },
        [] (const Plugin*, double) { return false; },   // JUCE reads the desktop scale itself
        [] (const Plugin* p, std::uint32_t* w, std::uint32_t* h) { return w != nullptr && h != nullptr && from (p).guiGetSize (*w, *h); },
        [] (const Plugin* p) { return from (p).guiCanResize(); },
        [] (const Plugin* p, GuiResizeHints* hints) { return hints != nullptr && from (p).guiGetResizeHints (*hints); },
        [] (const Plugin* p, std::uint32_t* w, std::uint32_t* h) { return w != nullptr && h != nullptr && from (p).guiAdjustSize (*w, *h); },
        [] (const Plugin* p, std::uint32_t w, std::uint32_t h) { return from (p).guiSetSize (w, h); },
        [] (const Plugin* p, const Window* window) { return from (p).guiSetParent (window); },
        [] (const Plugin*, const Window*) { return false; },   // embedded only
        [] (const Plugin*, const char*) {},
        [] (const Plugin* p) { return from (p).guiShow (true); },
        [] (const Plugin* p) { return from (p).guiShow (false); }
    };

    static const PluginTimerSupport timerExtension {
        [] (const Plugin* p, Id) { from (p).pumpMessages(); }
    };

    static const PluginPosixFdSupport fdExtension {
        [] (const Plugin* p, int fd, std::uint32_t) { from (p).pumpDescriptor (fd); }
    };

    // An offline bounce starts its noise from a fixed seed: the same input
    // gives the same bits.
    static const PluginRender renderExtension {
        [] (const Plugin*) { return false; },
        [] (const Plugin* p, std::int32_t mode) { return from (p).setRenderMode (mode); }
    };

    static const PluginTail tailExtension {
        [] (const Plugin* p) { return from (p).tailSamples(); }
    };

    static const PluginPresetLoad presetLoadExtension {
        [] (const Plugin* p, std::uint32_t kind, const char* location, const char* loadKey)
        { return from (p).loadPreset (kind, location, loadKey); }
    };

    const std::string_view name (extensionId);
    if (name == ExtensionId::audioPorts) return &audioPortsExtension;
    if (name == ExtensionId::notePorts) return &notePortsExtension;
    if (name == ExtensionId::params) return &paramsExtension;
    if (name == ExtensionId::state) return &stateExtension;
    if (name == ExtensionId::latency) return &latencyExtension;
    if (name == ExtensionId::tail) return &tailExtension;
    if (name == ExtensionId::render) return &renderExtension;
    if (name == ExtensionId::gui) return &guiExtension;
    if (name == ExtensionId::timerSupport) return &timerExtension;
    if (name == ExtensionId::posixFdSupport) return &fdExtension;
    if (name == ExtensionId::presetLoad || name == ExtensionId::presetLoadCompat) return &presetLoadExtension;
    return nullptr;
}

//==============================================================================
// Parameters

int VorlinClapPlugin::indexForId (Id id) const noexcept
{
    const auto it = std::lower_bound (idLookup.begin(), idLookup.end(), std::make_pair (id, 0));
    return it != idLookup.end() && it->first == id ? it->second : -1;
}

bool VorlinClapPlugin::getParamInfo (std::uint32_t index, ParamInfo& info) const
{
    if (processor == nullptr || index >= (std::uint32_t) numParams)
        return false;

    const auto& p = *params[index];
    std::memset (&info, 0, sizeof (info));
    info.id = paramIds[index];
    info.flags = ParamFlag::isAutomatable;
    if (steppedParam[index])
        info.flags |= ParamFlag::isStepped;
    if (isEnum (p))
        info.flags |= ParamFlag::isEnum;
    info.cookie = nullptr;
    p.getName ((int) sizeof (info.name) - 1).copyToUTF8 (info.name, sizeof (info.name));
    juce::String::fromUTF8 (modulePaths[index].c_str()).copyToUTF8 (info.module, sizeof (info.module));
    const auto& range = p.getNormalisableRange();
    info.minValue = range.start;
    info.maxValue = range.end;
    info.defaultValue = plainFromNormalised (p, p.getDefaultValue());
    return true;
}

bool VorlinClapPlugin::getParamValue (Id id, double& value) const
{
    const int index = processor != nullptr ? indexForId (id) : -1;
    if (index < 0)
        return false;
    const auto& p = *params[(size_t) index];
    value = plainFromNormalised (p, p.getValue());
    return true;
}

bool VorlinClapPlugin::valueToText (Id id, double value, char* text, std::uint32_t capacity) const
{
    const int index = processor != nullptr ? indexForId (id) : -1;
    if (index < 0 || std::isnan (value))
        return false;
    const auto& p = *params[(size_t) index];
    p.getText (normalisedFromPlain (p, value, steppedParam[(size_t) index]), (int) capacity - 1).copyToUTF8 (text, capacity);
    return true;
}

bool VorlinClapPlugin::textToValue (Id id, const char* text, double& value) const
{
    const int index = processor != nullptr ? indexForId (id) : -1;
    if (index < 0)
        return false;
    // Text the parameter cannot read is refused, not taken as 0.
    const auto& p = *params[(size_t) index];
    const auto plain = Params::readValueText (p, juce::String::fromUTF8 (text));
    if (! plain || std::isnan (*plain))
        return false;
    value = plainFromNormalised (p, normalisedFromPlain (p, *plain, steppedParam[(size_t) index]));
    return true;
}

void VorlinClapPlugin::applyParamValue (const ParamValueEvent& event) noexcept
{
    // A NaN from the host leaves the parameter as it is.
    const int index = indexForId (event.paramId);
    if (index < 0 || std::isnan (event.value))
        return;
    // Straight to the parameter and its listeners (the value-tree state, the
    // editor); the processor's own listeners hear it too, but treat it as the
    // host's (see isEditorChange).
    auto* p = params[(size_t) index];
    const float normalised = normalisedFromPlain (*p, event.value, steppedParam[(size_t) index]);
    static_cast<juce::AudioProcessorParameter*> (p)->setValue (normalised);
    p->sendValueChangedMessageToListeners (normalised);
}

void VorlinClapPlugin::flush (const InputEvents* in, const OutputEvents* out) noexcept
{
    if (processor == nullptr)
        return;

    if (in != nullptr && in->size != nullptr && in->get != nullptr)
    {
        applyingThread = std::this_thread::get_id();
        const auto count = in->size (in);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto* event = in->get (in, i);
            if (event != nullptr && event->spaceId == coreEventSpace && event->type == EventType::paramValue
                && event->size >= sizeof (ParamValueEvent))
                applyParamValue (*reinterpret_cast<const ParamValueEvent*> (event));
        }
        applyingThread = std::thread::id();
    }

    sendEditorChanges (out, 0);
}

bool VorlinClapPlugin::isEditorChange() const noexcept
{
    // The editor changes parameters on the message thread; the host's values
    // arrive on the audio thread, or on the main thread marked by
    // applyingThread.
    return juce::MessageManager::existsAndIsCurrentThread() && applyingThread.load() != std::this_thread::get_id();
}

void VorlinClapPlugin::queueEditorChange (int index, std::uint32_t bits)
{
    if (index < 0 || index >= numParams)
        return;
    pendingChanges[(size_t) index].fetch_or (bits);
    anyPendingChange = true;
    if ((! processing || asleep) && hostParams != nullptr && hostParams->requestFlush != nullptr)
        hostParams->requestFlush (host);
}

void VorlinClapPlugin::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    if (isEditorChange())
        queueEditorChange (index, changedValue);
}

void VorlinClapPlugin::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (! isEditorChange() || index < 0 || index >= numParams)
        return;
    editorGesture[(size_t) index] = true;
    queueEditorChange (index, gestureBegan);
}

void VorlinClapPlugin::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (! isEditorChange() || index < 0 || index >= numParams)
        return;
    editorGesture[(size_t) index] = false;
    queueEditorChange (index, gestureEnded);
}

void VorlinClapPlugin::sendEditorChanges (const OutputEvents* out, std::uint32_t time) noexcept
{
    if (out == nullptr || ! anyPendingChange.exchange (false))
        return;

    for (int i = 0; i < numParams; ++i)
    {
        const auto bits = pendingChanges[(size_t) i].exchange (0);
        if (bits == 0)
            continue;

        // Ordered by what the host has been told, so that a gesture that ended
        // and began again between two blocks stays one open gesture.
        const auto id = paramIds[(size_t) i];
        const bool stillHeld = editorGesture[(size_t) i].load();
        if ((bits & gestureBegan) != 0 && ! hostGestureOpen[(size_t) i])
        {
            const ParamGestureEvent begin { headerFor (sizeof (ParamGestureEvent), EventType::paramGestureBegin, time), id };
            push (out, begin.header);
            hostGestureOpen[(size_t) i] = true;
        }
        if ((bits & changedValue) != 0)
        {
            const auto& p = *params[(size_t) i];
            const ParamValueEvent value { headerFor (sizeof (ParamValueEvent), EventType::paramValue, time),
                                          id, nullptr, -1, -1, -1, -1, plainFromNormalised (p, p.getValue()) };
            push (out, value.header);
        }
        if ((bits & gestureEnded) != 0 && hostGestureOpen[(size_t) i] && ! stillHeld)
        {
            const ParamGestureEvent end { headerFor (sizeof (ParamGestureEvent), EventType::paramGestureEnd, time), id };
            push (out, end.header);
            hostGestureOpen[(size_t) i] = false;
        }
    }
}

//==============================================================================
// State

bool VorlinClapPlugin::saveState (const OutputStream* stream)
{
    if (processor == nullptr)
        return false;

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    // Hosts may take a few bytes per call.
    auto* data = static_cast<const char*> (block.getData());
    std::uint64_t remaining = block.getSize();
    int stalls = 0;
    while (remaining > 0)
    {
        const auto written = stream->write (stream, data, remaining);
        if (written < 0 || (std::uint64_t) written > remaining)
            return false;
        if (written == 0)
        {
            if (++stalls > 64)
                return false;
            continue;
        }
        stalls = 0;
        data += written;
        remaining -= (std::uint64_t) written;
    }
    return true;
}

bool VorlinClapPlugin::loadState (const InputStream* stream)
{
    if (processor == nullptr)
        return false;

    juce::MemoryBlock block;
    char chunk[4096];
    for (;;)
    {
        const auto got = stream->read (stream, chunk, sizeof (chunk));
        if (got < 0 || got > (std::int64_t) sizeof (chunk))
            return false;
        if (got == 0)
            break;
        block.append (chunk, (size_t) got);
        if (block.getSize() > (size_t) std::numeric_limits<int>::max())
            return false;
    }

    // The processor ignores what it cannot read; tell the host so.
    applyingThread = std::this_thread::get_id();
    const bool restored = processor->restoreState (block.getData(), (int) block.getSize());
    applyingThread = std::thread::id();
    if (! restored)
        return false;

    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, ParamRescan::values);
    return true;
}

bool VorlinClapPlugin::loadPreset (std::uint32_t kind, const char* location, const char* loadKey)
{
    auto fail = [&] (const char* message)
    {
        if (hostPresetLoad != nullptr && hostPresetLoad->onError != nullptr)
            hostPresetLoad->onError (host, kind, location, loadKey, 0, message);
        return false;
    };

    if (processor == nullptr)
        return fail ("the plug-in is not initialised");
    const auto name = presets::presetNameFor (kind, location, loadKey);
    if (! name)
        return fail ("no Vorlin V2 preset at this location");

    // The library loads silently; a successful load takes a new snapshot of
    // the sound (the saved state names the preset while it still matches).
    auto& library = processor->getPresetManager();
    const auto before = library.getReferenceState();
    applyingThread = std::this_thread::get_id();
    library.loadPreset (*name);
    applyingThread = std::thread::id();
    if (library.getReferenceState() == before || library.getCurrentPresetName() != *name)
        return fail ("the preset cannot be read");

    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, ParamRescan::values);
    if (hostPresetLoad != nullptr && hostPresetLoad->loaded != nullptr)
        hostPresetLoad->loaded (host, kind, location, loadKey);
    return true;
}

bool VorlinClapPlugin::setRenderMode (std::int32_t mode) noexcept
{
    if (processor == nullptr || (mode != RenderMode::realtime && mode != RenderMode::offline))
        return false;
    processor->setNonRealtime (mode == RenderMode::offline);
    return true;
}

std::uint32_t VorlinClapPlugin::tailSamples() const noexcept
{
    if (processor == nullptr)
        return 0;
    const double samples = std::ceil (processor->getTailLengthSeconds() * sampleRate);
    return (std::uint32_t) std::min (samples, (double) std::numeric_limits<std::int32_t>::max() - 1.0);
}

//==============================================================================
// Processing

std::int32_t VorlinClapPlugin::process (const Process& p) noexcept
{
    if (! active || processor == nullptr)
        return ProcessStatus::error;

    asleep = false;
    const auto frames = p.framesCount;
    blockOut = p.outEvents;

    // Our one output port; anything else the host hands over is zeroed.
    channels = { scratch.getWritePointer (0), scratch.getWritePointer (1) };
    numChannels = 2;
    usingScratch = true;
    for (std::uint32_t port = 0; p.audioOutputs != nullptr && port < p.audioOutputsCount; ++port)
    {
        auto& buffer = p.audioOutputs[port];
        const auto count = buffer.data32 != nullptr ? buffer.channelCount : 0u;
        std::uint32_t first = 0;
        if (port == 0 && count > 0 && buffer.data32[0] != nullptr && (count < 2 || buffer.data32[1] != nullptr))
        {
            numChannels = (int) std::min (count, 2u);
            channels = { buffer.data32[0], numChannels > 1 ? buffer.data32[1] : nullptr };
            usingScratch = false;
            first = (std::uint32_t) numChannels;
        }
        for (auto ch = first; ch < count; ++ch)
            if (buffer.data32[ch] != nullptr)
                std::fill_n (buffer.data32[ch], frames, 0.0f);
        buffer.constantMask = 0;
    }

    sendEditorChanges (blockOut, 0);

    if (p.transport != nullptr)
        playHead.update (*p.transport, 0);
    else
        playHead.clear();

    const auto* in = p.inEvents;
    const std::uint32_t numEvents = in != nullptr && in->size != nullptr && in->get != nullptr ? in->size (in) : 0;
    const std::uint32_t lastSample = frames > 0 ? frames - 1 : 0;
    blockFrames = (int) frames;

    // The engine reads parameter values and the transport once per call, so
    // those split the block; notes and MIDI go into the MIDI buffer at their
    // own sample, where the engine applies them.
    renderStart = 0;
    applyingThread = std::this_thread::get_id();
    for (std::uint32_t i = 0; i < numEvents; ++i)
    {
        const auto* event = in->get (in, i);
        if (event == nullptr)
            continue;
        eventTime = (int) std::max (std::min (event->time, lastSample), (std::uint32_t) renderStart);
        // Queued MIDI never lies a whole engine block beyond the slice start.
        if (eventTime >= renderStart + maxBlock)
            renderUntil (eventTime);

        const bool core = event->spaceId == coreEventSpace;
        if (core && event->type == EventType::transport && event->size >= sizeof (TransportEvent))
        {
            renderUntil (eventTime);
            playHead.update (reinterpret_cast<const TransportEvent&> (*event), (std::uint32_t) eventTime);
        }
        else if (core && event->type == EventType::paramValue)
        {
            renderUntil (eventTime);
            handleEvent (*event);
        }
        else
        {
            handleEvent (*event);
        }
    }
    renderUntil ((int) frames);
    if (pendingMidiBytes > 0)
        render (renderStart, 0);
    applyingThread = std::thread::id();

    // Values that bound MIDI controllers set: the host hears them now, at
    // the block's end, not when the main thread next runs (it may not run
    // our code at all while no editor is open).
    bool controllerMoved = false;
    processor->getMidiLearn().takeMovedForHost ([this, &controllerMoved] (int index)
    {
        if (index < 0 || index >= numParams)
            return;
        pendingChanges[(size_t) index].fetch_or (changedValue);
        controllerMoved = true;
    });
    if (controllerMoved)
    {
        anyPendingChange = true;
        sendEditorChanges (blockOut, lastSample);
    }

    // Echoes that now last longer or shorter: the host's bounce length.
    if (const auto tail = tailSamples(); tail != reportedTail)
    {
        reportedTail = tail;
        if (hostTail != nullptr)
            hostTail->changed (host);
    }

    blockOut = nullptr;

    // Silent until the next event: the host may stop calling until then.
    if (processor->isQuiet())
    {
        asleep = true;
        return ProcessStatus::sleep;
    }
    return ProcessStatus::carryOn;
}

void VorlinClapPlugin::handleEvent (const EventHeader& event) noexcept
{
    if (event.spaceId != coreEventSpace)
        return;

    switch (event.type)
    {
        case EventType::noteOn:
        {
            if (event.size < sizeof (NoteEvent))
                return;
            const auto& note = reinterpret_cast<const NoteEvent&> (event);
            if (note.key < 0 || note.key > 127)
                return;
            const int channel = note.channel >= 0 ? note.channel & 0x0f : 0;
            const int velocity = velocityByte (note.velocity);
            if (velocity == 0)
                addMidi ((std::uint8_t) (0x80 | channel), (std::uint8_t) note.key, 0);
            else
                startNote (note.portIndex, channel, note.key, note.noteId, velocity);
            break;
        }

        case EventType::noteOff:
        case EventType::noteChoke:
        {
            // The engine has no choke; both release. The channel counts only
            // under MPE, where a key belongs to its channel.
            if (event.size < sizeof (NoteEvent))
                return;
            const auto& note = reinterpret_cast<const NoteEvent&> (event);
            const int channel = note.channel >= 0 ? note.channel & 0x0f : 0;
            if (note.key < 0)
                releaseAllKeys (channel);
            else if (note.key <= 127)
                addMidi ((std::uint8_t) (0x80 | channel), (std::uint8_t) note.key, 0);
            break;
        }

        case EventType::midi:
        {
            if (event.size < sizeof (MidiEvent))
                return;
            const auto& m = reinterpret_cast<const MidiEvent&> (event);
            const int status = m.data[0];
            if (status < 0x80 || status >= 0xf0)
                return;
            const int data1 = m.data[1] & 0x7f;
            const int data2 = m.data[2] & 0x7f;
            if ((status & 0xf0) == 0x90 && data2 > 0)
                startNote (m.portIndex, status & 0x0f, data1, -1, data2);
            else
                addMidi ((std::uint8_t) status, (std::uint8_t) data1, (std::uint8_t) data2);
            break;
        }

        case EventType::paramValue:
            if (event.size >= sizeof (ParamValueEvent))
                applyParamValue (reinterpret_cast<const ParamValueEvent&> (event));
            break;

        case EventType::noteExpression:
            if (event.size >= sizeof (NoteExpressionEvent))
                applyNoteExpression (reinterpret_cast<const NoteExpressionEvent&> (event));
            break;

        default:
            break;   // modulation, sysex, MIDI 2: not used by the engine
    }
}

void VorlinClapPlugin::addMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2) noexcept
{
    // Keep within the reserved buffer: play and apply what is queued before
    // it fills (all of it at this sample, when that is where it sits).
    const auto full = [this] { return pendingMidiBytes + midiBytesPerEvent > midiCapacityBytes - midiReserveForKeyboard
                                      || numPendingNotes >= maxPendingNotes; };
    if (full())
        renderUntil (eventTime);
    if (full())
        render (renderStart, 0);

    const std::uint8_t bytes[3] { status, data1, data2 };
    midi.addEvent (bytes, 3, eventTime - renderStart);
    pendingMidiBytes += midiBytesPerEvent;
}

void VorlinClapPlugin::startNote (int port, int channel, int key, int noteId, int velocity) noexcept
{
    addMidi ((std::uint8_t) (0x90 | channel), (std::uint8_t) key, (std::uint8_t) velocity);
    pendingNotes[(size_t) numPendingNotes++] = PendingNote { NoteOrigin { true, (std::int16_t) port, (std::int16_t) channel,
                                                                         (std::int16_t) key, noteId },
                                                             false };
}

void VorlinClapPlugin::applyNoteExpression (const NoteExpressionEvent& e) noexcept
{
    using Kind = VorlinV2AudioProcessor::HostExpression;
    Kind kind;
    switch (e.expressionId)
    {
        case NoteExpressionId::tuning: kind = Kind::tuning; break;
        case NoteExpressionId::pressure: kind = Kind::pressure; break;
        case NoteExpressionId::brightness: kind = Kind::brightness; break;
        case NoteExpressionId::volume: kind = Kind::volume; break;
        case NoteExpressionId::pan: kind = Kind::pan; break;
        default: return;   // vibrato and expression: nothing in the engine takes them
    }

    // The notes sound up to its sample with their old expression; notes
    // queued at its sample start first, so that an expression sent with its
    // note-on finds the note.
    renderUntil (eventTime);
    if (numPendingNotes > 0)
        render (renderStart, 0);

    // A note id names one note; otherwise port, channel and key narrow the
    // sounding notes down, -1 matching any.
    for (int v = 0; v < numVoices; ++v)
    {
        const auto& origin = origins[(size_t) v];
        if (! origin.active)
            continue;
        const bool matches = e.noteId >= 0 ? origin.noteId == e.noteId
                                           : (e.portIndex < 0 || origin.port == e.portIndex) && (e.channel < 0 || origin.channel == e.channel)
                                                 && (e.key < 0 || origin.key == e.key);
        if (matches)
            processor->setNoteExpression (v, kind, (float) e.value);
    }
}

// All notes off: every held voice is released, those a pedal keeps too
// (hosts send this when the transport stops).
void VorlinClapPlugin::releaseAllKeys (int channel) noexcept
{
    addMidi ((std::uint8_t) (0xb0 | channel), 123, 0);
}

void VorlinClapPlugin::renderUntil (int time) noexcept
{
    while (renderStart < time)
        render (renderStart, std::min (time - renderStart, maxBlock));
}

// Samples [start, start + numSamples) with the queued MIDI at its offsets
// from start; the next slice starts where this one ends.
void VorlinClapPlugin::render (int start, int numSamples) noexcept
{
    renderStart = start + numSamples;
    playHead.setCurrentSample ((std::uint32_t) start);

    // The scratch buffer only stands in for missing host buffers: its content
    // is thrown away, so every slice starts at its beginning.
    const int offset = usingScratch ? 0 : start;
    view.setDataToReferTo (channels.data(), numChannels, offset, numSamples);
    processor->processBlock (view, midi);
    midi.clear();
    pendingMidiBytes = 0;

    reportVoiceEvents (start);
    numPendingNotes = 0;
}

void VorlinClapPlugin::reportVoiceEvents (int start) noexcept
{
    // Starts come in the order of the note-ons; each takes the first queued
    // host note of its key. A start with none came from the editor's keyboard.
    // Ends carry the sample where the voice fell silent (the block's last
    // sample for one that sounded to the block's end).
    const int lastInBlock = std::max (blockFrames, 1) - 1;
    for (const auto& e : processor->getVoiceEvents())
    {
        const int v = e.voice;
        if (v < 0 || v >= numVoices)
            continue;
        const auto endTime = (std::uint32_t) std::max (0, std::min (start + e.sample, lastInBlock));

        if (e.kind == VoiceEvents::Kind::ended)
        {
            if (origins[(size_t) v].active)
                pushNoteEnd (v, endTime);
            continue;
        }

        if (origins[(size_t) v].active)
            pushNoteEnd (v, endTime);
        NoteOrigin origin { true, 0, 0, e.note, -1 };
        for (int i = 0; i < numPendingNotes; ++i)
        {
            auto& pending = pendingNotes[(size_t) i];
            if (! pending.taken && pending.origin.key == e.note)
            {
                pending.taken = true;
                origin = pending.origin;
                break;
            }
        }
        origins[(size_t) v] = origin;
    }
}

void VorlinClapPlugin::pushNoteEnd (int voice, std::uint32_t time) noexcept
{
    auto& origin = origins[(size_t) voice];
    const NoteEvent end { headerFor (sizeof (NoteEvent), EventType::noteEnd, time),
                          origin.noteId, origin.port, origin.channel, origin.key, 0.0 };
    push (blockOut, end.header);
    origin.active = false;
}

void VorlinClapPlugin::handleNoteOn (juce::MidiKeyboardState*, int, int, float)
{
    // The editor's keyboard feeds the next block; a sleeping instance would
    // never get one.
    if (asleep && host != nullptr && host->requestProcess != nullptr)
        host->requestProcess (host);
}

//==============================================================================
// Editor and message loop

void VorlinClapPlugin::pumpMessages()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return;
    mm->setCurrentThreadAsMessageThread();
    JuceMessagePump::dispatchAll();
}

void VorlinClapPlugin::pumpDescriptor (int fd)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return;
    mm->setCurrentThreadAsMessageThread();
    JuceMessagePump::dispatch (fd);
}

void VorlinClapPlugin::registerFds()
{
    if (hostFds == nullptr)
        return;
    for (const int fd : JuceMessagePump::descriptors())
        if (hostFds->registerFd (host, fd, FdFlag::read | FdFlag::error))
            registeredFds.push_back (fd);
}

void VorlinClapPlugin::unregisterFds()
{
    if (hostFds == nullptr)
        return;
    for (const int fd : registeredFds)
        hostFds->unregisterFd (host, fd);
    registeredFds.clear();
}

bool VorlinClapPlugin::startMainLoop()
{
    if (hostTimers != nullptr && ! timerRegistered)
        timerRegistered = hostTimers->registerTimer (host, timerPeriodMs, &timerId);
    if (hostFds != nullptr && messagePump == nullptr)
    {
        // JUCE opens its X11 connection while the editor is built: the
        // registrations follow its descriptors.
        messagePump = std::make_unique<JuceMessagePump> ([this]
                                                         {
                                                             unregisterFds();
                                                             registerFds();
                                                         });
        registerFds();
    }
    return timerRegistered || ! registeredFds.empty();
}

void VorlinClapPlugin::stopMainLoop()
{
    messagePump.reset();
    unregisterFds();
    if (timerRegistered)
        hostTimers->unregisterTimer (host, timerId);
    timerRegistered = false;
    timerId = invalidId;
}

void VorlinClapPlugin::setBackgroundTimersRunning (bool shouldRun)
{
    // The parameter state's own timer mirrors parameter values into its
    // tree for views of it; saving and preset comparison flush the tree
    // themselves. With no editor nobody looks, and nobody would deliver its
    // ticks: JUCE's timer thread would re-post an undelivered tick every
    // 300 ms into a queue nothing drains. (The timer is a private base of
    // the value-tree state; the C-style cast is the one way to reach it.)
    auto& stateTimer = (juce::Timer&) processor->apvts;
    if (shouldRun)
        stateTimer.startTimerHz (10);
    else
        stateTimer.stopTimer();
}

bool VorlinClapPlugin::guiCreate (const char* api, bool isFloating)
{
    if (processor == nullptr || editor != nullptr || api == nullptr || std::strcmp (api, windowApiX11) != 0 || isFloating)
        return false;

    // Without the host's timer or descriptor callbacks nothing would ever
    // paint the editor or deliver its input.
    if (! startMainLoop())
    {
        stopMainLoop();
        return false;
    }

    ensureWindowManagerAtoms();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto* created = processor->createEditorIfNeeded();
    if (created == nullptr)
    {
        stopMainLoop();
        return false;
    }
    editor = std::make_unique<EditorHolder> (created, [this] (int w, int h) { editorResized (w, h); });
    setBackgroundTimersRunning (true);
    return true;
}

void VorlinClapPlugin::guiDestroy()
{
    if (editor == nullptr)
        return;
    // An open menu is a window of its own that would notice its editor gone
    // only on a timer tick, which nobody delivers once the editor is closed.
    juce::PopupMenu::dismissAllActiveMenus();
    editor->setVisible (false);
    editor->removeFromDesktop();
    editor.reset();
    setBackgroundTimersRunning (false);

    // What the editor's going left behind (its update check's answer,
    // cancelled repaints) is handled now, while the host still listens.
    pumpMessages();
    stopMainLoop();
}

bool VorlinClapPlugin::guiGetSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (editor == nullptr)
        return false;
    width = (std::uint32_t) editor->getWidth();
    height = (std::uint32_t) editor->getHeight();
    return true;
}

bool VorlinClapPlugin::guiCanResize() const
{
    return editor != nullptr && editor->getEditor().isResizable();
}

namespace
{
// The best fraction p / q for `ratio` with q up to `limit` (continued
// fractions): hosts keep the aspect with small integers, and 1544 / 944
// comes out exactly as 193 / 118.
std::pair<std::uint32_t, std::uint32_t> aspectFraction (double ratio, std::uint32_t limit = 10000)
{
    std::uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = ratio;
    for (int i = 0; i < 32; ++i)
    {
        const double a = std::floor (x);
        const auto ai = (std::uint64_t) a;
        const std::uint64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        if (q2 > limit || p2 > limit * 8)
            break;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        if (x - a < 1e-9)
            break;
        x = 1.0 / (x - a);
    }
    return { (std::uint32_t) std::max<std::uint64_t> (p1, 1), (std::uint32_t) std::max<std::uint64_t> (q1, 1) };
}
} // namespace

bool VorlinClapPlugin::guiGetResizeHints (GuiResizeHints& hints) const
{
    if (! guiCanResize())
        return false;
    hints = GuiResizeHints { true, true, false, 0, 0 };
    if (auto* constrainer = editor->getEditor().getConstrainer(); constrainer != nullptr && constrainer->getFixedAspectRatio() > 0.0)
    {
        const auto [w, h] = aspectFraction (constrainer->getFixedAspectRatio());
        hints = GuiResizeHints { true, true, true, w, h };
    }
    return true;
}

// The closest size that fits in the one asked for, inside the editor's
// limits and, when it has one, of its aspect.
bool VorlinClapPlugin::guiAdjustSize (std::uint32_t& width, std::uint32_t& height) const
{
    if (! guiCanResize())
        return false;
    if (auto* constrainer = editor->getEditor().getConstrainer())
    {
        int w = juce::jlimit (constrainer->getMinimumWidth(), constrainer->getMaximumWidth(), (int) std::min (width, 1u << 15));
        int h = juce::jlimit (constrainer->getMinimumHeight(), constrainer->getMaximumHeight(), (int) std::min (height, 1u << 15));
        if (const double aspect = constrainer->getFixedAspectRatio(); aspect > 0.0)
        {
            // Rounded before comparing, so that an adjusted size stays put.
            if (const int fromWidth = juce::jmax (1, (int) std::lround ((double) w / aspect)); fromWidth <= h)
                h = fromWidth;
            else
                w = juce::jmax (1, (int) std::lround ((double) h * aspect));
        }
        width = (std::uint32_t) w;
        height = (std::uint32_t) h;
    }
    return true;
}

bool VorlinClapPlugin::guiSetSize (std::uint32_t width, std::uint32_t height)
{
    if (! guiCanResize())
        return false;
    auto w = width, h = height;
    guiAdjustSize (w, h);
    editor->setSizeFromHost ((int) w, (int) h);
    return w == width && h == height;
}

bool VorlinClapPlugin::guiSetParent (const Window* window)
{
    if (editor == nullptr || window == nullptr || window->api == nullptr || std::strcmp (window->api, windowApiX11) != 0
        || window->x11 == 0)
        return false;

    editor->setVisible (false);
    editor->removeFromDesktop();
    editor->addToDesktop (0, reinterpret_cast<void*> (window->x11));
    editor->setVisible (true);
    pumpMessages();
    return editor->isOnDesktop();
}

bool VorlinClapPlugin::guiShow (bool visible)
{
    if (editor == nullptr)
        return false;
    editor->setVisible (visible);
    if (visible)
        editor->repaint();
    pumpMessages();
    return true;
}

void VorlinClapPlugin::editorResized (int width, int height)
{
    if (hostGui != nullptr && hostGui->requestResize != nullptr)
        hostGui->requestResize (host, (std::uint32_t) width, (std::uint32_t) height);
}
} // namespace vorlinclap
