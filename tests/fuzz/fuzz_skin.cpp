// fuzz-skin: the skin file through VorlinSkin alone: the reader, and for
// some inputs the file's load, palette completion and a theme change.

#include "ScratchHome.h"
#include "SkinFuzzHarness.h"

#include <cstdio>
#include <cstdlib>

// UBSan findings stop the run like crashes do.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The skin goes to the scratch HOME's .config.
    static ScratchHome home { "vorlin-fuzz-home" };
    unsetenv ("XDG_CONFIG_HOME");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto error = vorlinfuzz::fuzzSkin (data, size);
    if (! error.empty())
    {
        std::fprintf (stderr, "\n==vorlin-fuzz== %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
