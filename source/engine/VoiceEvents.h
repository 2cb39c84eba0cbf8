#pragma once

#include <array>
#include <cstdint>

// What happened to the voices during one processBlock, in order: which voice
// each note-on took, and which voices stopped sounding (released to silence,
// faded out, or taken over by a new note), each at its sample in the block
// (an end at the block's length: the voice sounded to its last sample).
// Filled on the audio thread, cleared at the start of every block; a host
// layer that reports note ends (CLAP) reads it right after the block. Fixed capacity, no allocation.
class VoiceEvents
{
public:
    enum class Kind : std::uint8_t { started, ended };

    struct Event
    {
        Kind kind;
        std::int8_t voice;
        std::int16_t note;   // the MIDI note the voice starts or stopped playing
        std::int32_t sample; // within the block: the note-on's position, or the first sample the voice is silent
    };

    // Far more than one block's notes can start: a host layer that renders
    // in slices sees only the notes of one slice.
    static constexpr int capacity = 4096;

    void clear() noexcept
    {
        count = 0;
        lost = 0;
    }

    void add (Kind kind, int voice, int note, int sample) noexcept
    {
        if (count < capacity)
            events[(std::size_t) count++] = Event { kind, (std::int8_t) voice, (std::int16_t) note, (std::int32_t) sample };
        else
            ++lost;
    }

    int size() const noexcept { return count; }
    const Event& operator[] (int i) const noexcept { return events[(std::size_t) i]; }
    const Event* begin() const noexcept { return events.data(); }
    const Event* end() const noexcept { return events.data() + count; }

    // Events that did not fit this block.
    int getLost() const noexcept { return lost; }

private:
    std::array<Event, capacity> events {};
    int count = 0;
    int lost = 0;
};
