#pragma once

// What each fuzz target does with one input. The libFuzzer programs
// (tests/fuzz/fuzz_*.cpp) and the replay of the kept inputs in the unit tests
// (tests/FuzzRegressionTest.cpp) call the same functions. Each returns an
// empty string when the instrument behaved, or what went wrong.
//
// Needs on the include path: source/, hosting/ and tests/plugins/; and the
// CLAP plug-in code (hosting/clap) linked in for clap_entry.

#include "ClapTestHost.h"
#include "ScratchHome.h"
#include "clap/ClapAbi.h"
#include "engine/PluginProcessor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" const clapabi::PluginEntry clap_entry;

namespace vorlinfuzz
{
// One input in; empty when the instrument behaved, else what went wrong.
using Target = std::string (*) (const std::uint8_t*, std::size_t);

// The input, read front to back; reading past its end gives zeros.
class ByteReader
{
public:
    ByteReader (const std::uint8_t* d, std::size_t n) : data (d), size (n) {}

    bool empty() const noexcept { return pos >= size; }
    std::uint8_t byte() noexcept { return pos < size ? data[pos++] : 0; }
    std::uint16_t u16() noexcept { return (std::uint16_t) (byte() | (byte() << 8)); }
    std::uint32_t u32() noexcept { return (std::uint32_t) u16() | ((std::uint32_t) u16() << 16); }

private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
};

// Small deterministic generator for stream chunking.
struct XorShift
{
    std::uint32_t s;
    explicit XorShift (std::uint32_t seed) : s (seed != 0 ? seed : 0x9e3779b9u) {}
    std::uint32_t next() noexcept
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
};

inline float paramValue (VorlinV2AudioProcessor& p, int index)
{
    auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
    return param != nullptr ? param->convertFrom0to1 (param->getValue()) : 0.0f;
}

inline bool limiterOn (VorlinV2AudioProcessor& p) { return paramValue (p, Params::Index::limiterEnabled) >= 0.5f; }

// Every sample finite, and below full scale while the limiter is on.
inline std::string checkBlock (const juce::AudioBuffer<float>& buffer, int numSamples, bool limited, const std::string& where)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const float s = buffer.getSample (ch, i);
            if (! std::isfinite (s))
                return "non-finite output " + where + ", sample " + std::to_string (i);
            if (limited && std::fabs (s) >= 1.0f)
                return "output " + std::to_string (s) + " at or above full scale with the limiter on " + where;
        }
    return {};
}

// A note and a few blocks: the instrument still plays, finitely.
inline std::string playBriefly (VorlinV2AudioProcessor& p, int blockSize = 256, int blocks = 4)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        if (b == 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80), 0);
        }
        if (b == blocks - 1)
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        const bool limited = limiterOn (p);
        p.processBlock (buffer, midi);
        auto error = checkBlock (buffer, blockSize, limited, "while playing, block " + std::to_string (b));
        if (! error.empty())
            return error;
    }
    return {};
}

// A state blob whose XML reads. (JUCE's own reader is not safe on text that
// is not UTF-8, hence the check first.)
inline bool readsAsState (const void* data, std::size_t size)
{
    return size > 8 && size <= (std::size_t) INT_MAX
        && juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8, (int) size - 8)
        && juce::AudioProcessor::getXmlFromBinary (data, (int) size) != nullptr;
}

// Every parameter's normalised value, in index order.
inline std::vector<float> parameterValues (VorlinV2AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

// A restored sound must be a sound: every value a number, and what a save
// wrote must bring back the same values.
inline std::string compareParameters (VorlinV2AudioProcessor& p, const std::vector<float>& before, const std::vector<float>& after)
{
    auto name = [&p] (size_t i) { return dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[(int) i])->paramID.toStdString(); };
    for (size_t i = 0; i < before.size(); ++i)
    {
        if (! std::isfinite (before[i]) || ! std::isfinite (after[i]))
            return "parameter " + name (i) + " is not a number";
        if (before[i] != after[i])
            return "parameter " + name (i) + " changes from " + std::to_string (before[i]) + " to " + std::to_string (after[i]);
    }
    return {};
}

