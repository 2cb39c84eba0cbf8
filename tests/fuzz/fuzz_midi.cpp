// fuzz-midi: MIDI events, block sizes and parameter changes driving processBlock.
#include "LibFuzzerMain.h"

VORLIN_FUZZ_TARGET (vorlinfuzz::fuzzMidi)
