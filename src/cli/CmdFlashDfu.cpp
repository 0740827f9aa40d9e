// flash on the main board's DFU boot loader (the board powered up with BOOT0 held): a device
// on USB (usb:BUS:ADDR), the simulated boot loader in this process (sim:dfu) or in olvane-sim
// (unix:PATH --dfu). The firmware process is the desktop program's, reported the same way.
#include <chrono>
#include <optional>
#include <thread>

#include "cli/CliCommand.h"
#include "cli/CliInterrupt.h"
#include "cli/FlashBackend.h"
#include "firmware/DfuProcess.h"
#include "firmware/DfuTransportRouter.h"
#include "firmware/LibusbDfuTransport.h"
#include "sim/dfu/SimDfuDevice.h"

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(10);

bool ServesDfu(const FlashRequest& r)
{
    if (r.bootloader)
        return false;
    return r.dfu || r.device == CSimDfuDevice::kPath || CLibusbDfuTransport::NodeOfDeviceName(r.device);
}

std::string DeviceSummary(const CDfuProcess& process)
{
    const std::vector<DFU_MAP> map = process.MemoryMap();
    std::string text = "DFU boot loader, transfer size " + std::to_string(process.TransferSize());
    if (!map.empty())
        text += ", " + map.front().m_name + ": " + std::to_string(map.front().m_sectors.size()) + " sectors";
    return text;
}

FlashOutcome RunDfuFlash(const FlashRequest& request, CFlashProgress& progress)
{
    const std::string& device = request.device;
    if (device != CSimDfuDevice::kPath && !IsDfuDeviceName(device))
        return {CLI_USAGE, {}, "'" + device + "' is not a DFU device (usb:BUS:ADDR, sim:dfu, unix:PATH --dfu)"};
    // sim:dfu is a boot loader of this process's own, with an erased flash; every other name is
    // opened through the transport that serves it.
    CDfuTransportRouter transport;
    std::optional<CSimDfuDevice> simulated;
    if (device == CSimDfuDevice::kPath)
        transport.Route(device, simulated.emplace());
    CNotificationQueue queue;
    CDfuProcess process(queue, transport);
    process.SetTarget(device, device);
    process.Start();
    while (process.State() != LINK_COMMUNICATING) {
        if (process.State() != LINK_CLOSED)
            return {CLI_FAILED, {}, CError(process.FailureText(), transport.LastError()).Message()};
        if (CliInterrupted())
            return {CLI_FAILED, {}, "interrupted"};
        std::this_thread::sleep_for(kPollPeriod);
    }
    progress.Note(DeviceSummary(process));

    std::optional<CError> refused;
    switch (request.operation) {
    case FlashOperation::Erase:
        refused = process.StartErase();
        break;
    case FlashOperation::Verify:
        refused = process.StartVerify(request.file);
        break;
    case FlashOperation::Upgrade:
        refused = process.StartUpgrade(request.file);
        break;
    }
    if (refused)
        return {CLI_FAILED, {}, refused->Message()};

    FlashOutcome outcome = FollowFirmwareOperation(queue, progress, [&] { process.Cancel(); }, ReadDfuNotify);
    process.Stop();
    // A failed request ends the operation without a detail of its own; the device's own
    // reason is what a technician needs to see in its place.
    if (outcome.exitCode != CLI_OK && process.FailureDetail().empty() && outcome.error.ends_with(": ") &&
        !transport.LastError().empty())
        outcome.error += "the device: " + transport.LastError();
    return outcome;
}

} // namespace

OLVANE_FLASH_BACKEND("main board DFU boot loader", ServesDfu, RunDfuFlash);
