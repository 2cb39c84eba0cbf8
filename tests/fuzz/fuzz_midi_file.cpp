// fuzz-midi-file: vorlin-render's MIDI file reader and block scheduler.
#include "ParserFuzzMain.h"

VORLIN_PARSER_FUZZ_TARGET (vorlinfuzz::fuzzMidiFile)
