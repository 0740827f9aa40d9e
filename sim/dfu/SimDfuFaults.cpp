/*
 * Turns the DFU fault names that olvane-sim takes into calls on CSimDfuDevice, and supplies the
 * matching help text. Each spec is either an exact name or a prefix followed by an argument, and
 * an unknown name or a bad argument leaves the device untouched.
 */
#include "sim/dfu/SimDfuFaults.h"

#include <charconv>
#include <cstdint>
#include <optional>

#include "sim/FaultPlan.h"
#include "sim/dfu/SimDfuDevice.h"

namespace {

std::optional<uint32_t> ParseHexAddress(std::string_view text)
{
    // Needs the 0x or 0X prefix, at least one hex digit, nothing after them, and a value that fits
    // 32 bits, because from_chars reports an overflow as an error.
    if (!text.starts_with("0x") && !text.starts_with("0X"))
        return std::nullopt;
    text.remove_prefix(2);
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

bool ApplySimDfuFault(std::string_view text, CSimDfuDevice& device, std::string& error)
{
    if (text == "stuck-busy") {
        device.SetStuckBusy(true);
        return true;
    }
    if (text == "ignore-clrstatus") {
        device.SetIgnoreClearStatus(true);
        return true;
    }
    if (text == "unplug") {
        device.UnplugAfter(0);
        return true;
    }
    if (text.starts_with("unplug@requests=")) {
        // Each substr offset is the length of its prefix, so only the argument is parsed.
        if (const auto n = ParseNonNegative(text.substr(16))) {
            device.UnplugAfter(static_cast<uint32_t>(*n));
            return true;
        }
    } else if (text.starts_with("alternate:")) {
        // An alternate setting has to fit in a byte, so 256 and above are rejected here instead of
        // wrapping.
        if (const auto n = ParseNonNegative(text.substr(10)); n && *n <= 0xFF) {
            device.LeaveInAlternateSetting(static_cast<uint8_t>(*n));
            return true;
        }
    } else if (text.starts_with("write-protect:")) {
        if (const auto address = ParseHexAddress(text.substr(14))) {
            device.SetWriteProtected(*address, true);
            return true;
        }
    }
    // A known prefix with a bad argument gets the same message as an unknown name.
    error = "unknown DFU fault '" + std::string(text) + "'";
    return false;
}

std::string_view SimDfuFaultHelp()
{
    return "\nFaults of --kind dfu (--fault SPEC, repeatable):\n"
           "  unplug[@requests=N]   leave the bus after N more class requests (default at once)\n"
           "  write-protect:ADDR    erases and writes of the sector at ADDR (0x hex) fail\n"
           "  stuck-busy            dfuDNBUSY never ends\n"
           "  ignore-clrstatus      DFU_CLRSTATUS is acknowledged but changes nothing\n"
           "  alternate:N           the interface is left in alternate setting N; outside 0 the\n"
           "                        flash refuses every address\n";
}
