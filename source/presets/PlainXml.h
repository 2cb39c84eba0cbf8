#pragma once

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
