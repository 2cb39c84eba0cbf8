#pragma once

// A small CLAP host for tests: loads a plug-in library with dlopen, offers a
// configurable set of host extensions and builds event lists. It uses only
// our own ABI declarations, never the plug-in's code.

#include "clap/ClapAbi.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace claptest
{
using namespace clapabi;

// dlopen + clap_entry init; deinit and dlclose on destruction, as scanners do.
class ClapLibrary
{
public:
    explicit ClapLibrary (const std::string& path)
    {
        keepTlsLibraryLoaded();
        handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            error = dlerror();
            return;
        }
        entry = static_cast<const PluginEntry*> (dlsym (handle, "clap_entry"));
        if (entry == nullptr || ! entry->init (path.c_str()))
        {
            error = "no clap_entry, or its init failed";
            entry = nullptr;
            return;
        }
        factory = static_cast<const PluginFactory*> (entry->getFactory (pluginFactoryId));
    }

    ~ClapLibrary()
    {
        if (entry != nullptr)
            entry->deinit();
        if (handle != nullptr)
            dlclose (handle);
    }

    // The TLS library that libcurl pulls in with the plug-in keeps global
    // state (certificate and PKCS#11 module lists) until the process ends.
    // Unloaded with the plug-in, that state is unreachable and LeakSanitizer
    // reports it as the plug-in's leak. Hosts that speak TLS themselves keep
    // the library loaded; this host does the same, so that a leak report
    // names only the plug-in's own memory.
    static void keepTlsLibraryLoaded()
    {
        static void* const tls = dlopen ("libgnutls.so.30", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
        (void) tls;
    }

    ClapLibrary (const ClapLibrary&) = delete;
    ClapLibrary& operator= (const ClapLibrary&) = delete;

    void* handle = nullptr;
    const PluginEntry* entry = nullptr;
    const PluginFactory* factory = nullptr;
    std::string error;
};

// Host side of the extensions a real host offers. With `offerExtensions`
// false it answers null to every query, like a plug-in scanner.
struct TestHost
{
    explicit TestHost (bool offer) : offerExtensions (offer)
    {
        host.version = declaredVersion;
        host.hostData = this;
        host.name = "Vorlin test host";
        host.vendor = "Halvoric Audio";
        host.url = "";
        host.versionText = "1.0";
        host.getExtension = [] (const Host* h, const char* id) -> const void* { return self (h).extension (id); };
        host.requestRestart = [] (const Host*) {};
        host.requestProcess = [] (const Host* h) { ++self (h).processRequests; };
        host.requestCallback = [] (const Host* h) { ++self (h).callbackRequests; };

        params.rescan = [] (const Host* h, std::uint32_t flags) { self (h).rescans.push_back (flags); };
        params.clear = [] (const Host*, Id, std::uint32_t) {};
        params.requestFlush = [] (const Host* h) { ++self (h).flushRequests; };

        timerSupport.registerTimer = [] (const Host* h, std::uint32_t, Id* id)
        {
            auto& t = self (h);
            *id = t.nextTimerId++;   // ids from 0, as real hosts hand them out
            t.timers.push_back (*id);
            return true;
        };
        timerSupport.unregisterTimer = [] (const Host* h, Id id)
        {
            auto& list = self (h).timers;
            for (auto it = list.begin(); it != list.end(); ++it)
                if (*it == id)
                {
                    list.erase (it);
                    return true;
                }
            return false;
        };

        fds.registerFd = [] (const Host* h, int fd, std::uint32_t) { self (h).fdList.push_back (fd); return true; };
        fds.modifyFd = [] (const Host*, int, std::uint32_t) { return true; };
        fds.unregisterFd = [] (const Host* h, int fd)
        {
            auto& list = self (h).fdList;
            for (auto it = list.begin(); it != list.end(); ++it)
                if (*it == fd)
                {
                    list.erase (it);
                    return true;
                }
            return false;
        };

        tail.changed = [] (const Host* h) { ++self (h).tailChanges; };

        presetLoad.onError = [] (const Host* h, std::uint32_t kind, const char* location, const char* key, std::int32_t, const char* message)
        {
            self (h).presetErrors.push_back (describe (kind, location, key) + ": " + (message != nullptr ? message : ""));
        };
        presetLoad.loaded = [] (const Host* h, std::uint32_t kind, const char* location, const char* key)
        { self (h).presetsLoaded.push_back (describe (kind, location, key)); };

        gui.resizeHintsChanged = [] (const Host*) {};
        gui.requestResize = [] (const Host*, std::uint32_t, std::uint32_t) { return true; };
        gui.requestShow = [] (const Host*) { return false; };
        gui.requestHide = [] (const Host*) { return false; };
        gui.closed = [] (const Host*, bool) {};
    }

    static TestHost& self (const Host* h) { return *static_cast<TestHost*> (h->hostData); }

    static std::string describe (std::uint32_t kind, const char* location, const char* key)
    {
        return std::to_string (kind) + "|" + (location != nullptr ? location : "(null)") + "|" + (key != nullptr ? key : "(null)");
    }

    const void* extension (const char* id) const
    {
        if (! offerExtensions || id == nullptr)
            return nullptr;
        const std::string name (id);
        if (name == ExtensionId::params) return &params;
        if (name == ExtensionId::timerSupport) return offerTimers ? &timerSupport : nullptr;
        if (name == ExtensionId::posixFdSupport) return offerFds ? &fds : nullptr;
        if (name == ExtensionId::gui) return &gui;
        if (name == ExtensionId::tail) return &tail;
        if (name == ExtensionId::presetLoad) return &presetLoad;
        return nullptr;
    }

    bool offerExtensions;
    // Hosts may offer either of the main-loop extensions alone.
    bool offerTimers = true, offerFds = true;
    Host host {};
    HostParams params {};
    HostTimerSupport timerSupport {};
    HostPosixFdSupport fds {};
    HostGui gui {};
    HostTail tail {};
    HostPresetLoad presetLoad {};

    int callbackRequests = 0;
    int processRequests = 0;
    int tailChanges = 0;
    std::vector<std::string> presetsLoaded, presetErrors;
    int flushRequests = 0;
    std::vector<std::uint32_t> rescans;
    Id nextTimerId = 0;
    std::vector<Id> timers;
    std::vector<int> fdList;
};

// Input events, built before the block and read by the plug-in.
class EventList
{
public:
    EventList()
    {
        list.context = this;
        list.size = [] (const InputEvents* l) { return (std::uint32_t) static_cast<const EventList*> (l->context)->offsets.size(); };
        list.get = [] (const InputEvents* l, std::uint32_t i) -> const EventHeader*
        {
            const auto& self = *static_cast<const EventList*> (l->context);
            return i < self.offsets.size() ? reinterpret_cast<const EventHeader*> (self.storage.data() + self.offsets[i]) : nullptr;
        };
    }

    template <typename Event>
    void add (const Event& e)
    {
        // Events are 8-byte aligned in the storage.
        const auto offset = storage.size();
        storage.resize (offset + ((sizeof (Event) + 7) / 8) * 8);
        std::memcpy (storage.data() + offset, &e, sizeof (Event));
        offsets.push_back (offset);
        // The storage may have moved; nothing holds pointers into it yet.
    }

    void note (std::uint16_t type, std::uint32_t time, int key, double velocity, int channel = 0, int noteId = -1, int port = 0)
    {
        add (NoteEvent { { sizeof (NoteEvent), time, coreEventSpace, type, 0 }, noteId, (std::int16_t) port,
                         (std::int16_t) channel, (std::int16_t) key, velocity });
    }

    void midi (std::uint32_t time, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int port = 0)
    {
        MidiEvent e { { sizeof (MidiEvent), time, coreEventSpace, EventType::midi, 0 }, (std::uint16_t) port, { status, data1, data2 } };
        add (e);
    }

    void expression (std::uint32_t time, std::int32_t expressionId, double value, int noteId, int port, int channel, int key)
    {
        add (NoteExpressionEvent { { sizeof (NoteExpressionEvent), time, coreEventSpace, EventType::noteExpression, 0 }, expressionId,
                                   noteId, (std::int16_t) port, (std::int16_t) channel, (std::int16_t) key, value });
    }

    void param (std::uint32_t time, Id id, double value)
    {
        add (ParamValueEvent { { sizeof (ParamValueEvent), time, coreEventSpace, EventType::paramValue, 0 }, id, nullptr, -1, -1, -1, -1, value });
    }

    void clear()
    {
        storage.clear();
        offsets.clear();
    }

    bool empty() const { return offsets.empty(); }

    const InputEvents* get() const { return &list; }

private:
    std::vector<std::uint8_t> storage;
    std::vector<std::size_t> offsets;
    InputEvents list {};
};

// Output events, copied into preallocated slots so that the host side of
// try_push allocates nothing while the plug-in processes.
class OutputCollector
{
public:
    static constexpr std::size_t slotBytes = 64;
    static constexpr std::size_t capacity = 4096;

    OutputCollector()
    {
        storage.resize (slotBytes * capacity);
        list.context = this;
        list.tryPush = [] (const OutputEvents* l, const EventHeader* e)
        {
            auto& self = *static_cast<OutputCollector*> (l->context);
            if (e == nullptr || e->size > slotBytes || self.count >= capacity)
                return false;
            std::memcpy (self.storage.data() + self.count * slotBytes, e, e->size);
            ++self.count;
            return true;
        };
    }

    void clear() { count = 0; }
    std::size_t size() const { return count; }
    const EventHeader& operator[] (std::size_t i) const { return *reinterpret_cast<const EventHeader*> (storage.data() + i * slotBytes); }

    template <typename Event>
    const Event& as (std::size_t i) const { return reinterpret_cast<const Event&> (operator[] (i)); }

    const OutputEvents* get() const { return &list; }

private:
    std::vector<std::uint8_t> storage;
    std::size_t count = 0;
    OutputEvents list {};
};

// A host's preset indexer: records what a provider declares and the presets
// it describes.
struct TestIndexer
{
    struct Preset
    {
        std::string name, loadKey;
        std::vector<std::string> pluginIds, features, creators;
        std::uint32_t flags = 0;
    };

    TestIndexer()
    {
        indexer.version = declaredVersion;
        indexer.name = "Vorlin test indexer";
        indexer.vendor = "Halvoric Audio";
        indexer.url = "";
        indexer.versionText = "1.0";
        indexer.indexerData = this;
        indexer.declareFiletype = [] (const PresetIndexer* i, const PresetFiletype* type)
        {
            self (i).filetypes.push_back (type->fileExtension != nullptr ? type->fileExtension : "");
            return true;
        };
        indexer.declareLocation = [] (const PresetIndexer* i, const PresetLocationInfo* location)
        {
            self (i).locations.push_back (*location);
            self (i).locationPaths.push_back (location->location != nullptr ? location->location : "");
            return true;
        };
        indexer.declareSoundpack = [] (const PresetIndexer*, const PresetSoundpack*) { return true; };
        indexer.getExtension = [] (const PresetIndexer*, const char*) -> const void* { return nullptr; };

        receiver.receiverData = this;
        receiver.onError = [] (const PresetMetadataReceiver* r, std::int32_t, const char* message)
        { me (r).errors.push_back (message != nullptr ? message : ""); };
        receiver.beginPreset = [] (const PresetMetadataReceiver* r, const char* name, const char* key)
        {
            auto& m = me (r);
            m.presets.push_back ({ name != nullptr ? name : "", key != nullptr ? key : "" });
            return m.presets.size() < m.stopAfter;
        };
        receiver.addPluginId = [] (const PresetMetadataReceiver* r, const UniversalPluginId* id)
        { me (r).presets.back().pluginIds.push_back (std::string (id->abi) + ":" + id->id); };
        receiver.setSoundpackId = [] (const PresetMetadataReceiver*, const char*) {};
        receiver.setFlags = [] (const PresetMetadataReceiver* r, std::uint32_t flags) { me (r).presets.back().flags = flags; };
        receiver.addCreator = [] (const PresetMetadataReceiver* r, const char* c) { me (r).presets.back().creators.push_back (c); };
        receiver.setDescription = [] (const PresetMetadataReceiver*, const char*) {};
        receiver.setTimestamps = [] (const PresetMetadataReceiver*, Timestamp, Timestamp) {};
        receiver.addFeature = [] (const PresetMetadataReceiver* r, const char* f) { me (r).presets.back().features.push_back (f); };
        receiver.addExtraInfo = [] (const PresetMetadataReceiver*, const char*, const char*) {};
    }

    static TestIndexer& self (const PresetIndexer* i) { return *static_cast<TestIndexer*> (i->indexerData); }
    static TestIndexer& me (const PresetMetadataReceiver* r) { return *static_cast<TestIndexer*> (r->receiverData); }

    PresetIndexer indexer {};
    PresetMetadataReceiver receiver {};
    std::vector<std::string> filetypes;
    std::vector<PresetLocationInfo> locations;   // location strings only valid during the call
    std::vector<std::string> locationPaths;
    std::vector<Preset> presets;
    std::vector<std::string> errors;
    std::size_t stopAfter = SIZE_MAX;   // begin_preset answers false from this many on
};

// Streams that move at most a few bytes per call, as some hosts' do.
struct TrickleOutput
{
    TrickleOutput()
    {
        stream.context = this;
        stream.write = [] (const OutputStream* s, const void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<TrickleOutput*> (s->context);
            if (self.failAfter >= 0 && (std::int64_t) self.bytes.size() >= self.failAfter)
                return -1;
            const auto n = std::min<std::uint64_t> (size, 1 + (self.calls++ % 3));
            const auto* p = static_cast<const std::uint8_t*> (buffer);
            self.bytes.insert (self.bytes.end(), p, p + n);
            return (std::int64_t) n;
        };
    }

    OutputStream stream {};
    std::vector<std::uint8_t> bytes;
    std::uint64_t calls = 0;
    std::int64_t failAfter = -1;
};

struct TrickleInput
{
    explicit TrickleInput (std::vector<std::uint8_t> data) : bytes (std::move (data))
    {
        stream.context = this;
        stream.read = [] (const InputStream* s, void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<TrickleInput*> (s->context);
            const auto left = self.bytes.size() - self.position;
            const auto n = std::min<std::uint64_t> ({ size, (std::uint64_t) left, 1 + (self.calls++ % 3) });
            if (n > 0) // an empty vector's data() may be null, which memcpy must not get
                std::memcpy (buffer, self.bytes.data() + self.position, n);
            self.position += n;
            return (std::int64_t) n;
        };
    }

    InputStream stream {};
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::uint64_t calls = 0;
};
} // namespace claptest
