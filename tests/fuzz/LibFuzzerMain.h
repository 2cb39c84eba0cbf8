#pragma once

// The libFuzzer side of a fuzz target: one-time set-up and the entry point.
// Each fuzz_*.cpp names its harness function with VORLIN_FUZZ_TARGET.

#include "FuzzHarness.h"

namespace juce
{
// JUCE's per-message dispatch on Linux (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vorlinfuzz
{
// For the libFuzzer programs: JUCE and the scratch HOME once per process,
// and a finding turned into the crash that libFuzzer records. JUCE is never
// shut down: a static initialiser would run its shutdown after JUCE's own
// statics are gone.
inline void initialiseProcess()
{
    static const auto* juceLibrary = new juce::ScopedJuceInitialiser_GUI();
    static ScratchHome home { "vorlin-fuzz-home" };
    juce::ignoreUnused (juceLibrary);
}

inline int runOne (Target target, const std::uint8_t* data, std::size_t size)
{
    const auto error = target (data, size);
    // Nothing runs JUCE's message loop here: deliver what the input posted,
    // or it piles up from input to input.
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    if (! error.empty())
    {
        std::fprintf (stderr, "\n==vorlin-fuzz== %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
} // namespace vorlinfuzz

// Sanitizer defaults baked in, so that a run by hand, by tools/fuzz.sh and by
// CTest behave alike: UBSan findings stop the run like crashes do.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vorlinfuzz::initialiseProcess();
    return 0;
}

#define VORLIN_FUZZ_TARGET(function)                                                     \
    extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)   \
    {                                                                                    \
        return vorlinfuzz::runOne (function, data, size);                               \
    }
