// fuzz-state: the host's saved-state blob through setStateInformation, then a save and a few blocks.
#include "LibFuzzerMain.h"

VORLIN_FUZZ_TARGET (vorlinfuzz::fuzzState)
