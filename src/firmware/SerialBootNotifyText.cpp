#include "firmware/SerialBootNotifyText.h"

#include <cstdio>

namespace {

std::string WithAddress(const char* text, int64_t address)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s %08XH", text, static_cast<unsigned>(address));
    return buffer;
}

} // namespace

std::string SerialBootStartCaption(int64_t code, const std::string& fileTitle)
{
    switch (code) {
    case SERIAL_BOOT_ERASE_STARTED:
        return "Erasing";
    case SERIAL_BOOT_UPGRADE_STARTED:
        return "Upgrading " + fileTitle;
    case SERIAL_BOOT_VERIFY_STARTED:
        return "Verifing " + fileTitle;
    default:
        return {};
    }
}

std::string SerialBootProgressText(int64_t code, int64_t lParam)
{
    switch (code) {
    case SERIAL_BOOT_ERASE_STARTED:
        return "Erasing";
    case SERIAL_BOOT_UPGRADE_STARTED:
        return "Upgrading Firmware";
    case SERIAL_BOOT_VERIFY_STARTED:
        return "Verifing Firmware";
    case SERIAL_BOOT_ERASING_ALL:
        return "Erasing MCU";
    case SERIAL_BOOT_ERASING_PAGES:
        return WithAddress("Erasing Firmware", lParam);
    case SERIAL_BOOT_WRITING_BLOCK:
        return WithAddress("Upgrading Firmware", lParam);
    case SERIAL_BOOT_VERIFYING_BLOCK:
        return WithAddress("Verifying Firmware", lParam);
    default:
        return {};
    }
}

std::string SerialBootEndMessage(int64_t code, int64_t result, const std::string& detail)
{
    const char* what = nullptr;
    switch (code) {
    case SERIAL_BOOT_ERASE_ENDED:
        what = "Erase";
        break;
    case SERIAL_BOOT_UPGRADE_ENDED:
        what = "Upgrade";
        break;
    case SERIAL_BOOT_VERIFY_ENDED:
        what = "Verify";
        break;
    default:
        return {};
    }
    switch (result) {
    case SERIAL_BOOT_END_FAILED:
        return std::string(what) + " failed: " + detail;
    case SERIAL_BOOT_END_CANCELED:
        return std::string(what) + " canceled";
    case SERIAL_BOOT_END_FINISHED:
        return std::string(what) + " finished";
    default:
        return {};
    }
}
