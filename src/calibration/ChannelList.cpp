/*
 * Turns an olvane-cli channel list into channel indices for a board type. "all" expands to every
 * index below ChannelCountOf. Any other list is split at commas, and each item is resolved through
 * ChannelByName.
 */
#include "calibration/ChannelList.h"

#include <algorithm>

#include "protocol/Records.h"

CResult<std::vector<int>> ParseChannelList(uint32_t deviceType, std::string_view list)
{
    const int count = ChannelCountOf(deviceType);
    std::vector<int> channels;
    if (list == "all") {
        for (int i = 0; i < count; ++i)
            channels.push_back(i);
        return channels;
    }
    const std::string board = deviceType == DEVICE_TYPE_MAIN ? "a main board" : "a sensor card";
    const std::string whole(list);
    while (true) {
        // An empty list, a doubled comma and a trailing comma all leave an empty item here, so
        // "1A," is refused rather than read as "1A".
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        if (item.empty())
            return CError("the channel list \"" + whole + "\" has an empty item");
        const std::optional<int> channel = ChannelByName(deviceType, item);
        if (!channel)
            return CError("there is no channel " + std::string(item) + " on " + board);
        // A name given twice keeps only its first position in the result.
        if (std::find(channels.begin(), channels.end(), *channel) == channels.end())
            channels.push_back(*channel);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return channels;
}