// Where two state trees first differ, for the failure message.
inline std::string firstDifference (const juce::ValueTree& a, const juce::ValueTree& b, const std::string& path = "")
{
    const auto here = path + "/" + a.getType().toString().toStdString();
    if (a.getType() != b.getType())
        return here + ": type " + b.getType().toString().toStdString();
    for (int i = 0; i < std::max (a.getNumProperties(), b.getNumProperties()); ++i)
    {
        const auto name = i < a.getNumProperties() ? a.getPropertyName (i) : b.getPropertyName (i);
        if (a[name].toString() != b[name].toString() || a.hasProperty (name) != b.hasProperty (name))
            return here + " @" + name.toString().toStdString() + ": \"" + a[name].toString().toStdString() + "\" vs \""
                   + b[name].toString().toStdString() + "\"";
    }
    if (a.getNumProperties() != b.getNumProperties())
        return here + ": " + std::to_string (a.getNumProperties()) + " vs " + std::to_string (b.getNumProperties()) + " properties";
    if (a.getNumChildren() != b.getNumChildren())
        return here + ": " + std::to_string (a.getNumChildren()) + " vs " + std::to_string (b.getNumChildren()) + " children";
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (auto d = firstDifference (a.getChild (i), b.getChild (i), here + "[" + std::to_string (i) + "]"); ! d.empty())
            return d;
    return {};
}

//==============================================================================
// fuzz-state: the host's state blob through setStateInformation.
inline std::string fuzzState (const std::uint8_t* data, std::size_t size)
{
    auto p = std::make_unique<VorlinV2AudioProcessor>();
    p->prepareToPlay (48000.0, 256);
    p->setStateInformation (data, (int) std::min<std::size_t> (size, INT_MAX));

    const auto restored = parameterValues (*p);

    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    if (! readsAsState (saved.getData(), saved.getSize()))
        return "the saved state does not read back";

    // What was saved brings back the same sound, and saving again changes
    // nothing.
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    if (auto error = compareParameters (*p, restored, parameterValues (*p)); ! error.empty())
        return "through a save and restore: " + error;
    juce::MemoryBlock again;
    p->getStateInformation (again);
    if (again != saved)
        return "the state changes through a second save and restore";

    return playBriefly (*p);
}

//==============================================================================
// fuzz-preset: the input as a user preset file, loaded by name through the
// preset library (with the filter-route migration). HOME must point at a
// scratch folder.
inline const char* const presetInputName = "Fuzz/input";
inline const char* const presetSavedName = "Fuzz/saved";

inline std::string fuzzPreset (const std::uint8_t* data, std::size_t size)
{
    const auto file = PresetManager::getPresetDirectory().getChildFile (juce::String (presetInputName) + ".xml");
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data, size))
        return "cannot write the preset file " + file.getFullPathName().toStdString();

    auto p = std::make_unique<VorlinV2AudioProcessor>();
    p->prepareToPlay (48000.0, 256);
    auto& presets = p->getPresetManager();
    presets.loadPreset (presetInputName);

    if (presets.getCurrentPresetName() == presetInputName)
    {
        if (p->apvts.state.getType() != juce::Identifier ("PARAMETERS"))
            return "the loaded state is no longer of type PARAMETERS";

        // What was loaded survives a save and a load of the saved file.
        const auto loadedValues = parameterValues (*p);
        presets.savePreset (presetSavedName);
        auto expected = p->apvts.copyState();
        expected.setProperty ("vorlinFilterRouteVersion", 1, nullptr);
        presets.loadPreset (presetSavedName);
        if (presets.getCurrentPresetName() != presetSavedName)
            return "the saved preset does not load";
        if (auto error = compareParameters (*p, loadedValues, parameterValues (*p)); ! error.empty())
            return "through a preset save and load: " + error;
        if (const auto reloaded = p->apvts.copyState(); ! PresetManager::statesMatch (reloaded, expected))
            return "the preset changes through save and load: " + firstDifference (expected, reloaded);
    }
    else if (presets.getCurrentPresetName() != "Default")
    {
        return "a failed load changed the current preset name";
    }

    return playBriefly (*p);
}

