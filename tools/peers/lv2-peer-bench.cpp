// Offline LV2 host that plays one held chord through several instruments and
// reports the thread CPU time their run() took, pass by pass, the
// instruments taken in turns within each pass so that a busy machine slows
// them alike. Built and run by tools/peer-ratio.sh.
//
//   lv2-peer-bench PASSES SECONDS NAME=URI[,symbol=value...] ...
//
// Every instrument gets the same phrase: 24 note-ons (36, 38, ... 82) at
// velocity 100 on the first frame, held for SECONDS, then released and
// silenced (not measured). A symbol names a control port or, failing that,
// a property URI:symbol of the plug-in, sent as patch:Set before the notes. 48 kHz, 256-frame
// blocks. Output: one line per pass and instrument, "pass name ns frames
// rms": the CPU time of all run() calls of that pass, the frames played and
// the output's RMS level (a silent instrument would measure nothing).

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int32_t blockSize = 256;
constexpr int notes = 24;
constexpr uint32_t atomCapacity = 65536;

// URIs to numbers, for the plug-ins and for ourselves.
struct UridMap
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> names { "" };

    LV2_URID map (const char* uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;
        names.emplace_back (uri);
        return ids[uri] = (LV2_URID) (names.size() - 1);
    }

    static LV2_URID mapFn (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); }
    static const char* unmapFn (LV2_URID_Unmap_Handle h, LV2_URID id)
    {
        auto* self = static_cast<UridMap*> (h);
        return id < self->names.size() ? self->names[id].c_str() : nullptr;
    }
};

int logPrintf (LV2_Log_Handle, LV2_URID, const char* fmt, ...)
{
    va_list args;
    va_start (args, fmt);
    const int n = std::vfprintf (stderr, fmt, args);
    va_end (args);
    return n;
}

int logVPrintf (LV2_Log_Handle, LV2_URID, const char* fmt, va_list args) { return std::vfprintf (stderr, fmt, args); }

