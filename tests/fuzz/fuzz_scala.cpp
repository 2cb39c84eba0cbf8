// fuzz-scala: the Scala readers alone. The input is a scale file, a NUL, then
// a keyboard mapping file (no NUL: the whole input is tried as both). Every
// input must parse or say which line is wrong, and a tuning built from what
// parses must give every mapped key a finite, positive pitch.

#include "engine/ScalaTuning.h"
#include "engine/TuningTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace
{
[[noreturn]] void finding (const char* what, int key = -1)
{
    std::fprintf (stderr, "\n==vorlin-fuzz== %s %d\n", what, key);
    std::abort();
}

template <typename Result>
void checkError (const Result& r)
{
    if (! r.ok() && r.error.empty())
        finding ("a refusal without a reason");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view input (reinterpret_cast<const char*> (data), size);
    const auto split = input.find ('\0');
    const auto sclText = input.substr (0, split);
    const auto kbmText = split == std::string_view::npos ? input : input.substr (split + 1);

    const auto scale = Scala::parseScale (sclText);
    const auto mapping = Scala::parseMapping (kbmText);
    checkError (scale);
    checkError (mapping);
    if (! scale.ok())
        return 0;

    const auto table = TuningTable::fromScala (*scale.value, mapping.ok() ? *mapping.value : Scala::standardMapping());
    for (int key = 0; key < TuningTable::numKeys; ++key)
        if (table.isMapped (key))
        {
            const double hz = table.frequencyFor (key);
            if (! std::isfinite (hz) || hz <= 0.0)
                finding ("a mapped key without a finite positive pitch", key);
        }
    return 0;
}
