// fuzz-preset: a user preset file loaded by name through the preset library, then a save, a reload and a few blocks.
#include "LibFuzzerMain.h"

VORLIN_FUZZ_TARGET (vorlinfuzz::fuzzPreset)