// Work runs at once on the calling thread; replies wait for the end of run().
struct Worker
{
    const LV2_Worker_Interface* iface = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<char>> replies;

    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        auto* self = static_cast<Worker*> (h);
        self->replies.emplace_back (static_cast<const char*> (data), static_cast<const char*> (data) + size);
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status schedule (LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
    {
        auto* self = static_cast<Worker*> (h);
        if (self->iface == nullptr || self->iface->work == nullptr)
            return LV2_WORKER_ERR_UNKNOWN;
        return self->iface->work (self->handle, respond, self, size, data);
    }

    void afterRun()
    {
        if (iface == nullptr)
            return;
        for (auto& r : replies)
            if (iface->work_response != nullptr)
                iface->work_response (handle, (uint32_t) r.size(), r.data());
        replies.clear();
        if (iface->end_run != nullptr)
            iface->end_run (handle);
    }
};

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct Instrument
{
    std::string name, uri;
    std::map<std::string, float> controls; // port symbol -> value
};

Instrument parseInstrument (const std::string& arg)
{
    std::vector<std::string> items;
    for (size_t start = 0;;)
    {
        const auto comma = arg.find (',', start);
        items.push_back (arg.substr (start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    Instrument s;
    const auto eq = items[0].find ('=');
    s.name = items[0].substr (0, eq);
    s.uri = items[0].substr (eq + 1);
    for (size_t k = 1; k < items.size(); ++k)
        if (const auto e = items[k].find ('='); e != std::string::npos)
            s.controls[items[k].substr (0, e)] = std::strtof (items[k].c_str() + e + 1, nullptr);
    return s;
}

struct Host
{
    LilvWorld* world = lilv_world_new();
    UridMap urids;
    LV2_URID_Map map { &urids, UridMap::mapFn };
    LV2_URID_Unmap unmap { &urids, UridMap::unmapFn };
    LV2_Log_Log log { nullptr, logPrintf, logVPrintf };

    Host() { lilv_world_load_all (world); }
};

// One instrument, instantiated once for all passes: some build their tables
// on threads of their own after instantiation and must not be torn down
// while those run.
struct Player
{
    Instrument instrument;
    Host& host;
    LilvInstance* instance = nullptr;
    Worker worker;
    LV2_Worker_Schedule schedule { &worker, Worker::schedule };
    int32_t minBlock = 1, maxBlock = blockSize, nominal = blockSize, sequenceSize = (int32_t) atomCapacity;
    float rateF = (float) sampleRate;
    std::vector<LV2_Options_Option> options;
    std::vector<std::vector<float>> audio;
    std::vector<const float*> outputs;
    std::vector<float> controls;
    std::vector<std::unique_ptr<uint64_t[]>> atoms;
    std::vector<LV2_Atom_Sequence*> midiInputs, atomOutputs, otherInputs;
    LV2_URID sequenceType = 0, chunkType = 0, midiType = 0;
    std::vector<std::pair<std::string, float>> patchSettings;

    Player (const Instrument& s, Host& h) : instrument (s), host (h)
    {
        LilvWorld* world = host.world;
        auto& urids = host.urids;
        LilvNode* uri = lilv_new_uri (world, instrument.uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        if (plugin == nullptr)
            fail ("no such plug-in installed");

        const LV2_URID intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof minBlock, intType, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock, intType, &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof nominal, intType, &nominal },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof sequenceSize, intType, &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof rateF, floatType, &rateF },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };

        static const LV2_Feature bounded { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        static const LV2_Feature fixedLength { LV2_BUF_SIZE__fixedBlockLength, nullptr };
        static const LV2_Feature powerOf2 { LV2_BUF_SIZE__powerOf2BlockLength, nullptr };
        const LV2_Feature mapFeature { LV2_URID__map, &host.map }, unmapFeature { LV2_URID__unmap, &host.unmap };
        const LV2_Feature logFeature { LV2_LOG__log, &host.log }, optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature workerFeature { LV2_WORKER__schedule, &schedule };
        const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &logFeature, &optionsFeature, &workerFeature,
                                          &bounded, &fixedLength, &powerOf2, nullptr };

        instance = lilv_plugin_instantiate (plugin, sampleRate, features);
        if (instance == nullptr)
            fail ("could not instantiate");
        worker.handle = lilv_instance_get_handle (instance);
        worker.iface = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));

        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* cvClass = lilv_new_uri (world, LV2_CORE__CVPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* midiEvent = lilv_new_uri (world, LV2_MIDI__MidiEvent);

        const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> mins (numPorts), maxs (numPorts), defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defaults.data());
        controls.assign (numPorts, 0.0f);
        audio.reserve (numPorts);
        sequenceType = urids.map (LV2_ATOM__Sequence);
        chunkType = urids.map (LV2_ATOM__Chunk);
        midiType = urids.map (LV2_MIDI__MidiEvent);
        std::set<std::string> matchedSymbols;
        for (uint32_t p = 0; p < numPorts; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            if (lilv_port_is_a (plugin, port, audioClass) || lilv_port_is_a (plugin, port, cvClass))
            {
                audio.emplace_back ((size_t) blockSize, 0.0f);
                lilv_instance_connect_port (instance, p, audio.back().data());
                if (! input)
                    outputs.push_back (audio.back().data());
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                const char* symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
                controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
                if (const auto found = instrument.controls.find (symbol); input && found != instrument.controls.end())
                {
                    controls[p] = found->second;
                    matchedSymbols.insert (symbol);
                }
                lilv_instance_connect_port (instance, p, &controls[p]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                atoms.emplace_back (new uint64_t[atomCapacity / 8]());
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atoms.back().get());
                lilv_instance_connect_port (instance, p, seq);
                if (input && lilv_port_supports_event (plugin, port, midiEvent))
                    midiInputs.push_back (seq);
                else if (input)
                    otherInputs.push_back (seq);
                else
                    atomOutputs.push_back (seq);
            }
            else
                lilv_instance_connect_port (instance, p, nullptr);
        }
        for (auto* n : { audioClass, controlClass, cvClass, atomClass, inputClass, midiEvent })
            lilv_node_free (n);
        // The rest go as patch:Set messages with the chord.
        for (const auto& [symbol, value] : instrument.controls)
            if (! matchedSymbols.count (symbol))
                patchSettings.emplace_back (symbol, value);
        if (midiInputs.empty())
            fail ("no MIDI input");
    }

    [[noreturn]] void fail (const char* why) const
    {
        std::fprintf (stderr, "%s (%s): %s\n", instrument.name.c_str(), instrument.uri.c_str(), why);
        std::exit (2);
    }

    using Atom = std::vector<uint64_t>; // one whole atom, header first, 8-byte aligned

