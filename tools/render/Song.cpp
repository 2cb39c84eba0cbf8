#include "render/Song.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const notMidi = "not a valid Standard MIDI File";

std::uint32_t bigEndian (const std::uint8_t* p, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    return value;
}

std::uint32_t littleEndian32 (const std::uint8_t* p)
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

struct Bytes
{
    const std::uint8_t* p;
    const std::uint8_t* end;

    size_t left() const noexcept { return (size_t) (end - p); }

    // A variable-length quantity: at most four bytes, so at most 0x0FFFFFFF.
    bool readVariableLength (std::uint32_t& value) noexcept
    {
        value = 0;
        for (int i = 0; i < 4 && p < end; ++i)
        {
            const auto b = *p++;
            value = (value << 7) | (b & 0x7fu);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }
};

struct TrackEvent
{
    std::uint64_t tick;
    int track, index;
    bool leading; // no note-on of its own track before it at its tick
    juce::MidiMessage message;
};

struct TempoChange
{
    std::uint64_t tick;
    int track, index;
    std::uint32_t microsecondsPerQuarter;
};

struct TrackReader
{
    std::vector<TrackEvent>& events;
    std::vector<TempoChange>& tempos;
    std::uint64_t& lastTick;
    SongError& error;

    bool fail (const juce::String& message, bool timing = false)
    {
        error = { message, timing };
        return false;
    }

    bool read (Bytes in, int track)
    {
        const auto where = [track] { return juce::String (notMidi) + " (track " + juce::String (track + 1); };
        const auto cutShort = [&] { return fail (where() + " is cut short)"); };

        std::uint64_t tick = 0;
        std::uint64_t noteOnTick = ~(std::uint64_t) 0;
        std::uint8_t running = 0;
        int index = 0;
        while (in.p < in.end)
        {
            std::uint32_t delta = 0;
            if (! in.readVariableLength (delta))
                return cutShort();
            tick += delta;
            if (in.p == in.end)
                break; // a last delta with nothing after it: no event

            const auto status = *in.p;
            if (status == 0xff || status == 0xf0 || status == 0xf7)
            {
                ++in.p;
                std::uint8_t type = 0;
                if (status == 0xff)
                {
                    if (in.left() < 1)
                        return cutShort();
                    type = *in.p++;
                }
                std::uint32_t length = 0;
                if (! in.readVariableLength (length) || length > in.left())
                    return cutShort();
                const auto* data = in.p;
                in.p += length;
                lastTick = std::max (lastTick, tick);

                if (status == 0xff && type == 0x2f)
                    break; // end of track: what follows is not played
                if (status == 0xff && type == 0x51 && length == 3)
                {
                    const auto microseconds = bigEndian (data, 3);
                    if (microseconds == 0)
                        return fail ("malformed timing: a tempo of 0 microseconds per quarter note", true);
                    tempos.push_back ({ tick, track, index++, microseconds });
                }
                // A complete system exclusive message (7-bit data, then F7)
                // is handed over; the parts of a divided one, malformed ones
                // and escape packets (F7), which carry sysex continuations or
                // real-time bytes, are not.
                if (status == 0xf0 && length > 0 && data[length - 1] == 0xf7
                    && std::all_of (data, data + length - 1, [] (std::uint8_t b) { return b < 0x80; }))
                {
                    std::vector<std::uint8_t> sysex { 0xf0 };
                    sysex.insert (sysex.end(), data, data + length);
                    events.push_back ({ tick, track, index++, noteOnTick != tick, juce::MidiMessage (sysex.data(), (int) sysex.size()) });
                }
                continue;
            }

            if (status > 0xf0)
                return fail (where() + " holds a bare system message at tick " + juce::String ((juce::int64) tick) + ")");
            if ((status & 0x80) != 0)
            {
                running = status;
                ++in.p;
            }
            else if (running == 0)
            {
                return fail (where() + " has data without a status byte at tick " + juce::String ((juce::int64) tick) + ")");
            }

            const int kind = running & 0xf0;
            const size_t numData = kind == 0xc0 || kind == 0xd0 ? 1 : 2;
            if (in.left() < numData)
                return cutShort();
            for (size_t i = 0; i < numData; ++i)
                if ((in.p[i] & 0x80) != 0)
                    return fail (where() + " has a status byte where data belongs at tick " + juce::String ((juce::int64) tick) + ")");

            const auto message = numData == 1 ? juce::MidiMessage (running, in.p[0]) : juce::MidiMessage (running, in.p[0], in.p[1]);
            in.p += numData;
            // Leading: before the track's first note-on at this tick.
            if (message.isNoteOn())
                noteOnTick = tick;
            events.push_back ({ tick, track, index++, noteOnTick != tick, message });
            lastTick = std::max (lastTick, tick);
        }
        return true;
    }
};

// Ticks to seconds: a fixed rate (SMPTE), or quarter notes at the tempo in
// force (changes sorted; at one tick the last one counts).
class TickClock
{
public:
    TickClock (double fixedSecondsPerTick, int ticksPerQuarter, const std::vector<TempoChange>& tempos)
        : fixed (fixedSecondsPerTick), perQuarter (ticksPerQuarter)
    {
        if (fixed > 0.0)
            return;
        std::uint64_t tick = 0;
        double seconds = 0.0, secondsPerTick = 0.5 / perQuarter; // 120 bpm until the first change
        for (const auto& t : tempos)
        {
            seconds += (double) (t.tick - tick) * secondsPerTick;
            tick = t.tick;
            secondsPerTick = t.microsecondsPerQuarter * 1.0e-6 / perQuarter;
            if (! segments.empty() && segments.back().tick == tick)
                segments.back().secondsPerTick = secondsPerTick;
            else
                segments.push_back ({ tick, seconds, secondsPerTick });
        }
        if (segments.empty() || segments.front().tick != 0)
            segments.insert (segments.begin(), { 0, 0.0, 0.5 / perQuarter });
    }

