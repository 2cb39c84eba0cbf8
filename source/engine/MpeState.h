#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// What the MIDI channels say about per-note expression: MPE's lower zone
// (manager channel 1, member channels 2 to 1 + members), each channel's bend,
// pressure and CC 74, the bend ranges, and the registered-parameter messages
// that set them. Audio thread; channels are 0-based here (0 is MIDI channel 1).
//
// MPE is on when the mpeEnabled setting is on (all fifteen member channels)
// or when the manager channel configured a zone (RPN 6); a configuration with
// no members turns it off. A configuration message holds until the setting
// is changed again. Whether MPE is on is published for other threads.
class MpeState
{
public:
    static constexpr int numChannels = 16;
    static constexpr int managerChannel = 0;
    static constexpr float defaultMemberRange = 48.0f; // semitones
    static constexpr float defaultManagerRange = 2.0f;

    // What a message changed, for the processor to pass on.
    enum class Change
    {
        none,
        channel,        // pressure, timbre or bend of member `channel`'s notes
        everyVoice,     // the shared pressure or timbre, or the member bend range
        managerRange,   // the shared pitch bend's range
        configuration   // MPE turned on or off, or the zone changed
    };
    struct Result
    {
        Change change = Change::none;
        int channel = -1;
    };

    // The setting as the parameter holds it; a change of it ends any
    // configuration a message made. True when that turned MPE on or off.
    bool setEnabledSetting (bool on) noexcept;
    bool isActive() const noexcept { return active; }
    bool isMember (int channel) const noexcept { return active && channel >= 1 && channel <= memberCount; }
    // For the message thread and the editor.
    bool isActivePublished() const noexcept { return published.load (std::memory_order_relaxed); }

    // Polyphonic pressure, channel pressure, controllers and bends. Bends
    // on channels that are not members are the shared bend, left to the
    // caller (Result none); so is everything with MPE off but the shared
    // pressure and timbre and the registered-parameter bookkeeping.
    Result handle (int status, int channel, int data1, int data2) noexcept;

    // Per member channel: the notes' own bend in semitones; pressure and
    // timbre, or a negative number while the channel sent none.
    float memberBendSemitones (int channel) const noexcept;
    float channelPressure (int channel) const noexcept { return isMember (channel) ? channels[(std::size_t) channel].pressure : -1.0f; }
    float channelTimbre (int channel) const noexcept { return isMember (channel) ? channels[(std::size_t) channel].timbre : -1.0f; }

    // Shared by every note: channel pressure and CC 74 on any channel with MPE
    // off, on the manager (or a channel outside the zone) with MPE on.
    float sharedPressure() const noexcept { return pressure; }
    float sharedTimbre() const noexcept { return timbre; }

    // Range of the shared bend: the setting, or what RPN 0 on the manager
    // channel set while MPE is on.
    float sharedBendRange (float settingRange) const noexcept { return active && managerRange >= 0.0f ? managerRange : settingRange; }

private:
    struct Channel
    {
        float bend = 0.0f;       // -1 to 1
        float pressure = -1.0f;
        float timbre = -1.0f;
        int rpnMsb = 127, rpnLsb = 127; // 127/127 is the null parameter
        int dataMsb = -1;
    };

    Result controller (int channel, int number, int value) noexcept;
    Result dataEntry (int channel, int lsb) noexcept;
    void configure (int members) noexcept;
    void resetChannels() noexcept;
    void publish() noexcept { published.store (active, std::memory_order_relaxed); }

    std::array<Channel, numChannels> channels {};
    bool setting = false;
    bool configured = false; // a configuration message decides, not the setting
    bool active = false;
    int memberCount = 15;
    float memberRange = defaultMemberRange;
    float managerRange = -1.0f; // none set: the setting's
    float pressure = 0.0f;
    float timbre = 0.0f;
    std::atomic<bool> published { false };
};
