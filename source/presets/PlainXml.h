#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

// The plain XML that preset files and saved states are made of: an optional
// "<?xml ...?>" declaration, then one element; elements with quoted
// attributes and matching end tags, text, comments, and the five named and
// the numeric character references. JUCE 7's reader is lenient in ways
// hostile text turns against it: it loops forever on a processing
// instruction inside an element, recurses once per level, steps over the
// character after a malformed reference (a quote or a "<" included) and
// reads a document type's entities as elements. Text outside this subset is
// refused before the reader sees it; inside it, the reader and this check
// agree on every element, so the depth limit holds.
//
// `text` is zero-terminated UTF-8. Names are ASCII.
bool isPlainXml (const char* text, int maxDepth);

// True when the bytes up to the first zero (or `size`) are well-formed
// UTF-8: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF. JUCE's own check passes overlong
// forms, which its strings then write back as other bytes, and its decoder
// steps past the end of a cut sequence.
bool isWellFormedUtf8 (const char* text, size_t size);

// Levels of elements the instrument's files may nest (they use two). JUCE's
// reader recurses once per level: a few thousand overflow the stack.
constexpr int maxXmlNesting = 32;

// juce::parseXML for plain XML (isPlainXml, at most maxXmlNesting levels)
// in well-formed UTF-8; nothing for anything else.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

// The same for the bytes of a file or a state blob, read up to the first
// zero byte. A leading UTF-8 byte-order mark, which some editors write, is
// skipped; any other encoding is refused.
std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size);