//==============================================================================
// fuzz-midi: the input decoded into blocks of MIDI events, block sizes and
// parameter changes driving processBlock.
inline std::string fuzzMidi (const std::uint8_t* data, std::size_t size)
{
    static constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    static constexpr int maxBlocks[] = { 1, 16, 64, 256, 512, 1024, 4096 };
    // Bounds per input: under the sanitizers a second of 24 voices costs
    // seconds, and the fuzzer wants many short runs.
    constexpr std::int64_t maxRenderedSamples = 8192;
    constexpr int maxEventsPerBlock = 512;
    constexpr std::int64_t maxTailSamples = 12000;
    const int releaseTimeIndex = Params::Index::envelope (0, 7, 0);

    ByteReader in (data, size);
    double rate = rates[in.byte() % 5];
    int maxBlock = maxBlocks[in.byte() % 7];
    const std::uint8_t flags = in.byte();
    const int channels = (flags & 1) != 0 ? 1 : 2;

    auto p = std::make_unique<VorlinV2AudioProcessor>();
    p->getParameters()[Params::Index::limiterEnabled]->setValueNotifyingHost (1.0f);
    p->prepareToPlay (rate, maxBlock);

    juce::AudioBuffer<float> buffer (channels, 2 * 4096);
    juce::MidiBuffer midi;
    int eventsInBlock = 0;
    int blockIndex = 0;
    std::int64_t rendered = 0;

    // The longest a released voice may still need, in seconds at the final
    // rate: the longest release in force, stretched by any later drop of the
    // sample rate (envelopes count control steps).
    double longestRelease = paramValue (*p, releaseTimeIndex);
    double highestRate = rate;

    auto render = [&] (int numSamples) -> std::string
    {
        buffer.setSize (channels, numSamples, false, false, true);
        const bool limited = limiterOn (*p);
        longestRelease = std::max (longestRelease, (double) paramValue (*p, releaseTimeIndex));
        p->processBlock (buffer, midi);
        midi.clear();
        eventsInBlock = 0;
        rendered += numSamples;
        return checkBlock (buffer, numSamples, limited, "in block " + std::to_string (blockIndex++));
    };

    auto add = [&] (std::initializer_list<std::uint8_t> bytes, int position = 0)
    {
        const std::vector<std::uint8_t> v (bytes);
        midi.addEvent (v.data(), (int) v.size(), position);
        ++eventsInBlock;
    };

    while (! in.empty() && rendered < maxRenderedSamples)
    {
        const std::uint8_t op = in.byte();
        const std::uint8_t channel = op & 0x0f;
        switch (op >> 4)
        {
            case 0: case 1: case 2:   // note on
                add ({ (std::uint8_t) (0x90 | channel), (std::uint8_t) (in.byte() & 0x7f), (std::uint8_t) (in.byte() & 0x7f) });
                break;
            case 3:   // note off
                add ({ (std::uint8_t) (0x80 | channel), (std::uint8_t) (in.byte() & 0x7f), (std::uint8_t) (in.byte() & 0x7f) });
                break;
            case 4:   // note on with velocity 0
                add ({ (std::uint8_t) (0x90 | channel), (std::uint8_t) (in.byte() & 0x7f), 0 });
                break;
            case 5:   // pitch bend
                add ({ (std::uint8_t) (0xe0 | channel), (std::uint8_t) (in.byte() & 0x7f), (std::uint8_t) (in.byte() & 0x7f) });
                break;
            case 6:   // controller; mostly the mod wheel
            {
                const auto c = in.byte();
                add ({ (std::uint8_t) (0xb0 | channel), (std::uint8_t) ((c & 0x80) != 0 ? 1 : c), (std::uint8_t) (in.byte() & 0x7f) });
                break;
            }
            case 7:   // any short message, data bytes unmasked
            {
                const std::uint8_t bytes[3] { in.byte(), in.byte(), in.byte() };
                midi.addEvent (bytes, 1 + channel % 3, in.byte());
                ++eventsInBlock;
                break;
            }
            case 8:   // system exclusive
            {
                std::vector<std::uint8_t> sysex { 0xf0 };
                const int length = in.byte() % 64;
                for (int i = 0; i < length; ++i)
                    sysex.push_back (in.byte() & 0x7f);
                if ((channel & 1) == 0)
                    sysex.push_back (0xf7);
                midi.addEvent (sysex.data(), (int) sysex.size(), 0);
                ++eventsInBlock;
                break;
            }
            case 9: case 10: case 11:   // end of the block: render it
            {
                const auto s = in.u16();
                int numSamples = 1 + s % maxBlock;
                if (channel == 0)
                    numSamples = 0;
                else if (channel == 1)
                    numSamples = 1 + s % (2 * maxBlock);   // a host that breaks the maximum
                if (auto error = render (numSamples); ! error.empty())
                    return error;
                break;
            }
            case 12: case 13:   // parameter change between blocks
            {
                const int index = in.u16() % Params::numParameters;
                const float value = (float) in.u16() / 65535.0f;
                p->getParameters()[index]->setValueNotifyingHost (value);
                break;
            }
            case 14:   // controller 123, all notes off (the keyboard state's business)
                add ({ (std::uint8_t) (0xb0 | channel), 123, 0 });
                break;
            case 15:   // the host prepares again, maybe at another rate
                rate = rates[in.byte() % 5];
                maxBlock = maxBlocks[in.byte() % 7];
                highestRate = std::max (highestRate, rate);
                p->prepareToPlay (rate, maxBlock);
                break;
        }

        if (eventsInBlock >= maxEventsPerBlock)
            if (auto error = render (std::min (maxBlock, 64)); ! error.empty())
                return error;
    }

    if (auto error = render (std::min (maxBlock, 64)); ! error.empty())
        return error;

    // Every key up, then enough tail for the longest release: every voice
    // must be free again. Skipped when that tail would cost too much.
    for (int n = 0; n < 128; ++n)
        add ({ 0x80, (std::uint8_t) n, 0 });
    if (auto error = render (std::min (maxBlock, 64)); ! error.empty())
        return error;

    const double tailSeconds = longestRelease * highestRate / rate + 0.05;
    const auto tailSamples = (std::int64_t) (tailSeconds * rate) + 64;
    if (tailSamples > maxTailSamples)
        return {};
    for (std::int64_t done = 0; done < tailSamples; done += maxBlock)
        if (auto error = render (maxBlock); ! error.empty())
            return error;

    for (int v = 0; v < VorlinV2AudioProcessor::numVoices; ++v)
        if (p->getVoice (v).isSounding())
            return "voice " + std::to_string (v) + " still sounds " + std::to_string (tailSeconds) + " s after every key went up";
    return {};
}

