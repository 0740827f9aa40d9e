#pragma once
// The channel lists olvane-cli's calibration commands take, in the names the calibration lists
// give a board's channels.
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Error.h"
#include "protocol/ChannelNames.h"

// "1A,3C" or "all": the channels in the order given, each once. Refused: an empty list, an
// empty item, a name the board does not have.
CResult<std::vector<int>> ParseChannelList(uint32_t deviceType, std::string_view list);
