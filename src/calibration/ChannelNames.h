#pragma once
// The names the calibration lists give a board's channels: "1" to "4" on a sensor card, "1A" to
// "8D" on a main board (card slot digit, sensor letter), and the channel lists olvane-cli takes
// in those names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

// 4 on a sensor card, 32 on a main board, 0 for any other board.
int CalibrationChannelCount(uint32_t deviceType);
std::string ChannelName(uint32_t deviceType, int channel);
// The channel a name stands for ("2c" is "2C"); nullopt for a name the board does not have.
std::optional<int> ParseChannelName(uint32_t deviceType, std::string_view name);
// "1A,3C" or "all": the channels in the order given, each once. Refused: an empty list, an
// empty item, a name the board does not have.
CResult<std::vector<int>> ParseChannelList(uint32_t deviceType, std::string_view list);