    double seconds (std::uint64_t tick) const
    {
        if (fixed > 0.0)
            return (double) tick * fixed;
        const auto s = std::upper_bound (segments.begin(), segments.end(), tick,
                                         [] (std::uint64_t t, const Segment& seg) { return t < seg.tick; }) - 1;
        return s->seconds + (double) (tick - s->tick) * s->secondsPerTick;
    }

private:
    struct Segment
    {
        std::uint64_t tick;
        double seconds, secondsPerTick;
    };

    double fixed;
    int perQuarter;
    std::vector<Segment> segments;
};

// The MIDI file inside a RIFF RMID wrapper: its "data" chunk.
bool unwrapRiff (const std::uint8_t*& data, size_t& size)
{
    if (size < 12 || std::memcmp (data, "RIFF", 4) != 0 || std::memcmp (data + 8, "RMID", 4) != 0)
        return false;
    // (The pad byte after an odd chunk may lie past the end: at can pass size.)
    for (size_t at = 12; at <= size && size - at >= 8;)
    {
        const auto length = (size_t) littleEndian32 (data + at + 4);
        if (std::memcmp (data + at, "data", 4) == 0)
        {
            data += at + 8;
            size = std::min (length, size - at - 8);
            return true;
        }
        if (length > size - at - 8)
            break;
        at += 8 + length + (length & 1);
    }
    return false;
}
} // namespace

