#pragma once

// The libFuzzer side of a parser target: a finding becomes the crash that
// libFuzzer records. Each fuzz_*.cpp names its harness function with
// VORLIN_PARSER_FUZZ_TARGET. Nothing here needs JUCE's message system.

#include "ParserHarness.h"

#include <cstdio>
#include <cstdlib>

// As in LibFuzzerMain.h: UBSan findings stop the run like crashes do.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

#define VORLIN_PARSER_FUZZ_TARGET(function)                                               \
    extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)   \
    {                                                                                    \
        const auto error = function (data, size);                                       \
        if (! error.empty())                                                             \
        {                                                                                \
            std::fprintf (stderr, "\n==vorlin-fuzz== %s\n", error.c_str());              \
            std::abort();                                                                \
        }                                                                                \
        return 0;                                                                        \
    }
