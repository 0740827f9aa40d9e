#pragma once
// How the program names a board's channels everywhere (dialogs, lists, olvane-cli): a sensor
// card's "1" to "4", a main board's "1A" to "8D" (card slot digit, sensor letter; channel i sits
// in card slot i / 4).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct MAIN_DIAGNOSTICS;

// 32 on a main board, 4 on a sensor card, 0 on anything else.
int ChannelCountOf(uint32_t deviceType);
// "1A" .. "8D", or "1" .. "4".
std::string ChannelName(uint32_t deviceType, int channel);
// The channel named "3C" (main board, letters in either case) or "2" (sensor card); nullopt
// for a name the board has no channel of.
std::optional<int> ChannelByName(uint32_t deviceType, std::string_view name);
// True when the channel is wired to a sensor card's input: every sensor card channel, and a main
// board channel whose card slot (MAIN_DIAGNOSTICS::m_cardSlotTypes) holds a sensor card; false for
// a main board's Modbus channel.
bool ChannelOnSensorCardSlot(uint32_t deviceType, const MAIN_DIAGNOSTICS& diagnostics, int channel);
// "1A, 3C": the channels' names in the order given.
template <class Channels> std::string ChannelNameList(uint32_t deviceType, const Channels& channels)
{
    std::string out;
    for (int c : channels)
        out += (out.empty() ? "" : ", ") + ChannelName(deviceType, c);
    return out;
}
