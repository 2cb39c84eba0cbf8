// With an editor open, a host automating every parameter in every block
// on its audio thread: the audio thread allocates nothing (a parameter
// attachment would post a message from there, and the message queue
// grows with realloc, which a count of operator new alone does not see),
// and the editor shows the values at its next tick.

#include "EditorFixture.h"
#include "SanitizerBuild.h"

#include <atomic>
#include <cmath>
#include <thread>

// Every heap allocation on a thread that asks for counting: malloc and
// its relatives replaced for the test program (operator new ends there
// too), or, when a sanitizer owns the allocator, its allocation hook.
extern "C"
{
#ifdef VORLIN_SANITIZER_ALLOCATOR
int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t), void (*) (const volatile void*));
#else
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
#endif
}

namespace
{
thread_local bool countHere = false;
std::atomic<long> heapAllocations { 0 };

inline void noteAllocation()
{
    if (countHere)
        heapAllocations.fetch_add (1, std::memory_order_relaxed);
}

// Counts this thread's heap allocations while alive.
struct CountThisThread
{
    CountThisThread() { heapAllocations = 0; countHere = true; }
    ~CountThisThread() { countHere = false; }
    long allocations() const { return heapAllocations.load(); }
};
} // namespace

namespace juce
{
// JUCE's own dispatch of one message (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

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
    *out = __libc_memalign (a, n);
    return *out != nullptr ? 0 : 12;   // ENOMEM
}
}
#endif

namespace
{
// A block of host automation: every parameter moves, as a host's events
// reach them (value, then listeners), then the block renders.
void automateAndRender (VorlinV2AudioProcessor& processor, int blocks, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const auto& params = processor.getParameters();
    for (int block = 0; block < blocks; ++block)
    {
        for (int i = 0; i < params.size(); ++i)
        {
            const float v = (float) std::fmod (0.1 + 0.37 * block + 0.013 * i, 1.0);
            params[i]->setValue (v);
            params[i]->sendValueChangedMessageToListeners (v);
        }
        processor.processBlock (buffer, midi);
    }
}
} // namespace

class EditorRealTime : public EditorFixture
{
protected:
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;

    void SetUp() override
    {
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    long allocationsOnAnAudioThread (int blocks)
    {
        // Nothing dispatches messages in a test: drain what earlier code
        // posted, so the queue is back to its running size.
        for (int i = 0; i < 100000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        long allocations = -1;
        std::thread audio ([&]
        {
            CountThisThread count;
            automateAndRender (processor, blocks, buffer, midi);
            allocations = count.allocations();
        });
        audio.join();
        return allocations;
    }
};

TEST_F (EditorRealTime, HostAutomationWithTheEditorOpenAllocatesNothingOnTheAudioThread)
{
    auto& e = open();
    e.refreshDisplays();
    EXPECT_EQ (allocationsOnAnAudioThread (48), 0);

    e.refreshDisplays();
    auto* master = processor.apvts.getParameter ("masterVol");
    EXPECT_NEAR (e.getKnob (13).getValue(), master->convertFrom0to1 (master->getValue()), 1e-4);
}

TEST_F (EditorRealTime, TheCountSeesWhatParameterAttachmentsWouldDo)
{
    // The same automation with JUCE's attachments on every parameter: they
    // post from the audio thread. Shows the count can see it.
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> attachments;
    for (auto* p : processor.getParameters())
    {
        sliders.push_back (std::make_unique<juce::Slider>());
        attachments.push_back (std::make_unique<juce::SliderParameterAttachment> (*dynamic_cast<juce::RangedAudioParameter*> (p), *sliders.back()));
    }
    EXPECT_GT (allocationsOnAnAudioThread (4), 0);
}
