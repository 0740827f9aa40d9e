// flash --bootloader: a relay or sensor card's firmware through its ROM boot loader on the
// card's serial port (the card started with its boot-loader button held, or reset into it).
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "cli/CliCommand.h"
#include "cli/CliInterrupt.h"
#include "cli/FlashBackend.h"
#include "firmware/SerialBootProcess.h"
#include "protocol/Records.h"

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(10);

const char* CardName(uint32_t cardType)
{
    switch (cardType) {
    case DEVICE_TYPE_RELAY:
        return "relay card";
    case DEVICE_TYPE_SENSOR:
        return "sensor card";
    default:
        return "unknown card";
    }
}

bool Failed(int32_t state)
{
    return state == LINK_FAILED || state == LINK_ERROR_BEFORE_CONTACT || state == LINK_ERROR_AFTER_CONTACT;
}

FlashOutcome RunCardFlash(const FlashRequest& request, CFlashProgress& progress)
{
    CNotificationQueue queue;
    CSerialBootProcess boot(&queue);
    boot.SetTarget(request.device, request.device);
    boot.Start();

    // Every way the synchronisation can go ends in identification or a failure state.
    while (!boot.Identified()) {
        if (Failed(boot.State()))
            return {CLI_FAILED, {}, boot.FailureText()};
        if (CliInterrupted())
            return {CLI_FAILED, {}, "interrupted"};
        std::this_thread::sleep_for(kPollPeriod);
    }
    const SERIAL_BOOT_IDENTITY id = boot.Identity();
    char found[128];
    std::snprintf(found, sizeof found, "boot loader %u.%u, product ID 0x%03X (%s), %u-byte pages", id.m_loaderMajor,
                  id.m_loaderMinor, id.m_productId, CardName(id.m_cardType), id.m_pageSize);
    progress.Note(found);

    std::optional<CError> refused;
    switch (request.operation) {
    case FlashOperation::Erase:
        refused = boot.StartErase();
        break;
    case FlashOperation::Verify:
        refused = boot.StartVerify(request.file);
        break;
    case FlashOperation::Upgrade:
        refused = boot.StartUpgrade(request.file);
        break;
    }
    if (refused)
        return {CLI_FAILED, {}, refused->Message()};

    return FollowFirmwareOperation(queue, progress, [&] { boot.Cancel(); }, ReadSerialBootNotify);
}

} // namespace

OLVANE_FLASH_BACKEND(
    "card serial boot loader", [](const FlashRequest& r) { return r.bootloader && !r.dfu; }, RunCardFlash);
