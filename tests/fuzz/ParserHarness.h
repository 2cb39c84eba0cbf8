#pragma once

// Fuzz targets that drive the file readers alone, without a processor per
// input, so that a run reaches millions of inputs instead of thousands. The
// libFuzzer programs (fuzz_state_xml.cpp, fuzz_midi_file.cpp) and the replay
// of the kept inputs in the unit tests (tests/FuzzRegressionTest.cpp) call
// the same functions. Each returns an empty string when the reader behaved,
// or what went wrong.
//
// Needs on the include path: source/ and tools/ (vorlin-render-lib).

#include "presets/PlainXml.h"
#include "presets/PresetManager.h"
#include "render/MidiBlockScheduler.h"
#include "render/Song.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vorlinfuzz
{
// Levels of elements below and including `root`, counted without recursion
// (a reader that disagrees with the scan may have built thousands).
inline int elementDepth (const juce::XmlElement& root)
{
    int deepest = 0;
    std::vector<std::pair<const juce::XmlElement*, int>> stack { { &root, 1 } };
    while (! stack.empty())
    {
        const auto [element, depth] = stack.back();
        stack.pop_back();
        deepest = std::max (deepest, depth);
        for (const auto* child : element->getChildIterator())
            if (! child->isTextElement())
                stack.emplace_back (child, depth + 1);
    }
    return deepest;
}

// Where two trees first differ, by type, properties as text and children.
inline std::string treeDifference (const juce::ValueTree& a, const juce::ValueTree& b, const std::string& path = "")
{
    const auto here = path + "/" + a.getType().toString().toStdString();
    if (a.getType() != b.getType())
        return here + ": type " + b.getType().toString().toStdString();
    if (a.getNumProperties() != b.getNumProperties())
        return here + ": " + std::to_string (a.getNumProperties()) + " vs " + std::to_string (b.getNumProperties()) + " properties";
    for (int i = 0; i < a.getNumProperties(); ++i)
    {
        const auto name = a.getPropertyName (i);
        if (! b.hasProperty (name) || a[name].toString() != b[name].toString())
            return here + " @" + name.toString().toStdString() + ": \"" + a[name].toString().toStdString() + "\" vs \""
                   + b[name].toString().toStdString() + "\"";
    }
    if (a.getNumChildren() != b.getNumChildren())
        return here + ": " + std::to_string (a.getNumChildren()) + " vs " + std::to_string (b.getNumChildren()) + " children";
    for (int i = 0; i < a.getNumChildren(); ++i)
        if (auto d = treeDifference (a.getChild (i), b.getChild (i), here + "[" + std::to_string (i) + "]"); ! d.empty())
            return d;
    return {};
}

//==============================================================================
// fuzz-state-xml: the input as the text of a preset file or a saved state,
// through the plain-XML scan, JUCE's reader and the state-tree reader.
inline std::string fuzzStateXml (const std::uint8_t* data, std::size_t size)
{
    const juce::Identifier type ("PARAMETERS");
    const std::string text (reinterpret_cast<const char*> (data), size); // zero-terminated
    const auto textSize = std::strlen (text.c_str());

    // What the scan takes, JUCE's reader reads; nothing deeper than allowed.
    // (With no byte-order mark, parseXml reads exactly this text.)
    const bool plain = isWellFormedUtf8 (text.c_str(), textSize) && isPlainXml (text.c_str(), maxXmlNesting);
    const auto xml = parseXml (data, size);
    if (plain && xml == nullptr)
        return "the scan took text that JUCE's reader refuses";
    if (xml == nullptr)
        return {};
    if (const auto depth = elementDepth (*xml); depth > maxXmlNesting)
        return "JUCE's reader built " + std::to_string (depth) + " levels where the scan allows " + std::to_string (maxXmlNesting);

    const auto tree = PresetManager::stateTreeFromXml (*xml, type);
    if (! tree.isValid())
        return {};
    if (tree.getType() != type)
        return "the state tree is not typed PARAMETERS";

    // As a preset file writes it or as a saved state does (one of the two,
    // by the input's length, to keep each run short), it reads back as the
    // same tree.
    const auto format = size % 2 == 0 ? juce::XmlElement::TextFormat() : juce::XmlElement::TextFormat().singleLine();
    {
        const auto written = tree.createXml()->toString (format);
        const auto again = parseXml (written);
        if (again == nullptr)
            return "the reader refuses what the writer wrote: " + written.substring (0, 200).toStdString();
        const auto reread = PresetManager::stateTreeFromXml (*again, type);
        if (! reread.isValid())
            return "the state-tree reader refuses what the writer wrote";
        if (auto d = treeDifference (tree, reread); ! d.empty())
            return "the tree changes through writing and reading: " + d;
    }
    return {};
}

//==============================================================================
// fuzz-midi-file: the first byte picks a sample rate and block size, the
// rest is a MIDI file for vorlin-render: the reader, then the scheduler over
// the whole song (blocks without events are skipped).
inline std::string fuzzMidiFile (const std::uint8_t* data, std::size_t size)
{
    static constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    static constexpr int blockSizes[] = { 1, 7, 64, 256, 1000, 4096, 8192 };
    constexpr double maxLength = 3600.0; // the tool's default --max-length
    if (size == 0)
        return {};
    const double rate = rates[data[0] % 5];
    const int blockSize = blockSizes[(data[0] >> 3) % 7];

    Song song;
    SongError error;
    if (! readSong (data + 1, size - 1, song, error))
        return error.message.isEmpty() ? "a file refused without a reason" : "";

    // Finite times in order within the song; channel messages and complete
    // sysex only, as the file's bytes say.
    if (! std::isfinite (song.lengthSeconds) || song.lengthSeconds < 0.0)
        return "song length " + std::to_string (song.lengthSeconds);
    double previous = 0.0;
    int notes = 0;
    for (size_t i = 0; i < song.events.size(); ++i)
    {
        const auto& m = song.events[i];
        const auto t = m.getTimeStamp();
        if (! std::isfinite (t) || t < previous || t > song.lengthSeconds)
            return "event " + std::to_string (i) + " at " + std::to_string (t) + " s in a song of " + std::to_string (song.lengthSeconds) + " s";
        previous = t;
        const auto* raw = m.getRawData();
        const int n = m.getRawDataSize();
        if (raw[0] == 0xf0)
        {
            if (n < 2 || raw[n - 1] != 0xf7 || ! std::all_of (raw + 1, raw + n - 1, [] (std::uint8_t b) { return b < 0x80; }))
                return "a sysex that is not well formed reaches the engine";
        }
        else
        {
            if (raw[0] < 0x80 || raw[0] >= 0xf0 || n != juce::MidiMessage::getMessageLengthFromFirstByte (raw[0]))
                return "event " + std::to_string (i) + " is not a channel message";
            for (int b = 1; b < n; ++b)
                if (raw[b] >= 0x80)
                    return "event " + std::to_string (i) + " has a data byte above 127";
        }
        notes += m.isNoteOn() ? 1 : 0;
        const auto bpm = song.tempo.bpmAt (t);
        if (! std::isfinite (bpm) || bpm <= 0.0 || ! std::isfinite (song.tempo.quarterNotesAt (t)))
            return "the play head's tempo at " + std::to_string (t) + " s is " + std::to_string (bpm);
    }
    if (notes != song.numNotes)
        return "numNotes " + std::to_string (song.numNotes) + ", note-ons " + std::to_string (notes);
    if (song.lengthSeconds > maxLength)
        return {}; // refused up front by the tool

    // Each event once, in order, in the block that holds its sample.
    const MidiBlockScheduler scheduler (song.events, rate);
    const auto end = MidiBlockScheduler::toSamples (song.lengthSeconds, rate);
    juce::MidiBuffer buffer;
    juce::int64 position = 0;
    size_t next = 0;
    while (next < song.events.size())
    {
        const auto sample = MidiBlockScheduler::toSamples (song.events[next].getTimeStamp(), rate);
        if (sample > end)
            return "event " + std::to_string (next) + " lies after the song's end";
        position = std::max (position, sample / blockSize * blockSize);
        buffer.clear();
        scheduler.fillBlock (position, blockSize, buffer);
        if (buffer.isEmpty())
            return "event " + std::to_string (next) + " is not handed over in the block at " + std::to_string (position);
        for (const auto meta : buffer)
        {
            if (next >= song.events.size())
                return "more events handed over than the song holds";
            const auto& expected = song.events[next];
            if (position + meta.samplePosition != MidiBlockScheduler::toSamples (expected.getTimeStamp(), rate))
                return "event " + std::to_string (next) + " handed over at the wrong sample";
            if (meta.numBytes != expected.getRawDataSize() || std::memcmp (meta.data, expected.getRawData(), (size_t) meta.numBytes) != 0)
                return "event " + std::to_string (next) + " handed over with other bytes";
            ++next;
        }
        position += blockSize;
    }
    buffer.clear();
    scheduler.fillBlock (position, blockSize, buffer);
    if (! buffer.isEmpty())
        return "events handed over after the last one";
    return {};
}

//==============================================================================
// The targets by name (as in tests/fuzz/corpus/<name>), for the replay test.
struct ParserTarget
{
    const char* name;
    std::string (*run) (const std::uint8_t*, std::size_t);
};

inline constexpr ParserTarget parserTargets[] {
    { "state-xml", fuzzStateXml },
    { "midi-file", fuzzMidiFile },
};
} // namespace vorlinfuzz
