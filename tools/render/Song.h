#pragma once

#include "render/TempoMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A MIDI file made ready to play: all tracks merged into one list of
// messages with time stamps in seconds, and the tempo map for the play head.
struct Song
{
    std::vector<juce::MidiMessage> events; // in time order, meta events left out
    TempoMap tempo;
    double lengthSeconds = 0.0; // the last event, meta events (end of track) included
    int numNotes = 0;
};

// Why a file gave no song.
struct SongError
{
    juce::String message;
    bool isTiming = false; // the file reads, but its timing is malformed
};

// Larger MIDI files are refused rather than read into memory.
constexpr size_t maxMidiFileSize = 16u << 20;

// Reads a Standard MIDI File (format 0 or 1, or either in a RIFF RMID
// wrapper). The engine gets exactly the file's events: no note-offs are
// invented, a track's events keep their order, and sysex escape packets
// (F7), which carry no notes, are left out, as are system exclusive
// messages that are not complete and well formed. At one time across tracks, each
// track's leading note-offs (and other events before its first note-on)
// come before the note-ons of every track, so that a key one track lets go
// of where another strikes it sounds. Refused: format 2 (independent
// sequences), malformed events, and malformed timing (0 ticks per quarter
// note or frame, an SMPTE rate other than 24, 25, 29.97 or 30 frames, a
// tempo of 0), which sets isTiming.
bool readSong (const void* data, size_t size, Song& song, SongError& error);

// readSong for a file; pipes (a process substitution) are read too.
bool loadSong (const juce::File& file, Song& song, SongError& error);

// A song made in code, e.g. the demo; time stamps of the file are in ticks.
Song makeSong (const juce::MidiFile& file);

// A short phrase at 120 bpm for trying sounds: four notes and a chord.
juce::MidiFile createDemoMidiFile();
