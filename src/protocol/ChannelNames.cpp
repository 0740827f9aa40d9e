/*
 * Turns channel indexes into the names the program shows and back again. It also tells whether a
 * main board channel sits in a card slot that holds a sensor card.
 */
#include "protocol/ChannelNames.h"

#include <algorithm>
#include <cctype>

#include "protocol/Records.h"

namespace {
constexpr uint8_t kCardSlotSensor = 1; // MAIN_DIAGNOSTICS::m_cardSlotTypes
} // namespace

int ChannelCountOf(uint32_t deviceType)
{
    switch (deviceType) {
    case DEVICE_TYPE_MAIN: return kMaxChannels;
    case DEVICE_TYPE_SENSOR: return kSensorCardChannels;
    default: return 0;
    }
}

std::string ChannelName(uint32_t deviceType, int channel)
{
    if (deviceType != DEVICE_TYPE_MAIN)
        return std::to_string(channel + 1);
    // The slot digit comes from channel / 4 and the letter from channel % 4: channel 10 gives "3"
    // and 'C', so "3C".
    return std::to_string(channel / 4 + 1) + static_cast<char>('A' + channel % 4);
}

std::optional<int> ChannelByName(uint32_t deviceType, std::string_view name)
{
    // Searches by building each channel's name in turn, so an unknown device type has no channels
    // and every name gives nullopt. Only the given name is upper-cased, which is enough because
    // the built names hold only digits and capitals: "3c" finds channel 10.
    for (int c = 0; c < ChannelCountOf(deviceType); ++c) {
        const std::string own = ChannelName(deviceType, c);
        if (own.size() == name.size() &&
            std::equal(own.begin(), own.end(), name.begin(), [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); }))
            return c;
    }
    return std::nullopt;
}

bool ChannelOnSensorCardSlot(uint32_t deviceType, const MAIN_DIAGNOSTICS& diagnostics, int channel)
{
    if (deviceType != DEVICE_TYPE_MAIN)
        return true;
    // An index outside 0..kMaxChannels-1 gives false instead of indexing m_cardSlotTypes.
    return channel >= 0 && channel < kMaxChannels && diagnostics.m_cardSlotTypes[channel / 4] == kCardSlotSensor;
}
