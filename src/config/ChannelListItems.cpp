/*
 * Names the channel list and its items by board type, marking each main-board item by where its
 * channel sits.
 */
#include "config/ChannelListItems.h"

const char* ChannelListLabel(uint32_t deviceType) { return deviceType == DEVICE_TYPE_MAIN ? "Channels:" : "Sensors:"; }

std::string ChannelSettingsListItem(uint32_t deviceType, const MAIN_DIAGNOSTICS& diagnostics, int channel)
{
    if (deviceType != DEVICE_TYPE_MAIN)
        return ChannelName(deviceType, channel);
    // " s" for a channel on a sensor card slot, " m" for any other.
    return ChannelName(deviceType, channel) + (ChannelOnSensorCardSlot(deviceType, diagnostics, channel) ? " s" : " m");
}
