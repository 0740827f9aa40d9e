/*
 * Converts between channel indices and the names the calibration lists show. ChannelName builds a
 * name from an index. ParseChannelName searches for the index whose built name matches.
 * ParseChannelList splits a comma list and resolves each item through that search.
 */
#include "calibration/ChannelNames.h"

#include <algorithm>
#include <cctype>

#include "protocol/Records.h"

int CalibrationChannelCount(uint32_t deviceType)
{
    // For any device type not listed the count is 0. For such a type, ParseChannelName finds
    // nothing and "all" yields an empty list.
    switch (deviceType) {
    case DEVICE_TYPE_SENSOR: return kSensorCardChannels;
    case DEVICE_TYPE_MAIN: return kMaxChannels;
    default: return 0;
    }
}

std::string ChannelName(uint32_t deviceType, int channel)
{
    // On a main board, four channels share each card slot. For example, channel 9 gives slot digit
    // 9 / 4 + 1 = 3 and letter 'A' + 9 % 4 = 'B', so its name is "3B".
    if (deviceType == DEVICE_TYPE_MAIN)
        return std::to_string(channel / 4 + 1) + static_cast<char>('A' + channel % 4);
    return std::to_string(channel + 1);
}

std::optional<int> ParseChannelName(uint32_t deviceType, std::string_view name)
{
    const int count = CalibrationChannelCount(deviceType);
    // A linear search over every name the board has, so the name parser and the name builder
    // cannot disagree.
    for (int i = 0; i < count; ++i) {
        const std::string own = ChannelName(deviceType, i);
        // The sizes are compared first because this form of std::equal reads as many characters of
        // `name` as `own` has. Only the typed character is uppercased, since built names already
        // use capital letters. The cast to unsigned char keeps std::toupper defined for bytes
        // above 127.
        if (own.size() == name.size() &&
            std::equal(own.begin(), own.end(), name.begin(),
                       [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); }))
            return i;
    }
    return std::nullopt;
}

CResult<std::vector<int>> ParseChannelList(uint32_t deviceType, std::string_view list)
{
    const int count = CalibrationChannelCount(deviceType);
    std::vector<int> channels;
    if (list == "all") {
        for (int i = 0; i < count; ++i)
            channels.push_back(i);
        return channels;
    }
    const std::string board = deviceType == DEVICE_TYPE_MAIN ? "a main board" : "a sensor card";
    const std::string whole(list);
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        // An empty list, a doubled comma or a trailing comma makes an empty item and refuses the
        // whole list.
        if (item.empty())
            return CError("the channel list \"" + whole + "\" has an empty item");
        const std::optional<int> channel = ParseChannelName(deviceType, item);
        if (!channel)
            return CError("there is no channel " + std::string(item) + " on " + board);
        // A repeated name is kept only where it first appears.
        if (std::find(channels.begin(), channels.end(), *channel) == channels.end())
            channels.push_back(*channel);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return channels;
}