//==============================================================================
// fuzz-clap-state: the CLAP state stream. The first five bytes choose how the
// host's streams behave; the rest is the stream's content.
struct HostStreamBehaviour
{
    explicit HostStreamBehaviour (ByteReader& in)
    {
        const auto mode = in.byte();
        chunking = mode & 3;
        faultRate = (mode >> 2) & 3;
        lies = (mode & 0x10) != 0;
        random = XorShift (in.u32());
    }

    // How many bytes to move of the `wanted`; negative or oversized answers
    // are the host's faults.
    std::int64_t amount (std::uint64_t wanted, std::uint64_t available, bool& fault)
    {
        const auto r = random.next();
        static constexpr std::uint32_t faultMasks[] = { 0, 255, 31, 3 };
        if (faultRate > 0 && (r & faultMasks[faultRate]) == 0)
        {
            fault = true;
            if (lies && (r & 0x100) != 0)
                return (std::int64_t) wanted + 1;
            return (r & 0x200) != 0 ? -1 : 0;
        }
        std::uint64_t n = wanted;
        switch (chunking)
        {
            case 0: break;
            case 1: n = 1 + (r >> 12) % 64; break;
            case 2: n = 1; break;
            case 3: n = (r >> 12) % 4097; break;
        }
        return (std::int64_t) std::min ({ n, wanted, available });
    }

    int chunking = 0, faultRate = 0;
    bool lies = false;
    XorShift random { 1 };
};

struct FuzzInputStream
{
    FuzzInputStream (const std::uint8_t* d, std::size_t n, HostStreamBehaviour& b) : data (d), size (n), behaviour (b)
    {
        stream.context = this;
        stream.read = [] (const clapabi::InputStream* s, void* buffer, std::uint64_t wanted) -> std::int64_t
        {
            auto& self = *static_cast<FuzzInputStream*> (s->context);
            ++self.calls;
            const auto left = (std::uint64_t) (self.size - self.position);
            if (left == 0)
                return 0;
            bool fault = false;
            const auto n = self.behaviour.amount (wanted, left, fault);
            if (fault)
            {
                // An early 0 only shortens the stream; anything else is an error.
                (n == 0 ? self.endedEarly : self.failed) = true;
                return n;
            }
            if (n == 0 && self.behaviour.chunking == 3)
            {
                self.endedEarly = true;   // a 0 means the end to the reader
                return 0;
            }
            std::memcpy (buffer, self.data + self.position, (std::size_t) n);
            self.position += (std::size_t) n;
            return n;
        };
    }

    clapabi::InputStream stream {};
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    HostStreamBehaviour& behaviour;
    int calls = 0;
    bool failed = false, endedEarly = false;
};