    Atom midiAtom (uint8_t status, uint8_t data1, uint8_t data2) const
    {
        Atom a (2, 0);
        auto* atom = reinterpret_cast<LV2_Atom*> (a.data());
        *atom = { 3, midiType };
        auto* bytes = reinterpret_cast<uint8_t*> (atom + 1);
        bytes[0] = status, bytes[1] = data1, bytes[2] = data2;
        return a;
    }

    // patch:Set of the plug-in's property URI:symbol to a float, as hosts
    // send parameters that have no control port.
    Atom patchSet (const std::string& symbol, float value) const
    {
        Atom a (16, 0);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &host.map);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (a.data()), a.size() * 8);
        LV2_Atom_Forge_Frame frame;
        auto& urids = host.urids;
        lv2_atom_forge_object (&forge, &frame, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map ((instrument.uri + ":" + symbol).c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &frame);
        return a;
    }

    // One block, the atoms at frame 0. CPU seconds of run().
    double block (const std::vector<Atom>& events)
    {
        for (auto* seq : midiInputs)
        {
            seq->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
            seq->body = { 0, 0 };
            for (const auto& a : events)
            {
                const auto* atom = reinterpret_cast<const LV2_Atom*> (a.data());
                auto* e = lv2_atom_sequence_end (&seq->body, seq->atom.size);
                e->time.frames = 0;
                std::memcpy (&e->body, atom, sizeof (LV2_Atom) + atom->size);
                seq->atom.size += (uint32_t) lv2_atom_pad_size ((uint32_t) sizeof (LV2_Atom_Event) + atom->size);
            }
        }
        for (auto* seq : otherInputs)
        {
            seq->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
            seq->body = { 0, 0 };
        }
        for (auto* seq : atomOutputs)
            seq->atom = { atomCapacity - (uint32_t) sizeof (LV2_Atom), chunkType };
        const double start = threadSeconds();
        lilv_instance_run (instance, (uint32_t) blockSize);
        const double seconds = threadSeconds() - start;
        worker.afterRun();
        return seconds;
    }

    // The chord held for `blocks` blocks, measured; then released and
    // silenced, unmeasured, so that the next pass starts from rest.
    double pass (int blocks, double& rms)
    {
        std::vector<Atom> on, off;
        for (const auto& [symbol, value] : patchSettings)
            on.push_back (patchSet (symbol, value));
        for (int n = 0; n < notes; ++n)
        {
            on.push_back (midiAtom (0x90, (uint8_t) (36 + 2 * n), 100));
            off.push_back (midiAtom (0x80, (uint8_t) (36 + 2 * n), 0));
        }
        off.push_back (midiAtom (0xB0, 120, 0)); // all sound off
        off.push_back (midiAtom (0xB0, 123, 0)); // all notes off

        double seconds = 0.0, energy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            seconds += block (b == 0 ? on : std::vector<Atom> {});
            for (const float* out : outputs)
                for (int i = 0; i < blockSize; ++i)
                    energy += (double) out[i] * out[i];
        }
        rms = std::sqrt (energy / ((double) blocks * blockSize * (double) std::max<size_t> (outputs.size(), 1)));
        for (int b = 0; b < (int) (3.0 * sampleRate / blockSize); ++b)
            block (b == 0 ? off : std::vector<Atom> {});
        return seconds;
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s PASSES SECONDS NAME=URI[,symbol=value...] ...\n", argv[0]);
        return 1;
    }
    const int passes = std::atoi (argv[1]);
    const int blocks = (int) (std::atof (argv[2]) * sampleRate / blockSize);

    Host host;
    std::vector<std::unique_ptr<Player>> players;
    for (int a = 3; a < argc; ++a)
        players.push_back (std::make_unique<Player> (parseInstrument (argv[a]), host));
    for (auto& p : players)
        lilv_instance_activate (p->instance);
    // Tables some instruments build on their own threads are ready by now.
    const timespec settle { 2, 0 };
    nanosleep (&settle, nullptr);

    // Pass 0 warms caches and whatever an instrument builds on first use;
    // it is not reported.
    for (int pass = 0; pass <= passes; ++pass)
        for (auto& p : players)
        {
            double rms = 0.0;
            const double seconds = p->pass (blocks, rms);
            if (pass == 0)
                continue;
            std::printf ("%d %s %.0f %d %.3g\n", pass, p->instrument.name.c_str(), seconds * 1.0e9, blocks * blockSize, rms);
            std::fflush (stdout);
        }
    // No teardown: some instruments' own threads outlive a freed instance.
    std::fflush (nullptr);
    std::_Exit (0);
}
