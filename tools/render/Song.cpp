#include "render/Song.h"

#include <algorithm>

bool loadSong (const juce::File& file, Song& song, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = file.isDirectory() ? "it is a folder" : "no such file";
        return false;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = in.getStatus().getErrorMessage();
        return false;
    }

    juce::MidiFile midi;
    if (! midi.readFrom (in) || midi.getTimeFormat() == 0)
    {
        error = "not a valid Standard MIDI File";
        return false;
    }

    song = makeSong (std::move (midi));
    return true;
}

Song makeSong (juce::MidiFile file)
{
    file.convertTimestampTicksToSeconds();

    Song song;
    juce::MidiMessageSequence tempoEvents;
    file.findAllTempoEvents (tempoEvents);
    for (const auto* e : tempoEvents)
        if (const auto secondsPerQuarter = e->message.getTempoSecondsPerQuarterNote(); secondsPerQuarter > 0.0)
            song.tempo.addChange (e->message.getTimeStamp(), 60.0 / secondsPerQuarter);

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        for (const auto* e : *file.getTrack (t))
        {
            const auto& m = e->message;
            song.lengthSeconds = std::max (song.lengthSeconds, m.getTimeStamp());
            if (m.isMetaEvent())
                continue;
            song.events.push_back (m);
            song.numNotes += m.isNoteOn() ? 1 : 0;
        }
    }

    // Across tracks too, a note-off goes before a note-on at the same time, so
    // that a repeated key is not cut short by its own previous note-off.
    std::stable_sort (song.events.begin(), song.events.end(), [] (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        if (a.getTimeStamp() != b.getTimeStamp())
            return a.getTimeStamp() < b.getTimeStamp();
        return a.isNoteOff() && b.isNoteOn();
    });
    return song;
}

juce::MidiFile createDemoMidiFile()
{
    constexpr int ticksPerBeat = 960;

    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0); // 120 bpm
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);

    juce::MidiMessageSequence notes;
    const auto addNote = [&] (int note, int velocity, double startBeat, double beats)
    {
        notes.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), startBeat * ticksPerBeat);
        notes.addEvent (juce::MidiMessage::noteOff (1, note), (startBeat + beats) * ticksPerBeat);
    };

    // A minor seventh broken upwards, settling on F major seventh.
    addNote (57, 92, 0.0, 0.9);  // A3
    addNote (60, 80, 1.0, 0.9);  // C4
    addNote (64, 88, 2.0, 0.9);  // E4
    addNote (67, 84, 3.0, 0.9);  // G4
    for (const int note : { 53, 57, 60, 64 }) // F3 A3 C4 E4
        addNote (note, 76, 4.0, 3.5);
    notes.addEvent (juce::MidiMessage::endOfTrack(), 8.0 * ticksPerBeat);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);
    file.addTrack (conductor);
    file.addTrack (notes);
    return file;
}
