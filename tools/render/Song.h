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

// Reads a Standard MIDI File. On failure returns false with the reason.
bool loadSong (const juce::File& file, Song& song, juce::String& error);

// Time stamps of the file are in ticks.
Song makeSong (juce::MidiFile file);

// A short phrase at 120 bpm for trying sounds: four notes and a chord.
juce::MidiFile createDemoMidiFile();