struct FuzzOutputStream
{
    explicit FuzzOutputStream (HostStreamBehaviour* b) : behaviour (b)
    {
        stream.context = this;
        stream.write = [] (const clapabi::OutputStream* s, const void* buffer, std::uint64_t size) -> std::int64_t
        {
            auto& self = *static_cast<FuzzOutputStream*> (s->context);
            if (++self.calls > 10000000)
                return -1;
            std::int64_t n = (std::int64_t) size;
            if (self.behaviour != nullptr)
            {
                bool fault = false;
                n = self.behaviour->amount (size, size, fault);
                if (fault && n != 0)
                {
                    self.failed = true;
                    return n;
                }
            }
            const auto* bytes = static_cast<const std::uint8_t*> (buffer);
            self.bytes.insert (self.bytes.end(), bytes, bytes + n);
            return n;
        };
    }

    clapabi::OutputStream stream {};
    HostStreamBehaviour* behaviour;
    std::vector<std::uint8_t> bytes;
    long calls = 0;
    bool failed = false;
};


inline std::string fuzzClapState (const std::uint8_t* data, std::size_t size)
{
    ByteReader header (data, size);
    HostStreamBehaviour behaviour (header);
    const std::size_t skip = std::min<std::size_t> (5, size);
    const std::uint8_t* content = data + skip;
    const std::size_t contentSize = size - skip;

    const auto* factory = static_cast<const clapabi::PluginFactory*> (clap_entry.getFactory (clapabi::pluginFactoryId));
    if (factory == nullptr)
        return "no plug-in factory";
    claptest::TestHost host (true);
    const auto* plugin = factory->createPlugin (factory, &host.host, factory->getPluginDescriptor (factory, 0)->id);
    if (plugin == nullptr || ! plugin->init (plugin))
        return "the plug-in does not start";
    struct Destroy { const clapabi::Plugin* p; ~Destroy() { p->destroy (p); } } destroyAtEnd { plugin };

    const auto* state = static_cast<const clapabi::PluginState*> (plugin->getExtension (plugin, clapabi::ExtensionId::state));
    if (state == nullptr)
        return "no state extension";

    FuzzInputStream input (content, contentSize, behaviour);
    if (state->load (plugin, &input.stream) && input.failed)
        return "load reported success after a read error";

    // Saving through a clean stream and through the fuzzed one.
    FuzzOutputStream clean (nullptr);
    if (! state->save (plugin, &clean.stream))
        return "saving to a well-behaved stream failed";
    if (! readsAsState (clean.bytes.data(), clean.bytes.size()))
        return "the saved state does not read back";

    FuzzOutputStream chunked (&behaviour);
    const bool saved = state->save (plugin, &chunked.stream);
    if (saved && chunked.failed)
        return "save reported success after a write error";
    if (saved && chunked.bytes != clean.bytes)
        return "a save in small pieces wrote other bytes";

    // The saved state loads again through the same host's stream, unless the
    // stream failed or ended early.
    FuzzInputStream reload (clean.bytes.data(), clean.bytes.size(), behaviour);
    const bool reloaded = state->load (plugin, &reload.stream);
    if (reloaded && reload.failed)
        return "load reported success after a read error";
    if (! reloaded && ! reload.failed && ! reload.endedEarly)
        return "the plug-in refuses its own saved state";

    // And it still plays.
    if (! plugin->activate (plugin, 48000.0, 1, 256))
        return "activation failed";
    std::vector<float> left (256), right (256);
    float* channels[2] { left.data(), right.data() };
    clapabi::AudioBuffer out { channels, nullptr, 2, 0, 0 };
    claptest::EventList events;
    events.note (clapabi::EventType::noteOn, 0, 60, 0.8);
    claptest::OutputCollector collector;
    clapabi::Process process { 0, 256, nullptr, nullptr, &out, 0, 1, events.get(), collector.get() };
    plugin->startProcessing (plugin);
    for (int b = 0; b < 3; ++b)
    {
        if (plugin->process (plugin, &process) == clapabi::ProcessStatus::error)
            return "process failed";
        for (int i = 0; i < 256; ++i)
            if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                return "non-finite output after loading";
        events.clear();
        collector.clear();
    }
    plugin->stopProcessing (plugin);
    plugin->deactivate (plugin);
    return {};
}

//==============================================================================
// The targets by name (as in tests/fuzz/corpus/<name>), for the replay test.

struct NamedTarget
{
    const char* name;
    Target run;
};

inline constexpr NamedTarget targets[] {
    { "state", fuzzState },
    { "preset", fuzzPreset },
    { "midi", fuzzMidi },
    { "clap-state", fuzzClapState },
};
} // namespace vorlinfuzz
