#include "engine/MpeState.h"

#include <algorithm>

namespace
{
constexpr int timbreController = 74;
constexpr int dataEntryMsb = 6, dataEntryLsb = 38;
constexpr int nrpnLsb = 98, nrpnMsb = 99, rpnLsb = 100, rpnMsb = 101;
constexpr int nullParameter = 127;

float unit (int value) { return (float) value / 127.0f; }
} // namespace

bool MpeState::setEnabledSetting (bool on) noexcept
{
    if (on == setting)
        return false;
    setting = on;
    configured = false;
    memberCount = 15;
    const bool changed = active != setting;
    if (changed)
    {
        active = setting;
        resetChannels();
    }
    publish();
    return changed;
}

void MpeState::resetChannels() noexcept
{
    for (auto& c : channels)
    {
        c.bend = 0.0f;
        c.pressure = c.timbre = -1.0f;
    }
    memberRange = defaultMemberRange;
    managerRange = -1.0f;
}

void MpeState::configure (int members) noexcept
{
    // A configuration resets the zone's channels and ranges, as the MPE
    // message defines; the shared range returns to the setting.
    configured = true;
    memberCount = std::clamp (members, 0, 15);
    active = memberCount > 0;
    resetChannels();
    publish();
}

float MpeState::memberBendSemitones (int channel) const noexcept
{
    return isMember (channel) ? channels[(size_t) channel].bend * memberRange : 0.0f;
}

MpeState::Result MpeState::handle (int status, int channel, int data1, int data2) noexcept
{
    if (channel < 0 || channel >= numChannels)
        return {};
    switch (status & 0xf0)
    {
        case 0xd0:
            if (isMember (channel))
            {
                channels[(size_t) channel].pressure = unit (data1);
                return { Change::channel, channel };
            }
            pressure = unit (data1);
            return { Change::everyVoice, -1 };

        case 0xe0:
            if (! isMember (channel))
                return {};
            channels[(size_t) channel].bend = std::clamp ((float) ((data2 * 128 + data1) - 8192) / 8192.0f, -1.0f, 1.0f);
            return { Change::channel, channel };

        case 0xb0:
            return controller (channel, data1, data2);

        default:
            return {};
    }
}

MpeState::Result MpeState::controller (int channel, int number, int value) noexcept
{
    auto& c = channels[(size_t) channel];
    switch (number)
    {
        case timbreController:
            if (isMember (channel))
            {
                c.timbre = unit (value);
                return { Change::channel, channel };
            }
            timbre = unit (value);
            return { Change::everyVoice, -1 };

        case rpnMsb: c.rpnMsb = value; c.dataMsb = -1; return {};
        case rpnLsb: c.rpnLsb = value; c.dataMsb = -1; return {};
        case nrpnMsb:
        case nrpnLsb:
            // Data entry now belongs to a non-registered parameter.
            c.rpnMsb = c.rpnLsb = nullParameter;
            c.dataMsb = -1;
            return {};

        case dataEntryMsb:
            c.dataMsb = value;
            return dataEntry (channel, -1);

        case dataEntryLsb:
            return c.dataMsb >= 0 ? dataEntry (channel, value) : Result {};

        default:
            return {};
    }
}

MpeState::Result MpeState::dataEntry (int channel, int lsb) noexcept
{
    const auto& c = channels[(size_t) channel];
    if (c.rpnMsb != 0)
        return {};

    // RPN 6, the MPE configuration: the lower zone's on the manager channel.
    if (c.rpnLsb == 6)
    {
        if (channel != managerChannel || lsb >= 0)
            return {};
        configure (c.dataMsb);
        return { Change::configuration, -1 };
    }

    // RPN 0, pitch bend sensitivity: semitones, then cents. Only under MPE;
    // without it the setting alone decides, as before.
    if (c.rpnLsb == 0 && active)
    {
        const float range = (float) c.dataMsb + (lsb > 0 ? (float) lsb / 100.0f : 0.0f);
        if (channel == managerChannel)
        {
            managerRange = range;
            return { Change::managerRange, -1 };
        }
        if (isMember (channel))
        {
            // One range for the whole zone, whichever member channel set it.
            memberRange = range;
            return { Change::everyVoice, -1 };
        }
    }
    return {};
}
