#pragma once
// How the channel dialogs list a board's channels.
#include <cstdint>
#include <string>

#include "protocol/ChannelNames.h"
#include "protocol/Records.h"

// "Channels:" on a main board, "Sensors:" on a sensor card.
const char* ChannelListLabel(uint32_t deviceType);
// The channel settings list's item: "1A s" for a channel on a sensor card slot, "3C m" for a
// Modbus channel; a sensor card's channels are "1" .. "4".
std::string ChannelSettingsListItem(uint32_t deviceType, const MAIN_DIAGNOSTICS& diagnostics, int channel);
