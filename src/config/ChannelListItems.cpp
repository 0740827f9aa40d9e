#include "config/ChannelListItems.h"

namespace {
constexpr uint8_t kCardSlotSensor = 1; // MAIN_DIAGNOSTICS::m_cardSlotTypes
} // namespace

const char* ChannelListLabel(uint32_t deviceType) { return deviceType == DEVICE_TYPE_MAIN ? "Channels:" : "Sensors:"; }

bool ChannelOnCardSlot(uint32_t deviceType, const MAIN_DIAGNOSTICS& diagnostics, int channel)
{
    if (deviceType == DEVICE_TYPE_SENSOR)
        return true;
    return channel >= 0 && channel < kMaxChannels && diagnostics.m_cardSlotTypes[channel / 4] == kCardSlotSensor;
}

std::string ChannelSettingsListItem(uint32_t deviceType, const MAIN_DIAGNOSTICS& diagnostics, int channel)
{
    if (deviceType != DEVICE_TYPE_MAIN)
        return ChannelName(deviceType, channel);
    return ChannelName(deviceType, channel) + (ChannelOnCardSlot(deviceType, diagnostics, channel) ? " s" : " m");
}
