// fuzz-state-xml: preset and state text through the plain-XML scan, JUCE's
// reader and the state-tree reader, with no processor.
#include "ParserFuzzMain.h"

VORLIN_PARSER_FUZZ_TARGET (vorlinfuzz::fuzzStateXml)
