// fuzz-clap-state: the CLAP state stream, read and written in host-chosen pieces.
#include "LibFuzzerMain.h"

VORLIN_FUZZ_TARGET (vorlinfuzz::fuzzClapState)
