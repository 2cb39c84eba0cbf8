// Drives the built vorlin-clap library through our own test host: what a
// scanner sees, parameters, notes in both dialects, parameter events, state,
// and the real-time rule that process() allocates nothing.

#include "ClapInstance.h"
#include "clap/ClapParamIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>


//==============================================================================
// Allocation count on the processing thread. The executable exports these, so
// the plug-in's calls (operator new included) land here. Under AddressSanitizer
// or ThreadSanitizer, whose operator new does not go through malloc and whose
// checks need their own malloc, the sanitizer's allocation hook counts instead.
#include "../SanitizerBuild.h"

extern "C"
{
#ifdef VORLIN_SANITIZER_ALLOCATOR
int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t), void (*) (const volatile void*));
#else
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
#endif
}

namespace claptest
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationsCounted { 0 };

CountAllocations::CountAllocations() { countingThisThread = true; }
CountAllocations::~CountAllocations() { countingThisThread = false; }
} // namespace claptest

namespace
{
inline void noteAllocation()
{
    if (claptest::countingThisThread)
        claptest::allocationsCounted.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

#ifdef VORLIN_SANITIZER_ALLOCATOR
namespace
{
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (
    [] (const volatile void*, std::size_t) { noteAllocation(); }, [] (const volatile void*) {});
}
#else
extern "C"
{
void* malloc (std::size_t n) { noteAllocation(); return __libc_malloc (n); }
void* calloc (std::size_t a, std::size_t b) { noteAllocation(); return __libc_calloc (a, b); }
void* realloc (void* p, std::size_t n) { noteAllocation(); return __libc_realloc (p, n); }
void* memalign (std::size_t a, std::size_t n) { noteAllocation(); return __libc_memalign (a, n); }
void* aligned_alloc (std::size_t a, std::size_t n) { noteAllocation(); return __libc_memalign (a, n); }
int posix_memalign (void** out, std::size_t a, std::size_t n)
{
    noteAllocation();
    void* p = __libc_memalign (a, n);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
void free (void* p) { __libc_free (p); }
}
#endif

//==============================================================================
namespace
{
using namespace claptest;

constexpr int masterVolIndex = 171;           // creation order
constexpr int resonatorGainIndex = 190;       // b1_f1_gain

//==============================================================================
TEST_F (ClapTest, EntryFactoryAndDescriptor)
{
    EXPECT_GE (library->entry->version.major, 1u);
    EXPECT_EQ (library->entry->getFactory ("clap.something-else"), nullptr);
    ASSERT_EQ (library->factory->getPluginCount (library->factory), 1u);
    EXPECT_EQ (library->factory->getPluginDescriptor (library->factory, 1), nullptr);

    const auto* d = library->factory->getPluginDescriptor (library->factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->version.major, 1u);
    EXPECT_EQ (d->version.minor, 2u);
    EXPECT_EQ (d->version.revision, 7u);
    EXPECT_STREQ (d->id, "com.halvoricaudio.vorlin-v2");
    EXPECT_STREQ (d->name, "Vorlin V2");
    EXPECT_STREQ (d->vendor, "Halvoric Audio");
    EXPECT_STREQ (d->versionText, VORLIN_VERSION);
    EXPECT_STREQ (d->description, "Vorlin V2");
    for (const char* url : { d->url, d->manualUrl, d->supportUrl })
    {
        ASSERT_NE (url, nullptr);
        EXPECT_STREQ (url, "");
    }
    ASSERT_NE (d->features, nullptr);
    EXPECT_STREQ (d->features[0], "instrument");
    EXPECT_STREQ (d->features[1], "synthesizer");
    EXPECT_EQ (d->features[2], nullptr);

    TestHost host (true);
    EXPECT_EQ (library->factory->createPlugin (library->factory, &host.host, "com.example.other"), nullptr);
}

// What a scanner does: no host extensions at all, query, destroy, and again.
TEST_F (ClapTest, ScanWithoutHostExtensions)
{
    for (int round = 0; round < 2; ++round)
    {
        auto instance = makeInstance (false);
        const auto* plugin = instance->plugin;

        const auto* audio = instance->ext<PluginAudioPorts> (ExtensionId::audioPorts);
        ASSERT_NE (audio, nullptr);
        EXPECT_EQ (audio->count (plugin, true), 0u);
        ASSERT_EQ (audio->count (plugin, false), 1u);
        AudioPortInfo port {};
        ASSERT_TRUE (audio->get (plugin, 0, false, &port));
        EXPECT_NE (port.flags & audioPortIsMain, 0u);
        EXPECT_EQ (port.channelCount, 2u);
        EXPECT_STREQ (port.portType, "stereo");
        EXPECT_EQ (port.inPlacePair, invalidId);
        EXPECT_FALSE (audio->get (plugin, 0, true, &port));

        const auto* notes = instance->ext<PluginNotePorts> (ExtensionId::notePorts);
        ASSERT_NE (notes, nullptr);
        EXPECT_EQ (notes->count (plugin, false), 0u);
        ASSERT_EQ (notes->count (plugin, true), 1u);
        NotePortInfo notePort {};
        ASSERT_TRUE (notes->get (plugin, 0, true, &notePort));
        EXPECT_EQ (notePort.supportedDialects, NoteDialect::clap | NoteDialect::midi | NoteDialect::midiMpe);
        EXPECT_EQ (notePort.preferredDialect, NoteDialect::clap);

        const auto* latency = instance->ext<PluginLatency> (ExtensionId::latency);
        const auto* tail = instance->ext<PluginTail> (ExtensionId::tail);
        ASSERT_TRUE (latency != nullptr && tail != nullptr);
        EXPECT_EQ (latency->get (plugin), 0u);
        EXPECT_EQ (tail->get (plugin), 0u);   // Init, which a new instance opens on, is dry
        EXPECT_EQ (instance->params->count (plugin), 257u);

        // Embedded X11 only; without the host's timer or descriptor support
        // an editor could never be driven, so it is refused.
        const auto* gui = instance->ext<PluginGui> (ExtensionId::gui);
        ASSERT_NE (gui, nullptr);
        EXPECT_TRUE (gui->isApiSupported (plugin, "x11", false));
        EXPECT_FALSE (gui->isApiSupported (plugin, "x11", true));
        EXPECT_FALSE (gui->isApiSupported (plugin, "wayland", false));
        EXPECT_FALSE (gui->create (plugin, "x11", false));
        EXPECT_EQ (instance->ext<void> ("clap.unknown"), nullptr);
    }
}

// The host's timer and descriptor callbacks belong to an open editor: none
// at init, asked for by gui create, all given back by gui destroy (or by
// destroying the instance with its editor open), whichever of the two a
// host offers. With the editor closed nothing is posted that would wait
// for them: the descriptors the host watched stay quiet.
TEST_F (ClapTest, MainLoopCallbacksLiveWithTheEditor)
{
    // The editors here need no screen. Without DISPLAY, JUCE would try
    // ":0.0", and whatever server happens to run there (or stops meanwhile)
    // would decide the outcome; a name Xlib cannot parse means no display.
    const bool noDisplay = std::getenv ("DISPLAY") == nullptr;
    if (noDisplay)
        setenv ("DISPLAY", ":none", 1);
    struct Restore
    {
        bool unset;
        ~Restore()
        {
            if (unset)
                unsetenv ("DISPLAY");
        }
    } restore { noDisplay };

    const struct { bool timers, fds; } offers[] = { { true, true }, { true, false }, { false, true } };
    for (const auto& offer : offers)
    {
        SCOPED_TRACE (std::string ("timers ") + (offer.timers ? "on" : "off") + ", descriptors " + (offer.fds ? "on" : "off"));
        auto instance = std::make_unique<Instance> (*library, true, offer.timers, offer.fds);
        ASSERT_NE (instance->plugin, nullptr);
        const auto* plugin = instance->plugin;
        auto& host = instance->host;
        EXPECT_TRUE (host.timers.empty()) << "a timer at init";
        EXPECT_TRUE (host.fdList.empty()) << "descriptors at init";

        const auto* gui = instance->ext<PluginGui> (ExtensionId::gui);
        const auto* timer = instance->ext<PluginTimerSupport> (ExtensionId::timerSupport);
        const auto* fd = instance->ext<PluginPosixFdSupport> (ExtensionId::posixFdSupport);
        ASSERT_TRUE (gui != nullptr && timer != nullptr && fd != nullptr);

        for (int round = 0; round < 2; ++round)
        {
            ASSERT_TRUE (gui->create (plugin, "x11", false));
            EXPECT_EQ (host.timers.size(), offer.timers ? 1u : 0u);
            EXPECT_EQ (! host.fdList.empty(), offer.fds);   // at least JUCE's message queue
            for (const auto id : std::vector<Id> (host.timers))
                timer->onTimer (plugin, id);
            for (const int f : std::vector<int> (host.fdList))
                fd->onFd (plugin, f, FdFlag::read);

            const auto watched = host.fdList;
            gui->destroy (plugin);
            EXPECT_TRUE (host.timers.empty());
            EXPECT_TRUE (host.fdList.empty());

            // Descriptors that closed with the editor (its frame clock) are
            // not asked.
            std::vector<pollfd> polled;
            for (const int f : watched)
                if (fcntl (f, F_GETFD) != -1)
                    polled.push_back ({ f, POLLIN, 0 });
            if (! polled.empty())
                EXPECT_EQ (poll (polled.data(), polled.size(), 1000), 0) << "something posted with no editor open";
        }

        ASSERT_TRUE (gui->create (plugin, "x11", false));
        instance->plugin->destroy (instance->plugin);
        instance->plugin = nullptr;
        EXPECT_TRUE (host.timers.empty());
        EXPECT_TRUE (host.fdList.empty());
    }
}

//==============================================================================
TEST_F (ClapTest, ParameterInfoRangesAndText)
{
    auto instance = makeInstance();
    const auto* plugin = instance->plugin;
    const auto* params = instance->params;
    ASSERT_EQ (params->count (plugin), 257u);

    std::vector<Id> ids;
    for (std::uint32_t i = 0; i < 257; ++i)
    {
        SCOPED_TRACE (i);
        ParamInfo info {};
        ASSERT_TRUE (params->getInfo (plugin, i, &info));
        ids.push_back (info.id);
        EXPECT_NE (info.id, invalidId);
        EXPECT_GT (std::strlen (info.name), 0u);
        EXPECT_NE (info.flags & ParamFlag::isAutomatable, 0u);
        EXPECT_LT (info.minValue, info.maxValue);
        EXPECT_GE (info.defaultValue, info.minValue);
        EXPECT_LE (info.defaultValue, info.maxValue);

        // A new instance holds Init's values, each inside its range.
        double value = std::nan ("");
        ASSERT_TRUE (params->getValue (plugin, info.id, &value));
        EXPECT_GE (value, info.minValue);
        EXPECT_LE (value, info.maxValue);

        // Text and back settles: the parsed value prints as the same text.
        for (const double v : { info.minValue, info.defaultValue, info.maxValue, 0.5 * (info.minValue + info.maxValue) })
        {
            char text[256] {};
            ASSERT_TRUE (params->valueToText (plugin, info.id, v, text, sizeof (text)));
            EXPECT_GT (std::strlen (text), 0u);
            double parsed = std::nan ("");
            ASSERT_TRUE (params->textToValue (plugin, info.id, text, &parsed));
            EXPECT_GE (parsed, info.minValue);
            EXPECT_LE (parsed, info.maxValue);
            char again[256] {};
            ASSERT_TRUE (params->valueToText (plugin, info.id, parsed, again, sizeof (again)));
            EXPECT_STREQ (text, again);
            if ((info.flags & ParamFlag::isStepped) != 0)
                EXPECT_EQ (parsed, std::trunc (v));
        }

        // A tiny buffer still gets a terminated string.
        char small[4] { 'x', 'x', 'x', 'x' };
        ASSERT_TRUE (params->valueToText (plugin, info.id, info.maxValue, small, sizeof (small)));
        EXPECT_LT (std::strlen (small), sizeof (small));
    }

    std::sort (ids.begin(), ids.end());
    EXPECT_EQ (std::adjacent_find (ids.begin(), ids.end()), ids.end()) << "CLAP ids must be unique";

    double v;
    char text[32];
    EXPECT_FALSE (params->getInfo (plugin, 257, nullptr));
    EXPECT_FALSE (params->getValue (plugin, invalidId, &v));
    EXPECT_FALSE (params->valueToText (plugin, 12345, 0.0, text, sizeof (text)));
    EXPECT_FALSE (params->textToValue (plugin, 12345, "1", &v));
}

// Projects store these numbers; they must never change.
TEST_F (ClapTest, ParameterIdsFollowTheIdStrings)
{
    static_assert (vorlinclap::paramIdFor ("masterVol") == 0x1005e354u);
    static_assert (vorlinclap::paramIdFor ("b1_f1_gain") == 0x5c50291au);
    static_assert (vorlinclap::paramIdFor ("vibratoSpeed") == 0x6e770f45u);

    auto instance = makeInstance();
    EXPECT_EQ (instance->idAt (0), vorlinclap::paramIdFor ("vibratoSpeed"));
    EXPECT_EQ (instance->idAt (masterVolIndex), vorlinclap::paramIdFor ("masterVol"));
    EXPECT_EQ (instance->idAt (resonatorGainIndex), vorlinclap::paramIdFor ("b1_f1_gain"));
    for (int i = 0; i < 257; ++i)
        EXPECT_EQ (instance->idAt (i) & 0x80000000u, 0u);
}

//==============================================================================
// Notes in both dialects: sound, release, note-end events, no allocation,
// every sample written, whatever the block size.
struct Dialect
{
    const char* name;
    bool midi;
};

void PrintTo (const Dialect& d, std::ostream* os) { *os << d.name; }

class ClapNotes : public ClapTest, public ::testing::WithParamInterface<Dialect>
{
protected:
    void noteOn (EventList& e, std::uint32_t t, int key, int velocityByte, int channel, int noteId)
    {
        if (GetParam().midi)
            e.midi (t, (std::uint8_t) (0x90 | channel), (std::uint8_t) key, (std::uint8_t) velocityByte);
        else
            e.note (EventType::noteOn, t, key, velocityByte / 127.0, channel, noteId);
    }

    void noteOff (EventList& e, std::uint32_t t, int key, int channel)
    {
        if (GetParam().midi)
            e.midi (t, (std::uint8_t) (0x80 | channel), (std::uint8_t) key, 0);
        else
            e.note (EventType::noteOff, t, key, 0.0, channel);
    }
};

TEST_P (ClapNotes, PlayReleaseAndEnd)
{
    auto instance = makeInstance();
    ASSERT_TRUE (instance->start());
    const bool midi = GetParam().midi;

    const std::uint32_t sizes[] { 1, 7, 64, 333, 1024, 2, 511, 1000, 3, 97 };
    EventList events;
    bool heard = false;
    std::vector<NoteEvent> ends;
    int block = 0;

    auto runBlock = [&] (std::uint32_t frames)
    {
        EXPECT_EQ (instance->run (frames, events), ProcessStatus::carryOn);
        EXPECT_TRUE (allFinite (instance->left) && allFinite (instance->right)) << "block " << block;
        heard = heard || peak (instance->left) > 1e-4f || peak (instance->right) > 1e-4f;
        for (std::size_t i = 0; i < instance->out.size(); ++i)
            if (instance->out[i].type == EventType::noteEnd)
                ends.push_back (instance->out.as<NoteEvent> (i));
        events.clear();
        ++block;
    };

    // Two notes on different channels, one held through odd blocks.
    noteOn (events, 0, 60, 100, 0, 11);
    noteOn (events, 0, 64, 90, 3, 12);
    for (int i = 0; i < 40; ++i)
        runBlock (sizes[i % 10]);
    EXPECT_TRUE (heard);
    EXPECT_TRUE (ends.empty());

    // A velocity-0 note-on releases, as in MIDI; then a plain note-off.
    noteOn (events, 0, 64, 0, 3, -1);
    noteOff (events, 0, 60, 0);
    for (int i = 0; i < 400 && ends.size() < 2; ++i)
        runBlock (sizes[i % 10]);

    ASSERT_EQ (ends.size(), 2u);
    std::sort (ends.begin(), ends.end(), [] (const NoteEvent& a, const NoteEvent& b) { return a.key < b.key; });
    EXPECT_EQ (ends[0].key, 60);
    EXPECT_EQ (ends[0].channel, 0);
    EXPECT_EQ (ends[0].noteId, midi ? -1 : 11);
    EXPECT_EQ (ends[1].key, 64);
    EXPECT_EQ (ends[1].channel, 3);
    EXPECT_EQ (ends[1].noteId, midi ? -1 : 12);
    for (const auto& e : ends)
        EXPECT_EQ (e.portIndex, 0);

    EXPECT_EQ (allocationsCounted.load(), 0) << "process() allocated";
}

INSTANTIATE_TEST_SUITE_P (Dialects, ClapNotes, ::testing::Values (Dialect { "Clap", false }, Dialect { "Midi", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A note-on in the middle of a block sounds from its own sample on.
TEST_F (ClapTest, NoteStartsOnItsSample)
{
    auto instance = makeInstance();
    ASSERT_TRUE (instance->start());
    EventList events;
    instance->run (256, events);

    events.note (EventType::noteOn, 300, 57, 1.0);
    instance->run (512, events);
    EXPECT_EQ (peak (instance->left, 0, 300), 0.0f);
    EXPECT_EQ (peak (instance->right, 0, 300), 0.0f);
    EXPECT_GT (peak (instance->left, 300), 1e-4f);
}

// Pitch bend reaches the voices: the same note bent up sounds different.
TEST_F (ClapTest, PitchBendChangesTheSound)
{
    auto render = [this] (bool bend)
    {
        auto instance = makeInstance();
        EXPECT_TRUE (instance->start());
        EventList events;
        if (bend)
            events.midi (0, 0xe0, 0x7f, 0x7f);
        events.note (EventType::noteOn, 0, 60, 0.8);
        std::vector<float> all;
        for (int i = 0; i < 8; ++i)
        {
            instance->run (512, events);
            events.clear();
            all.insert (all.end(), instance->left.begin(), instance->left.end());
        }
        return all;
    };
    const auto straight = render (false);
    const auto bent = render (true);
    double difference = 0.0;
    for (std::size_t i = 0; i < straight.size(); ++i)
        difference += std::abs (straight[i] - bent[i]);
    EXPECT_GT (difference / (double) straight.size(), 1e-4);
}

//==============================================================================
// Note expressions: each acts on the notes it names, and only on them. Every
// case plays two notes (key 48 as note id 1, key 64 as note id 2, on channels
// 0 and 3) and compares the output with a render of what the expression
// should amount to. Struck resonators alone (no noise), no echoes, no
// limiter: the renders are repeatable to the bit and add up.
namespace
{
struct ExpressionRender
{
    std::vector<float> left, right;
};

double rms (const std::vector<float>& v, std::size_t from)
{
    double sum = 0.0;
    for (auto i = from; i < v.size(); ++i)
        sum += (double) v[i] * v[i];
    return std::sqrt (sum / (double) std::max<std::size_t> (1, v.size() - from));
}

// Relative difference after the expressions' 5 ms glides have settled.
double relativeDifference (const std::vector<float>& a, const std::vector<float>& b, std::size_t from)
{
    double difference = 0.0, size = 0.0;
    for (auto i = from; i < a.size(); ++i)
    {
        difference += std::abs ((double) a[i] - b[i]);
        size += std::abs ((double) b[i]);
    }
    return difference / std::max (size, 1e-30);
}
} // namespace

TEST_F (ClapTest, NoteExpressionsActOnTheNotesTheyName)
{
    constexpr std::uint32_t block = 480, blocks = 40;
    constexpr std::size_t settled = 4800;   // 100 ms at 48 kHz

    struct Note { int key, noteId, channel; };
    struct Expression { std::int32_t id; double value; int noteId, port, channel, key; };
    auto render = [this] (const std::vector<Note>& notes, const std::vector<Expression>& expressions, int pressureSlotSource = -1)
    {
        auto instance = makeInstance();
        EXPECT_TRUE (instance->start());
        EventList events;
        // The limiter off: a sum that reaches it would not be a sum.
        for (const char* id : { "b1_peakNoise", "b2_peakNoise", "b3_peakNoise", "delayMix", "limiterEnabled" })
            events.param (0, vorlinclap::paramIdFor (id), 0.0);
        if (pressureSlotSource >= 0)
        {
            // Aftertouch or Timbre (11, 13) turns every bank's level down:
            // at 1 the note is silent.
            for (int b = 0; b < 3; ++b)
            {
                const auto slot = "mod" + std::to_string (b + 1) + "_";
                events.param (0, vorlinclap::paramIdFor (slot + "enabled"), 1.0);
                events.param (0, vorlinclap::paramIdFor (slot + "source"), pressureSlotSource);
                events.param (0, vorlinclap::paramIdFor (slot + "destination"), 3.0 + b);
                events.param (0, vorlinclap::paramIdFor (slot + "amount"), -1.0);
            }
        }
        for (const auto& n : notes)
            events.note (EventType::noteOn, 0, n.key, 0.8, n.channel, n.noteId);
        for (const auto& e : expressions)
            events.expression (0, e.id, e.value, e.noteId, e.port, e.channel, e.key);
        ExpressionRender out;
        for (std::uint32_t i = 0; i < blocks; ++i)
        {
            instance->run (block, events);
            events.clear();
            out.left.insert (out.left.end(), instance->left.begin(), instance->left.end());
            out.right.insert (out.right.end(), instance->right.begin(), instance->right.end());
        }
        EXPECT_EQ (allocationsCounted.load(), 0) << "process() allocated";
        return out;
    };

    const std::vector<Note> both { { 48, 1, 0 }, { 64, 2, 3 } };
    const auto plain = render (both, {});
    const auto keyOf60 = render ({ { 60, 1, 0 }, { 64, 2, 3 } }, {});
    const auto only64 = render ({ { 64, 2, 3 } }, {});

    // Tuning +12 on note id 1: key 48 sounds as key 60 (the same resonator
    // frequencies, so the same output within float rounding).
    {
        const auto tuned = render (both, { { NoteExpressionId::tuning, 12.0, 1, -1, -1, -1 } });
        EXPECT_LT (relativeDifference (tuned.left, keyOf60.left, settled), 0.02);
        EXPECT_GT (relativeDifference (plain.left, keyOf60.left, settled), 0.5);
    }

    // Volume 0 on key 48 by port, channel and key leaves key 64 alone.
    {
        const auto muted = render (both, { { NoteExpressionId::volume, 0.0, -1, 0, 0, 48 } });
        EXPECT_LT (relativeDifference (muted.left, only64.left, settled), 1e-3);
        EXPECT_LT (relativeDifference (muted.right, only64.right, settled), 1e-3);
    }

    // Volume 0.5 on both (every field a wildcard) halves the output.
    {
        const auto quieter = render (both, { { NoteExpressionId::volume, 0.5, -1, -1, -1, -1 } });
        EXPECT_NEAR (rms (quieter.left, settled) / rms (plain.left, settled), 0.5, 0.005);
    }

    // Pan 0 on note id 2 (key 64) puts it hard left: the right channel holds
    // key 48 alone, the left both notes at their unpanned level.
    {
        const auto panned = render (both, { { NoteExpressionId::pan, 0.0, 2, -1, -1, -1 } });
        const auto only48 = render ({ { 48, 1, 0 } }, {});
        EXPECT_LT (relativeDifference (panned.right, only48.right, settled), 1e-3);
        EXPECT_LT (relativeDifference (panned.left, plain.left, settled), 1e-3);
    }

    // Pressure reaches "Aftertouch", brightness "Timbre", on the named note.
    for (const auto& [source, expression] : { std::pair<int, std::int32_t> { 11, NoteExpressionId::pressure },
                                              std::pair<int, std::int32_t> { 13, NoteExpressionId::brightness } })
    {
        SCOPED_TRACE (source);
        const auto without = render (both, {}, source);
        const auto with = render (both, { { expression, 1.0, -1, -1, 3, 64 } }, source);
        const auto without64 = render ({ { 64, 2, 3 } }, {}, source);
        const auto with64 = render ({ { 64, 2, 3 } }, { { expression, 1.0, -1, -1, 3, 64 } }, source);
        EXPECT_LT (rms (with64.left, settled), 0.01 * rms (without64.left, settled));
        // What the expression took from the pair is what it took from key 64.
        std::vector<float> taken (with.left.size()), taken64 (with.left.size());
        for (std::size_t i = 0; i < taken.size(); ++i)
        {
            taken[i] = without.left[i] - with.left[i];
            taken64[i] = without64.left[i] - with64.left[i];
        }
        EXPECT_LT (relativeDifference (taken, taken64, settled), 1e-3);
    }
}

// Host automation reaches the engine, and is not sent back as the editor's.
TEST_F (ClapTest, ParameterEventsReachTheEngine)
{
    auto level = [this] (double db)
    {
        auto instance = makeInstance();
        EXPECT_TRUE (instance->start());
        EventList events;
        events.param (0, instance->idAt (masterVolIndex), db);
        events.note (EventType::noteOn, 0, 60, 0.8);
        float p = 0.0f;
        for (int i = 0; i < 40; ++i)
        {
            instance->run (512, events);
            for (std::size_t e = 0; e < instance->out.size(); ++e)
                EXPECT_NE (instance->out[e].type, EventType::paramValue);
            events.clear();
            if (i >= 30)   // past the level smoothing
                p = std::max (p, peak (instance->left));
        }
        EXPECT_DOUBLE_EQ (instance->value (masterVolIndex), db);
        return p;
    };

    const float loud = level (0.0);
    const float quiet = level (-40.0);
    EXPECT_GT (loud, 1e-3f);
    // -40 dB, give or take what the limiter took off the loud one.
    EXPECT_GT (quiet / loud, 0.005f);
    EXPECT_LT (quiet / loud, 0.02f);
    EXPECT_EQ (allocationsCounted.load(), 0);
}

// The host's tempo reaches the engine's play head: an LFO synced to the beat
// and routed to pitch makes two tempos sound different, one tempo the same.
// The exciters play no noise (its seed differs per voice) so that runs compare.
TEST_F (ClapTest, TransportTempoReachesTheEngine)
{
    using vorlinclap::paramIdFor;
    auto render = [this] (double bpm)
    {
        auto instance = makeInstance();
        EventList setup;
        setup.param (0, paramIdFor ("lfo1_sync"), 1.0);
        setup.param (0, paramIdFor ("lfo1_division"), 4.0);   // 1/16
        setup.param (0, paramIdFor ("mod1_enabled"), 1.0);
        setup.param (0, paramIdFor ("mod1_source"), 4.0);     // LFO 1
        setup.param (0, paramIdFor ("mod1_destination"), 0.0);
        setup.param (0, paramIdFor ("mod1_amount"), 1.0);
        for (const char* blend : { "b1_peakNoise", "b2_peakNoise", "b3_peakNoise" })
            setup.param (0, paramIdFor (blend), 0.0);
        OutputCollector ignored;
        instance->params->flush (instance->plugin, setup.get(), ignored.get());
        EXPECT_TRUE (instance->start());

        TransportEvent transport {};
        transport.header = { sizeof (TransportEvent), 0, coreEventSpace, EventType::transport, 0 };
        transport.flags = TransportFlag::hasTempo | TransportFlag::isPlaying;
        transport.tempo = bpm;
        EventList events;
        events.note (EventType::noteOn, 0, 60, 0.8);
        std::vector<float> all;
        for (int i = 0; i < 16; ++i)
        {
            instance->run (512, events, &transport);
            events.clear();
            all.insert (all.end(), instance->left.begin(), instance->left.end());
        }
        return all;
    };

    const auto slow = render (30.0);
    EXPECT_EQ (render (30.0), slow);
    const auto fast = render (240.0);
    ASSERT_EQ (fast.size(), slow.size());
    double difference = 0.0;
    for (std::size_t i = 0; i < slow.size(); ++i)
        difference += std::abs (slow[i] - fast[i]);
    EXPECT_GT (difference / (double) slow.size(), 1e-4);
}

// reset() kills the voices; the host hears their ends.
TEST_F (ClapTest, ResetEndsSoundingNotes)
{
    auto instance = makeInstance();
    ASSERT_TRUE (instance->start());
    EventList events;
    events.note (EventType::noteOn, 0, 48, 1.0, 0, 7);
    instance->run (512, events);
    events.clear();

    instance->plugin->stopProcessing (instance->plugin);
    instance->plugin->reset (instance->plugin);
    ASSERT_TRUE (instance->plugin->startProcessing (instance->plugin));

    bool ended = false;
    for (int i = 0; i < 20 && ! ended; ++i)
    {
        instance->run (256, events);
        for (std::size_t e = 0; e < instance->out.size(); ++e)
            ended = ended || (instance->out[e].type == EventType::noteEnd && instance->out.as<NoteEvent> (e).noteId == 7);
    }
    EXPECT_TRUE (ended);
}

//==============================================================================
TEST_F (ClapTest, FlushWhileInactiveAndStateRoundTrip)
{
    auto first = makeInstance();
    const auto master = first->idAt (masterVolIndex);
    const auto gain = first->idAt (resonatorGainIndex);

    EventList events;
    events.param (0, master, -12.5);
    events.param (0, gain, -30.0);
    events.param (0, 0xdeadbeef, 1.0);   // unknown ids are ignored
    OutputCollector out;
    first->params->flush (first->plugin, events.get(), out.get());
    EXPECT_EQ (out.size(), 0u) << "host values must not come back";
    EXPECT_DOUBLE_EQ (first->value (masterVolIndex), -12.5);
    EXPECT_DOUBLE_EQ (first->value (resonatorGainIndex), -30.0);

    const auto blob = first->save();
    ASSERT_TRUE (first->saved);
    ASSERT_GT (blob.size(), 8u);

    auto second = makeInstance();
    TrickleInput in (blob);
    ASSERT_TRUE (second->state->load (second->plugin, &in.stream));
    EXPECT_EQ (in.position, blob.size());
    for (int i = 0; i < 257; ++i)
        EXPECT_EQ (second->value (i), first->value (i)) << "parameter " << i;
    EXPECT_FALSE (second->host.rescans.empty());

    EXPECT_EQ (second->save(), blob);

    // Unreadable data is refused and changes nothing.
    TrickleInput garbage ({ 'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e' });
    EXPECT_FALSE (second->state->load (second->plugin, &garbage.stream));
    TrickleInput empty ({});
    EXPECT_FALSE (second->state->load (second->plugin, &empty.stream));
    EXPECT_DOUBLE_EQ (second->value (masterVolIndex), -12.5);

    // A failing stream fails the save.
    TrickleOutput failing;
    failing.failAfter = 10;
    EXPECT_FALSE (second->state->save (second->plugin, &failing.stream));
}

// The whole life cycle, twice over, with the editor never opened.
// The count must reach into the plug-in (its operator new included), or the
// "process() allocates nothing" checks would hold trivially.
TEST_F (ClapTest, AllocationCountSeesThePluginsOwnAllocations)
{
    auto instance = makeInstance();
    TrickleOutput stream;
    stream.bytes.reserve (1 << 20); // the host side allocates nothing while counting
    {
        CountAllocations counting;
        EXPECT_TRUE (instance->state->save (instance->plugin, &stream.stream));
    }
    EXPECT_GT (allocationsCounted.load(), 0);
}

TEST_F (ClapTest, ActivateProcessDeactivateAgain)
{
    auto instance = makeInstance();
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (instance->start());
        EventList events;
        events.note (EventType::noteOn, 5, 62, 0.7);
        instance->run (100, events);
        EXPECT_TRUE (allFinite (instance->left));
        events.clear();
        instance->run (0, events);   // empty blocks happen
        instance->plugin->stopProcessing (instance->plugin);
        instance->plugin->deactivate (instance->plugin);
        instance->processing = instance->active = false;
    }
    EXPECT_FALSE (instance->plugin->startProcessing (instance->plugin)) << "not active";
}
} // namespace

//==============================================================================
// A bounce: with the render extension set to offline, the noise starts from
// a fixed seed, and notes, MIDI controllers and parameter events land on
// their own samples. Two hosts cutting the same events into different block
// sizes get the same bits and the same note ends; an all-keys note-off (as
// hosts send on stop) ends notes the sustain pedal holds.
TEST_F (ClapTest, OfflineBounceIsTheSameInAnyBlockSize)
{
    struct Timed
    {
        std::uint32_t time;
        std::function<void (EventList&, std::uint32_t)> add;
    };
    constexpr std::uint32_t length = 48000 * 3;

    auto bounce = [&] (const std::vector<std::uint32_t>& sizes, std::vector<std::pair<std::uint32_t, int>>& ends)
    {
        auto instance = makeInstance();
        const auto* render = instance->ext<PluginRender> (ExtensionId::render);
        EXPECT_NE (render, nullptr);
        std::vector<float> left;
        if (render == nullptr)
            return left;
        EXPECT_FALSE (render->hasHardRealtimeRequirement (instance->plugin));
        EXPECT_TRUE (render->set (instance->plugin, RenderMode::offline));
        EXPECT_FALSE (render->set (instance->plugin, 7));
        EXPECT_TRUE (instance->start());

        const Id masterVol = instance->idAt (masterVolIndex);
        const std::vector<Timed> timeline {
            { 101, [] (EventList& e, std::uint32_t t) { e.note (EventType::noteOn, t, 60, 0.8, 0, 1); } },
            { 1500, [] (EventList& e, std::uint32_t t) { e.midi (t, 0x90, 64, 90); } },
            { 2000, [] (EventList& e, std::uint32_t t) { e.midi (t, 0xb0, 64, 127); } },
            { 2100, [] (EventList& e, std::uint32_t t) { e.note (EventType::noteOff, t, 60, 0.0, 0, 1); } },
            { 2101, [] (EventList& e, std::uint32_t t) { e.midi (t, 0xe0, 0, 90); } },
            { 3001, [masterVol] (EventList& e, std::uint32_t t) { e.param (t, masterVol, -6.0); } },
            { 3003, [] (EventList& e, std::uint32_t t) { e.note (EventType::noteOn, t, 67, 0.5, 0, 3); } },
            { 5000, [] (EventList& e, std::uint32_t t) { e.note (EventType::noteOff, t, -1, 0.0, -1, -1); } },
        };

        std::uint32_t position = 0;
        std::size_t next = 0, block = 0;
        EventList events;
        while (position < length)
        {
            const auto frames = std::min (sizes[block++ % sizes.size()], length - position);
            events.clear();
            for (; next < timeline.size() && timeline[next].time < position + frames; ++next)
                timeline[next].add (events, timeline[next].time - position);
            instance->run (frames, events);
            left.insert (left.end(), instance->left.begin(), instance->left.end());
            for (std::size_t i = 0; i < instance->out.size(); ++i)
                if (instance->out[i].type == EventType::noteEnd)
                    ends.emplace_back (position + instance->out[i].time, instance->out.as<NoteEvent> (i).key);
            position += frames;
        }
        return left;
    };

    std::vector<std::pair<std::uint32_t, int>> endsWhole, endsCut;
    const auto whole = bounce ({ 1024 }, endsWhole);
    const auto cut = bounce ({ 1, 7, 64, 333, 1000, 17, 512 }, endsCut);
    ASSERT_EQ (whole.size(), (std::size_t) length);
    ASSERT_EQ (cut.size(), whole.size());
    EXPECT_EQ (peak (whole, 0, 101), 0.0f);
    EXPECT_GT (peak (whole, 101, 1500), 1e-4f);
    EXPECT_EQ (std::memcmp (whole.data(), cut.data(), whole.size() * sizeof (float)), 0);

    // All three notes ended (none left hanging by the pedal), each at the
    // same sample in both; a voice that sounds to the end of a host block
    // ends on that block's last sample, one earlier than a longer block says.
    ASSERT_EQ (endsWhole.size(), endsCut.size());
    const auto byKey = [] (const auto& a, const auto& b) { return a.second < b.second; };
    std::sort (endsWhole.begin(), endsWhole.end(), byKey);
    std::sort (endsCut.begin(), endsCut.end(), byKey);
    for (std::size_t i = 0; i < endsWhole.size(); ++i)
    {
        EXPECT_EQ (endsWhole[i].second, endsCut[i].second);
        EXPECT_LE (std::llabs ((long long) endsWhole[i].first - (long long) endsCut[i].first), 1) << endsWhole[i].second;
    }
    std::set<int> ended;
    for (const auto& e : endsWhole)
        ended.insert (e.second);
    EXPECT_EQ (ended, (std::set<int> { 60, 64, 67 }));
    EXPECT_EQ (allocationsCounted.load(), 0);
}

// A controller bound in the saved state (as the editor's learn leaves it)
// drives its parameter through the host's MIDI events, and the host hears
// the new value from the same process call, editor open or not.
TEST_F (ClapTest, LearntControllerDrivesItsParameterAndTellsTheHost)
{
    auto first = makeInstance();
    auto blob = first->save();
    ASSERT_GT (blob.size(), 9u);

    // The blob: magic, little-endian text length, the XML on one line, a zero.
    std::string text (blob.begin() + 8, blob.end() - 1);
    const auto end = text.rfind ("</PARAMETERS>");
    ASSERT_NE (end, std::string::npos);
    text.insert (end, "<MIDILEARN><MAP cc=\"21\" param=\"masterVol\"/></MIDILEARN>");
    std::vector<std::uint8_t> bound (blob.begin(), blob.begin() + 4);
    const auto length = (std::uint32_t) text.size();
    for (int i = 0; i < 4; ++i)
        bound.push_back ((std::uint8_t) (length >> (8 * i)));
    bound.insert (bound.end(), text.begin(), text.end());
    bound.push_back (0);

    auto instance = makeInstance();
    TrickleInput in (bound);
    ASSERT_TRUE (instance->state->load (instance->plugin, &in.stream));
    ASSERT_TRUE (instance->start());
    ParamInfo info {};
    ASSERT_TRUE (instance->params->getInfo (instance->plugin, masterVolIndex, &info));

    const auto heard = [&] () -> std::optional<double>
    {
        std::optional<double> value;
        for (std::size_t e = 0; e < instance->out.size(); ++e)
            if (instance->out[e].type == EventType::paramValue)
            {
                const auto& v = instance->out.as<ParamValueEvent> (e);
                if (v.paramId == info.id)
                    value = v.value;
            }
        return value;
    };

    EventList events;
    const std::pair<int, double> moves[] = { { 0, info.minValue }, { 127, info.maxValue } };
    for (const auto& [value, expected] : moves)
    {
        events.clear();
        events.midi (100, 0xb3, 21, (std::uint8_t) value);
        instance->run (256, events);
        EXPECT_DOUBLE_EQ (instance->value (masterVolIndex), expected);
        const auto told = heard();
        ASSERT_TRUE (told.has_value()) << "CC value " << value;
        EXPECT_DOUBLE_EQ (*told, expected);
    }

    // An unbound controller moves nothing and tells nothing; the bindings
    // are saved again.
    events.clear();
    events.midi (10, 0xb0, 22, 0);
    instance->run (256, events);
    EXPECT_FALSE (heard().has_value());
    EXPECT_DOUBLE_EQ (instance->value (masterVolIndex), info.maxValue);
    const auto again = instance->save();
    EXPECT_NE (std::string (again.begin(), again.end()).find ("<MAP cc=\"21\" param=\"masterVol\"/>"), std::string::npos);
}
