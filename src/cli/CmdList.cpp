// olvane-cli list: the ports and devices the desktop program would offer, each with what -d
// takes for it; --sim adds the simulated boards and boot loader this program can start itself.
#include <cstdio>

#include "cli/CliCommand.h"
#include "cli/CliRecord.h"
#include "firmware/LibusbDfuTransport.h"
#include "links/UdevDiscovery.h"
#include "sim/dfu/SimDfuDevice.h"

namespace {

// What -d takes for an entry: the node, or usb:BUS:ADDR for a DFU device on USB.
std::string DeviceArgument(const DeviceListEntry& e, bool dfu)
{
    // A DFU entry shows usb:BUS:ADDR when its node maps to one; any other entry, or a node that
    // does not map, shows the node itself.
    if (dfu)
        if (const auto name = CLibusbDfuTransport::DeviceNameOfNode(e.node))
            return *name;
    return e.node;
}

// Builds one JSON array: ids adds the vendor and product IDs, and dfu adds the -d argument as
// "device".
std::string JsonEntries(const std::vector<DeviceListEntry>& list, bool ids, bool dfu)
{
    std::string out = "[";
    for (const auto& e : list) {
        // A size above 1 means an entry already follows the opening "[", so a comma is needed.
        if (out.size() > 1)
            out += ",";
        out += "{\"name\":" + JsonString(e.name) + ",\"node\":" + JsonString(e.node);
        if (ids) {
            char buf[64];
            std::snprintf(buf, sizeof buf, ",\"vendorId\":%u,\"productId\":%u", e.vendorId, e.productId);
            out += buf;
        }
        if (dfu)
            out += ",\"device\":" + JsonString(DeviceArgument(e, true));
        out += "}";
    }
    return out + "]";
}

// Names are padded to the longest one so the -d arguments line up; an empty list prints "(none)"
// and the loops do nothing.
void PrintSection(const char* title, const std::vector<DeviceListEntry>& list, bool dfu)
{
    std::printf("%s\n", title);
    if (list.empty())
        std::printf("  (none)\n");
    std::size_t width = 0;
    for (const auto& e : list)
        width = std::max(width, e.name.size());
    for (const auto& e : list)
        std::printf("  %-*s  %s\n", static_cast<int>(width), e.name.c_str(), DeviceArgument(e, dfu).c_str());
}

// The simulated entries are appended after the discovered ones, and each node is the name that -d
// takes for it.
void AddSimulated(DeviceLists& lists)
{
    lists.com.push_back({"Simulated relay card", "sim:relay"});
    lists.com.push_back({"Simulated sensor card", "sim:sensor"});
    lists.hid.push_back({"Simulated main board", "sim:main", kMainBoardVendorId, kMainBoardProductId});
    lists.dfu.push_back({"Simulated DFU boot loader", CSimDfuDevice::kPath, CSimDfuDevice::kVendorId,
                         CSimDfuDevice::kProductId});
}

int List(CCliArgs& args, const CliGlobals&)
{
    const bool json = args.Flag("--json");
    const bool simulated = args.Flag("--sim");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    CUdevDiscovery discovery;
    DeviceLists lists = EnumerateDeviceLists(discovery);
    if (simulated)
        AddSimulated(lists);
    if (json) {
        // Only the HID list carries IDs and only the DFU list carries the device argument,
        // matching the text sections below.
        std::printf("{\"com\":%s,\"hid\":%s,\"dfu\":%s}\n", JsonEntries(lists.com, false, false).c_str(),
                    JsonEntries(lists.hid, true, false).c_str(), JsonEntries(lists.dfu, false, true).c_str());
    } else {
        PrintSection("COM ports:", lists.com, false);
        PrintSection("HID devices (main boards):", lists.hid, false);
        PrintSection("DFU devices:", lists.dfu, true);
    }
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("list",
                   "list [--json] [--sim]\n      the serial ports, main boards (HID) and DFU boot loaders present, "
                   "each with what -d takes for it;\n      --sim adds the simulated ones (sim:relay, sim:sensor, "
                   "sim:main, sim:dfu)",
                   List);
