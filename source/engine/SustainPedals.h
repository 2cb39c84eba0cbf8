#pragma once

#include <cstdint>

// The sustain (CC 64) and sostenuto (CC 66) pedals and the voices they hold,
// as voice bit masks (bit v: voice v). Bookkeeping only: the processor
// releases the voices these calls hand back.
//
// A voice is held from its note-on until it is released; its key is down
// until its note-off. A key let go while the sustain pedal is down, or while
// sostenuto caught it, stays held until that pedal comes up.
//
// The pedals act on every voice whatever its MIDI channel. Per-channel pedals
// (MPE) would keep one of these per channel, or mask what comes back with the
// voices of that channel.
class SustainPedals
{
public:
    using Voices = std::uint32_t;

    static constexpr bool isDown (int controllerValue) noexcept { return controllerValue >= 64; }
    static constexpr Voices bit (int voice) noexcept { return Voices { 1 } << voice; }

    // A note-on gave the voice its key.
    void keyPressed (int voice) noexcept
    {
        held |= bit (voice);
        keysDown |= bit (voice);
        caught &= ~bit (voice);
    }

    // The note-off of the voice's key: true when the voice is to be released
    // now, false when a pedal keeps it.
    bool keyReleased (int voice) noexcept
    {
        keysDown &= ~bit (voice);
        if (sustain || (caught & bit (voice)) != 0)
            return false;
        held &= ~bit (voice);
        return true;
    }

    // The voice holds no key any more (struck again, taken over, released or
    // faded by an all-off): the pedals forget it.
    void forget (int voice) noexcept
    {
        held &= ~bit (voice);
        keysDown &= ~bit (voice);
        caught &= ~bit (voice);
    }

    // Every voice forgotten; the pedals stay where they are.
    void forgetAll() noexcept { held = keysDown = caught = 0; }

    // Pedal moves: the voices to release now.
    Voices setSustain (bool down) noexcept
    {
        sustain = down;
        return down ? 0 : letGo();
    }

    Voices setSostenuto (bool down) noexcept
    {
        if (down == sostenuto)
            return 0; // a second "down" catches nothing new
        sostenuto = down;
        if (down)
        {
            caught = held & keysDown;
            return 0;
        }
        caught = 0;
        return sustain ? 0 : letGo();
    }

    bool isSustainDown() const noexcept { return sustain; }
    bool isSostenutoDown() const noexcept { return sostenuto; }
    Voices heldVoices() const noexcept { return held; }
    // Held with the key up: the pedals keep these sounding.
    Voices pedalHeldVoices() const noexcept { return held & ~keysDown; }

private:
    // Held voices whose key is up and that sostenuto did not catch.
    Voices letGo() noexcept
    {
        const Voices released = held & ~keysDown & ~caught;
        held &= ~released;
        return released;
    }

    Voices held = 0, keysDown = 0, caught = 0;
    bool sustain = false, sostenuto = false;
};
