#pragma once

// Our declarations of the parts of the CLAP plug-in ABI (interface version
// 1.2.x) that Vorlin's hosting layer and its test host use. Only what we call
// or implement is here. Layouts follow the C rules of the published interface
// on LP64 Linux; the static_asserts at the end pin every size and offset we
// depend on, so a slip shows at compile time rather than as a host crash.

#include <cstddef>
#include <cstdint>

namespace clapabi
{
using Id = std::uint32_t;
constexpr Id invalidId = 0xffffffffu;

// Fixed string capacities inside the structs.
constexpr std::size_t nameCapacity = 256;
constexpr std::size_t pathCapacity = 1024;

struct Version
{
    std::uint32_t major, minor, revision;
};

// The interface version this plug-in declares.
constexpr Version declaredVersion { 1, 2, 7 };

//==============================================================================
// Host

struct Host
{
    Version version;
    void* hostData;
    const char* name;
    const char* vendor;
    const char* url;
    const char* versionText;
    const void* (*getExtension) (const Host*, const char* id);
    void (*requestRestart) (const Host*);
    void (*requestProcess) (const Host*);
    void (*requestCallback) (const Host*);
};

//==============================================================================
// Events

constexpr std::uint16_t coreEventSpace = 0;

namespace EventType
{
    constexpr std::uint16_t noteOn = 0;
    constexpr std::uint16_t noteOff = 1;
    constexpr std::uint16_t noteChoke = 2;
    constexpr std::uint16_t noteEnd = 3;
    constexpr std::uint16_t noteExpression = 4;
    constexpr std::uint16_t paramValue = 5;
    constexpr std::uint16_t paramMod = 6;
    constexpr std::uint16_t paramGestureBegin = 7;
    constexpr std::uint16_t paramGestureEnd = 8;
    constexpr std::uint16_t transport = 9;
    constexpr std::uint16_t midi = 10;
    constexpr std::uint16_t midiSysex = 11;
    constexpr std::uint16_t midi2 = 12;
} // namespace EventType

namespace EventFlag
{
    constexpr std::uint32_t isLive = 1u << 0;
    constexpr std::uint32_t dontRecord = 1u << 1;
} // namespace EventFlag

struct EventHeader
{
    std::uint32_t size;     // bytes of the whole event, header included
    std::uint32_t time;     // sample offset in the block
    std::uint16_t spaceId;
    std::uint16_t type;
    std::uint32_t flags;
};

// Note on, off, choke and end. -1 in a field is a wildcard.
struct NoteEvent
{
    EventHeader header;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double velocity;        // 0 to 1
};

// Per-note expression ids.
namespace NoteExpressionId
{
    constexpr std::int32_t volume = 0;      // linear gain, 0 to 4
    constexpr std::int32_t pan = 1;         // 0 left, 0.5 centre, 1 right
    constexpr std::int32_t tuning = 2;      // semitones, -120 to 120
    constexpr std::int32_t vibrato = 3;     // 0 to 1
    constexpr std::int32_t expression = 4;  // 0 to 1
    constexpr std::int32_t brightness = 5;  // 0 to 1
    constexpr std::int32_t pressure = 6;    // 0 to 1
} // namespace NoteExpressionId

// A note's expression; -1 in noteId, portIndex, channel or key is a wildcard.
struct NoteExpressionEvent
{
    EventHeader header;
    std::int32_t expressionId;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double value;
};

struct ParamValueEvent
{
    EventHeader header;
    Id paramId;
    void* cookie;
    std::int32_t noteId;
    std::int16_t portIndex;
    std::int16_t channel;
    std::int16_t key;
    double value;           // plain (not normalised) value
};

struct ParamGestureEvent
{
    EventHeader header;
    Id paramId;
};

namespace TransportFlag
{
    constexpr std::uint32_t hasTempo = 1u << 0;
    constexpr std::uint32_t hasBeatsTimeline = 1u << 1;
    constexpr std::uint32_t hasSecondsTimeline = 1u << 2;
    constexpr std::uint32_t hasTimeSignature = 1u << 3;
    constexpr std::uint32_t isPlaying = 1u << 4;
    constexpr std::uint32_t isRecording = 1u << 5;
    constexpr std::uint32_t isLoopActive = 1u << 6;
    constexpr std::uint32_t isWithinPreRoll = 1u << 7;
} // namespace TransportFlag

// Beat and second positions are fixed point with 31 fractional bits.
constexpr double fixedPointFactor = 2147483648.0;

struct TransportEvent
{
    EventHeader header;
    std::uint32_t flags;
    std::int64_t songPosBeats;
    std::int64_t songPosSeconds;
    double tempo;           // beats per minute
    double tempoIncrement;  // per sample, until the next transport event
    std::int64_t loopStartBeats;
    std::int64_t loopEndBeats;
    std::int64_t loopStartSeconds;
    std::int64_t loopEndSeconds;
    std::int64_t barStart;
    std::int32_t barNumber;
    std::uint16_t timeSigNumerator;
    std::uint16_t timeSigDenominator;
};

struct MidiEvent
{
    EventHeader header;
    std::uint16_t portIndex;
    std::uint8_t data[3];
};

struct InputEvents
{
    void* context;
    std::uint32_t (*size) (const InputEvents*);
    const EventHeader* (*get) (const InputEvents*, std::uint32_t index);
};

struct OutputEvents
{
    void* context;
    bool (*tryPush) (const OutputEvents*, const EventHeader*);  // the host copies the event
};

//==============================================================================
// Processing

struct AudioBuffer
{
    float** data32;
    double** data64;
    std::uint32_t channelCount;
    std::uint32_t latency;
    std::uint64_t constantMask;
};

namespace ProcessStatus
{
    constexpr std::int32_t error = 0;
    constexpr std::int32_t carryOn = 1;
    constexpr std::int32_t carryOnIfNotQuiet = 2;
    constexpr std::int32_t tail = 3;
    constexpr std::int32_t sleep = 4;
} // namespace ProcessStatus

struct Process
{
    std::int64_t steadyTime;
    std::uint32_t framesCount;
    const TransportEvent* transport;   // null for a free-running host
    const AudioBuffer* audioInputs;
    AudioBuffer* audioOutputs;
    std::uint32_t audioInputsCount;
    std::uint32_t audioOutputsCount;
    const InputEvents* inEvents;
    const OutputEvents* outEvents;
};

//==============================================================================
// Plug-in, factory, entry

struct PluginDescriptor
{
    Version version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manualUrl;
    const char* supportUrl;
    const char* versionText;
    const char* description;
    const char* const* features;   // null-terminated
};

struct Plugin
{
    const PluginDescriptor* descriptor;
    void* pluginData;
    bool (*init) (const Plugin*);
    void (*destroy) (const Plugin*);
    bool (*activate) (const Plugin*, double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void (*deactivate) (const Plugin*);
    bool (*startProcessing) (const Plugin*);
    void (*stopProcessing) (const Plugin*);
    void (*reset) (const Plugin*);
    std::int32_t (*process) (const Plugin*, const Process*);
    const void* (*getExtension) (const Plugin*, const char* id);
    void (*onMainThread) (const Plugin*);
};

constexpr const char* pluginFactoryId = "clap.plugin-factory";

struct PluginFactory
{
    std::uint32_t (*getPluginCount) (const PluginFactory*);
    const PluginDescriptor* (*getPluginDescriptor) (const PluginFactory*, std::uint32_t index);
    const Plugin* (*createPlugin) (const PluginFactory*, const Host*, const char* pluginId);
};

struct PluginEntry
{
    Version version;
    bool (*init) (const char* pluginPath);
    void (*deinit)();
    const void* (*getFactory) (const char* factoryId);
};

//==============================================================================
// Extensions

namespace ExtensionId
{
    constexpr const char* audioPorts = "clap.audio-ports";
    constexpr const char* notePorts = "clap.note-ports";
    constexpr const char* params = "clap.params";
    constexpr const char* state = "clap.state";
    constexpr const char* latency = "clap.latency";
    constexpr const char* tail = "clap.tail";   // plug-in and host
    constexpr const char* gui = "clap.gui";
    constexpr const char* timerSupport = "clap.timer-support";
    constexpr const char* posixFdSupport = "clap.posix-fd-support";
    constexpr const char* presetLoad = "clap.preset-load/2";
    constexpr const char* presetLoadCompat = "clap.preset-load.draft/2";   // the same interface
    constexpr const char* render = "clap.render";
} // namespace ExtensionId

// audio ports
constexpr std::uint32_t audioPortIsMain = 1u << 0;
constexpr const char* portTypeStereo = "stereo";

struct AudioPortInfo
{
    Id id;
    char name[nameCapacity];
    std::uint32_t flags;
    std::uint32_t channelCount;
    const char* portType;
    Id inPlacePair;
};

struct PluginAudioPorts
{
    std::uint32_t (*count) (const Plugin*, bool isInput);
    bool (*get) (const Plugin*, std::uint32_t index, bool isInput, AudioPortInfo*);
};

// note ports
namespace NoteDialect
{
    constexpr std::uint32_t clap = 1u << 0;
    constexpr std::uint32_t midi = 1u << 1;
    constexpr std::uint32_t midiMpe = 1u << 2;
    constexpr std::uint32_t midi2 = 1u << 3;
} // namespace NoteDialect

struct NotePortInfo
{
    Id id;
    std::uint32_t supportedDialects;
    std::uint32_t preferredDialect;
    char name[nameCapacity];
};

struct PluginNotePorts
{
    std::uint32_t (*count) (const Plugin*, bool isInput);
    bool (*get) (const Plugin*, std::uint32_t index, bool isInput, NotePortInfo*);
};

// params
namespace ParamFlag
{
    constexpr std::uint32_t isStepped = 1u << 0;
    constexpr std::uint32_t isPeriodic = 1u << 1;
    constexpr std::uint32_t isHidden = 1u << 2;
    constexpr std::uint32_t isReadOnly = 1u << 3;
    constexpr std::uint32_t isBypass = 1u << 4;
    constexpr std::uint32_t isAutomatable = 1u << 5;
    constexpr std::uint32_t requiresProcess = 1u << 15;
    constexpr std::uint32_t isEnum = 1u << 16;
} // namespace ParamFlag

namespace ParamRescan
{
    constexpr std::uint32_t values = 1u << 0;
    constexpr std::uint32_t text = 1u << 1;
    constexpr std::uint32_t info = 1u << 2;
    constexpr std::uint32_t all = 1u << 3;
} // namespace ParamRescan

struct ParamInfo
{
    Id id;
    std::uint32_t flags;
    void* cookie;
    char name[nameCapacity];
    char module[pathCapacity];
    double minValue;
    double maxValue;
    double defaultValue;
};

struct PluginParams
{
    std::uint32_t (*count) (const Plugin*);
    bool (*getInfo) (const Plugin*, std::uint32_t index, ParamInfo*);
    bool (*getValue) (const Plugin*, Id, double* value);
    bool (*valueToText) (const Plugin*, Id, double value, char* text, std::uint32_t capacity);
    bool (*textToValue) (const Plugin*, Id, const char* text, double* value);
    void (*flush) (const Plugin*, const InputEvents*, const OutputEvents*);
};

struct HostParams
{
    void (*rescan) (const Host*, std::uint32_t flags);
    void (*clear) (const Host*, Id, std::uint32_t flags);
    void (*requestFlush) (const Host*);
};

// state
struct InputStream
{
    void* context;
    std::int64_t (*read) (const InputStream*, void* buffer, std::uint64_t size);   // 0 at the end, -1 on error
};

struct OutputStream
{
    void* context;
    std::int64_t (*write) (const OutputStream*, const void* buffer, std::uint64_t size);  // -1 on error
};

struct PluginState
{
    bool (*save) (const Plugin*, const OutputStream*);
    bool (*load) (const Plugin*, const InputStream*);
};

// render: whether the host plays in real time or bounces offline
namespace RenderMode
{
    constexpr std::int32_t realtime = 0;
    constexpr std::int32_t offline = 1;
} // namespace RenderMode

struct PluginRender
{
    bool (*hasHardRealtimeRequirement) (const Plugin*);   // main thread
    bool (*set) (const Plugin*, std::int32_t mode);        // main thread
};

// latency and tail: both in samples
struct PluginLatency
{
    std::uint32_t (*get) (const Plugin*);
};

struct PluginTail
{
    std::uint32_t (*get) (const Plugin*);   // INT32_MAX and above: infinite
};

struct HostTail
{
    void (*changed) (const Host*);   // audio thread
};

// gui
constexpr const char* windowApiX11 = "x11";

struct Window
{
    const char* api;
    union
    {
        void* cocoa;
        void* uikit;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct GuiResizeHints
{
    bool canResizeHorizontally;
    bool canResizeVertically;
    bool preserveAspectRatio;
    std::uint32_t aspectRatioWidth;
    std::uint32_t aspectRatioHeight;
};

struct PluginGui
{
    bool (*isApiSupported) (const Plugin*, const char* api, bool isFloating);
    bool (*getPreferredApi) (const Plugin*, const char** api, bool* isFloating);
    bool (*create) (const Plugin*, const char* api, bool isFloating);
    void (*destroy) (const Plugin*);
    bool (*setScale) (const Plugin*, double scale);
    bool (*getSize) (const Plugin*, std::uint32_t* width, std::uint32_t* height);
    bool (*canResize) (const Plugin*);
    bool (*getResizeHints) (const Plugin*, GuiResizeHints*);
    bool (*adjustSize) (const Plugin*, std::uint32_t* width, std::uint32_t* height);
    bool (*setSize) (const Plugin*, std::uint32_t width, std::uint32_t height);
    bool (*setParent) (const Plugin*, const Window*);
    bool (*setTransient) (const Plugin*, const Window*);
    void (*suggestTitle) (const Plugin*, const char* title);
    bool (*show) (const Plugin*);
    bool (*hide) (const Plugin*);
};

struct HostGui
{
    void (*resizeHintsChanged) (const Host*);
    bool (*requestResize) (const Host*, std::uint32_t width, std::uint32_t height);
    bool (*requestShow) (const Host*);
    bool (*requestHide) (const Host*);
    void (*closed) (const Host*, bool wasDestroyed);
};

// timers and file descriptors in the host's main loop
struct PluginTimerSupport
{
    void (*onTimer) (const Plugin*, Id timerId);
};

struct HostTimerSupport
{
    bool (*registerTimer) (const Host*, std::uint32_t periodMs, Id* timerId);
    bool (*unregisterTimer) (const Host*, Id timerId);
};

namespace FdFlag
{
    constexpr std::uint32_t read = 1u << 0;
    constexpr std::uint32_t write = 1u << 1;
    constexpr std::uint32_t error = 1u << 2;
} // namespace FdFlag

struct PluginPosixFdSupport
{
    void (*onFd) (const Plugin*, int fd, std::uint32_t flags);
};

struct HostPosixFdSupport
{
    bool (*registerFd) (const Host*, int fd, std::uint32_t flags);
    bool (*modifyFd) (const Host*, int fd, std::uint32_t flags);
    bool (*unregisterFd) (const Host*, int fd);
};

// preset load (main thread)
struct PluginPresetLoad
{
    bool (*fromLocation) (const Plugin*, std::uint32_t locationKind, const char* location, const char* loadKey);
};

struct HostPresetLoad
{
    void (*onError) (const Host*, std::uint32_t locationKind, const char* location, const char* loadKey,
                     std::int32_t osError, const char* message);
    void (*loaded) (const Host*, std::uint32_t locationKind, const char* location, const char* loadKey);
};

//==============================================================================
// Preset discovery: a second factory behind the entry, used by a host's
// preset indexer without any plug-in instance.

constexpr const char* presetDiscoveryFactoryId = "clap.preset-discovery-factory/2";
constexpr const char* presetDiscoveryFactoryIdCompat = "clap.preset-discovery-factory/draft-2";

namespace PresetLocation
{
    constexpr std::uint32_t file = 0;     // location: a path on disk
    constexpr std::uint32_t plugin = 1;   // inside the plug-in; location null
} // namespace PresetLocation

namespace PresetFlag
{
    constexpr std::uint32_t isFactoryContent = 1u << 0;
    constexpr std::uint32_t isUserContent = 1u << 1;
    constexpr std::uint32_t isDemoContent = 1u << 2;
    constexpr std::uint32_t isFavorite = 1u << 3;
} // namespace PresetFlag

using Timestamp = std::uint64_t;   // seconds since the epoch; 0 unknown

struct UniversalPluginId
{
    const char* abi;   // "clap"
    const char* id;
};

struct PresetMetadataReceiver
{
    void* receiverData;
    void (*onError) (const PresetMetadataReceiver*, std::int32_t osError, const char* message);
    bool (*beginPreset) (const PresetMetadataReceiver*, const char* name, const char* loadKey);
    void (*addPluginId) (const PresetMetadataReceiver*, const UniversalPluginId*);
    void (*setSoundpackId) (const PresetMetadataReceiver*, const char* soundpackId);
    void (*setFlags) (const PresetMetadataReceiver*, std::uint32_t flags);
    void (*addCreator) (const PresetMetadataReceiver*, const char* creator);
    void (*setDescription) (const PresetMetadataReceiver*, const char* description);
    void (*setTimestamps) (const PresetMetadataReceiver*, Timestamp creation, Timestamp modification);
    void (*addFeature) (const PresetMetadataReceiver*, const char* feature);
    void (*addExtraInfo) (const PresetMetadataReceiver*, const char* key, const char* value);
};

struct PresetFiletype
{
    const char* name;
    const char* description;
    const char* fileExtension;   // without the dot
};

struct PresetLocationInfo
{
    std::uint32_t flags;
    const char* name;
    std::uint32_t kind;
    const char* location;
};

struct PresetSoundpack
{
    std::uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepageUrl;
    const char* vendor;
    const char* imagePath;
    Timestamp releaseTimestamp;
};

struct PresetProviderDescriptor
{
    Version version;
    const char* id;
    const char* name;
    const char* vendor;
};

struct PresetProvider
{
    const PresetProviderDescriptor* descriptor;
    void* providerData;
    bool (*init) (const PresetProvider*);
    void (*destroy) (const PresetProvider*);
    bool (*getMetadata) (const PresetProvider*, std::uint32_t locationKind, const char* location, const PresetMetadataReceiver*);
    const void* (*getExtension) (const PresetProvider*, const char* id);
};

struct PresetIndexer
{
    Version version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* versionText;
    void* indexerData;
    bool (*declareFiletype) (const PresetIndexer*, const PresetFiletype*);
    bool (*declareLocation) (const PresetIndexer*, const PresetLocationInfo*);
    bool (*declareSoundpack) (const PresetIndexer*, const PresetSoundpack*);
    const void* (*getExtension) (const PresetIndexer*, const char* id);
};

struct PresetDiscoveryFactory
{
    std::uint32_t (*count) (const PresetDiscoveryFactory*);
    const PresetProviderDescriptor* (*getDescriptor) (const PresetDiscoveryFactory*, std::uint32_t index);
    const PresetProvider* (*create) (const PresetDiscoveryFactory*, const PresetIndexer*, const char* providerId);
};

//==============================================================================
// Layout checks (LP64).

static_assert (sizeof (Version) == 12);
static_assert (sizeof (Host) == 88 && offsetof (Host, hostData) == 16 && offsetof (Host, getExtension) == 56
               && offsetof (Host, requestCallback) == 80);
static_assert (sizeof (EventHeader) == 16 && offsetof (EventHeader, spaceId) == 8 && offsetof (EventHeader, type) == 10
               && offsetof (EventHeader, flags) == 12);
static_assert (sizeof (NoteEvent) == 40 && offsetof (NoteEvent, noteId) == 16 && offsetof (NoteEvent, portIndex) == 20
               && offsetof (NoteEvent, channel) == 22 && offsetof (NoteEvent, key) == 24 && offsetof (NoteEvent, velocity) == 32);
static_assert (sizeof (NoteExpressionEvent) == 40 && offsetof (NoteExpressionEvent, expressionId) == 16
               && offsetof (NoteExpressionEvent, noteId) == 20 && offsetof (NoteExpressionEvent, portIndex) == 24
               && offsetof (NoteExpressionEvent, channel) == 26 && offsetof (NoteExpressionEvent, key) == 28
               && offsetof (NoteExpressionEvent, value) == 32);
static_assert (sizeof (ParamValueEvent) == 56 && offsetof (ParamValueEvent, cookie) == 24 && offsetof (ParamValueEvent, noteId) == 32
               && offsetof (ParamValueEvent, key) == 40 && offsetof (ParamValueEvent, value) == 48);
static_assert (sizeof (ParamGestureEvent) == 20 && offsetof (ParamGestureEvent, paramId) == 16);
static_assert (sizeof (TransportEvent) == 104 && offsetof (TransportEvent, songPosBeats) == 24 && offsetof (TransportEvent, tempo) == 40
               && offsetof (TransportEvent, barStart) == 88 && offsetof (TransportEvent, barNumber) == 96
               && offsetof (TransportEvent, timeSigNumerator) == 100 && offsetof (TransportEvent, timeSigDenominator) == 102);
static_assert (sizeof (MidiEvent) == 24 && offsetof (MidiEvent, portIndex) == 16 && offsetof (MidiEvent, data) == 18);
static_assert (sizeof (InputEvents) == 24 && sizeof (OutputEvents) == 16);
static_assert (sizeof (AudioBuffer) == 32 && offsetof (AudioBuffer, channelCount) == 16 && offsetof (AudioBuffer, constantMask) == 24);
static_assert (sizeof (Process) == 64 && offsetof (Process, framesCount) == 8 && offsetof (Process, transport) == 16
               && offsetof (Process, audioOutputs) == 32 && offsetof (Process, audioInputsCount) == 40
               && offsetof (Process, audioOutputsCount) == 44 && offsetof (Process, inEvents) == 48 && offsetof (Process, outEvents) == 56);
static_assert (sizeof (PluginDescriptor) == 88 && offsetof (PluginDescriptor, id) == 16 && offsetof (PluginDescriptor, versionText) == 64
               && offsetof (PluginDescriptor, features) == 80);
static_assert (sizeof (Plugin) == 96 && offsetof (Plugin, init) == 16 && offsetof (Plugin, reset) == 64 && offsetof (Plugin, process) == 72
               && offsetof (Plugin, onMainThread) == 88);
static_assert (sizeof (PluginFactory) == 24);
static_assert (sizeof (PluginEntry) == 40 && offsetof (PluginEntry, init) == 16 && offsetof (PluginEntry, getFactory) == 32);
static_assert (sizeof (AudioPortInfo) == 288 && offsetof (AudioPortInfo, flags) == 260 && offsetof (AudioPortInfo, channelCount) == 264
               && offsetof (AudioPortInfo, portType) == 272 && offsetof (AudioPortInfo, inPlacePair) == 280);
static_assert (sizeof (NotePortInfo) == 268 && offsetof (NotePortInfo, name) == 12);
static_assert (sizeof (ParamInfo) == 1320 && offsetof (ParamInfo, cookie) == 8 && offsetof (ParamInfo, name) == 16
               && offsetof (ParamInfo, module) == 272 && offsetof (ParamInfo, minValue) == 1296 && offsetof (ParamInfo, defaultValue) == 1312);
static_assert (sizeof (PluginParams) == 48 && sizeof (HostParams) == 24);
static_assert (sizeof (InputStream) == 16 && sizeof (OutputStream) == 16 && sizeof (PluginState) == 16);
static_assert (sizeof (Window) == 16 && offsetof (Window, x11) == 8);
static_assert (sizeof (GuiResizeHints) == 12 && offsetof (GuiResizeHints, aspectRatioWidth) == 4);
static_assert (sizeof (PluginGui) == 15 * sizeof (void*) && offsetof (PluginGui, setParent) == 80 && offsetof (PluginGui, hide) == 112);
static_assert (sizeof (HostGui) == 40 && sizeof (HostTimerSupport) == 16 && sizeof (HostPosixFdSupport) == 24);
static_assert (sizeof (HostTail) == 8 && sizeof (PluginPresetLoad) == 8 && sizeof (HostPresetLoad) == 16);
static_assert (sizeof (UniversalPluginId) == 16 && sizeof (PresetFiletype) == 24);
static_assert (sizeof (PresetMetadataReceiver) == 88 && offsetof (PresetMetadataReceiver, beginPreset) == 16
               && offsetof (PresetMetadataReceiver, setTimestamps) == 64 && offsetof (PresetMetadataReceiver, addExtraInfo) == 80);
static_assert (sizeof (PresetLocationInfo) == 32 && offsetof (PresetLocationInfo, name) == 8 && offsetof (PresetLocationInfo, kind) == 16
               && offsetof (PresetLocationInfo, location) == 24);
static_assert (sizeof (PresetSoundpack) == 64 && offsetof (PresetSoundpack, id) == 8 && offsetof (PresetSoundpack, releaseTimestamp) == 56);
static_assert (sizeof (PresetProviderDescriptor) == 40 && offsetof (PresetProviderDescriptor, id) == 16
               && offsetof (PresetProviderDescriptor, vendor) == 32);
static_assert (sizeof (PresetProvider) == 48 && offsetof (PresetProvider, getMetadata) == 32);
static_assert (sizeof (PresetIndexer) == 88 && offsetof (PresetIndexer, name) == 16 && offsetof (PresetIndexer, indexerData) == 48
               && offsetof (PresetIndexer, declareFiletype) == 56 && offsetof (PresetIndexer, getExtension) == 80);
static_assert (sizeof (PresetDiscoveryFactory) == 24);
} // namespace clapabi
