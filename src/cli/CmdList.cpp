// olvane-cli list: the ports and devices the desktop program would offer.
#include <cstdio>

#include "cli/CliCommand.h"
#include "cli/CliRecord.h"
#include "links/UdevDiscovery.h"

namespace {

std::string JsonEntries(const std::vector<DeviceListEntry>& list, bool ids)
{
    std::string out = "[";
    for (const auto& e : list) {
        if (out.size() > 1)
            out += ",";
        out += "{\"name\":" + JsonString(e.name) + ",\"node\":" + JsonString(e.node);
        if (ids) {
            char buf[64];
            std::snprintf(buf, sizeof buf, ",\"vendorId\":%u,\"productId\":%u", e.vendorId, e.productId);
            out += buf;
        }
        out += "}";
    }
    return out + "]";
}

void PrintSection(const char* title, const std::vector<DeviceListEntry>& list)
{
    std::printf("%s\n", title);
    if (list.empty())
        std::printf("  (none)\n");
    std::size_t width = 0;
    for (const auto& e : list)
        width = std::max(width, e.name.size());
    for (const auto& e : list)
        std::printf("  %-*s  %s\n", static_cast<int>(width), e.name.c_str(), e.node.c_str());
}

int List(CCliArgs& args, const CliGlobals&)
{
    const bool json = args.Flag("--json");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    CUdevDiscovery discovery;
    const DeviceLists lists = EnumerateDeviceLists(discovery);
    if (json) {
        std::printf("{\"com\":%s,\"hid\":%s,\"dfu\":%s}\n", JsonEntries(lists.com, false).c_str(),
                    JsonEntries(lists.hid, true).c_str(), JsonEntries(lists.dfu, false).c_str());
    } else {
        PrintSection("COM ports:", lists.com);
        PrintSection("HID devices (main boards):", lists.hid);
        PrintSection("DFU devices:", lists.dfu);
    }
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("list", "list [--json]\n      the serial ports, main boards (HID) and DFU boot loaders present", List);