bool readSong (const void* bytes, size_t size, Song& song, SongError& error)
{
    auto data = static_cast<const std::uint8_t*> (bytes);
    unwrapRiff (data, size);
    const auto refuse = [&error] (const juce::String& message, bool timing = false)
    {
        error = { message, timing };
        return false;
    };

    if (data == nullptr || size < 14 || std::memcmp (data, "MThd", 4) != 0)
        return refuse (notMidi);
    const auto headerLength = bigEndian (data + 4, 4);
    if (headerLength < 6 || headerLength > size - 8)
        return refuse (notMidi);
    const auto format = bigEndian (data + 8, 2);
    const auto numTracks = (int) bigEndian (data + 10, 2);
    const auto division = bigEndian (data + 12, 2);
    if (format > 2 || (format == 0 && numTracks != 1))
        return refuse (notMidi);
    if (format == 2)
        return refuse ("it is a format 2 file (independent sequences, with no single timeline to render)");

    double fixedSecondsPerTick = 0.0;
    int ticksPerQuarter = 0;
    if ((division & 0x8000) != 0)
    {
        const int frames = -(int) (std::int8_t) (division >> 8);
        const int ticksPerFrame = (int) (division & 0xff);
        if (frames != 24 && frames != 25 && frames != 29 && frames != 30)
            return refuse ("malformed timing: an SMPTE division of " + juce::String (frames)
                               + " frames a second (24, 25, 29.97 and 30 exist)", true);
        if (ticksPerFrame == 0)
            return refuse ("malformed timing: an SMPTE division of 0 ticks per frame", true);
        const double framesPerSecond = frames == 29 ? 30000.0 / 1001.0 : (double) frames;
        fixedSecondsPerTick = 1.0 / (framesPerSecond * ticksPerFrame);
    }
    else if (division == 0)
    {
        return refuse ("malformed timing: a division of 0 ticks per quarter note", true);
    }
    else
    {
        ticksPerQuarter = (int) division;
    }

    std::vector<TrackEvent> events;
    std::vector<TempoChange> tempos;
    std::uint64_t lastTick = 0;
    TrackReader reader { events, tempos, lastTick, error };
    int tracksRead = 0;
    size_t at = 8 + headerLength;
    for (; size - at >= 8; )
    {
        const auto length = (size_t) bigEndian (data + at + 4, 4);
        if (length > size - at - 8)
            return refuse (notMidi);
        if (std::memcmp (data + at, "MTrk", 4) == 0)
            if (! reader.read ({ data + at + 8, data + at + 8 + length }, tracksRead++))
                return false;
        at += 8 + length;
    }
    if (at != size || tracksRead != numTracks)
        return refuse (notMidi);

    std::stable_sort (events.begin(), events.end(), [] (const TrackEvent& a, const TrackEvent& b)
    {
        if (a.tick != b.tick)
            return a.tick < b.tick;
        if (a.leading != b.leading)
            return a.leading;
        return a.track != b.track ? a.track < b.track : a.index < b.index;
    });
    std::stable_sort (tempos.begin(), tempos.end(), [] (const TempoChange& a, const TempoChange& b)
    {
        return a.tick != b.tick ? a.tick < b.tick : (a.track != b.track ? a.track < b.track : a.index < b.index);
    });

    const TickClock clock (fixedSecondsPerTick, ticksPerQuarter, tempos);
    Song result;
    for (const auto& t : tempos)
        result.tempo.addChange (clock.seconds (t.tick), 60.0e6 / t.microsecondsPerQuarter);

    result.events.reserve (events.size());
    for (auto& e : events)
    {
        e.message.setTimeStamp (clock.seconds (e.tick));
        result.numNotes += e.message.isNoteOn() ? 1 : 0;
        result.events.push_back (std::move (e.message));
    }
    result.lengthSeconds = clock.seconds (lastTick);
    if (! std::isfinite (result.lengthSeconds))
        return refuse ("malformed timing: times that are not finite", true);

    song = std::move (result);
    return true;
}

bool loadSong (const juce::File& file, Song& song, SongError& error)
{
    const auto path = file.getFullPathName().toStdString();
    const auto refuse = [&error] (const juce::String& message)
    {
        error = { message, false };
        return false;
    };

    struct stat st {};
    if (::stat (path.c_str(), &st) != 0)
        return refuse (errno == ENOENT || errno == ENOTDIR ? juce::String ("no such file") : juce::String (std::strerror (errno)).toLowerCase());
    if (S_ISDIR (st.st_mode))
        return refuse ("it is a folder");

    const int fd = ::open (path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse (juce::String (std::strerror (errno)).toLowerCase());

    // Read to its end, which a pipe reaches when its writer is done; a
    // device that never ends (/dev/zero) stops at the cap.
    std::vector<std::uint8_t> bytes (maxMidiFileSize + 1);
    size_t total = 0;
    int readError = 0;
    while (total < bytes.size())
    {
        const auto n = ::read (fd, bytes.data() + total, bytes.size() - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            readError = errno;
        if (n <= 0)
            break;
        total += (size_t) n;
    }
    ::close (fd);
    if (readError != 0)
        return refuse (juce::String (std::strerror (readError)).toLowerCase());
    if (total > maxMidiFileSize)
        return refuse ("it is larger than " + juce::String ((int) (maxMidiFileSize >> 20)) + " MiB");
    return readSong (bytes.data(), total, song, error);
}

Song makeSong (const juce::MidiFile& file)
{
    juce::MemoryOutputStream bytes;
    Song song;
    SongError error;
    const bool read = file.writeTo (bytes) && readSong (bytes.getData(), bytes.getDataSize(), song, error);
    jassert (read);
    juce::ignoreUnused (read);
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
