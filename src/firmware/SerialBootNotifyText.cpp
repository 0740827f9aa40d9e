/*
 * Gives the card process's notification codes the main board's texts. DfuCode maps each serial
 * code to the DFU code for the same event. The three public functions pass that code on only when
 * the input lies in their range, and return an empty string otherwise.
 */
#include "firmware/SerialBootNotifyText.h"

namespace {

// The main board's code that shows the same thing.
int64_t DfuCode(int64_t code)
{
    switch (code) {
    case SERIAL_BOOT_ERASE_STARTED:
        return DFU_NOTIFY_ERASE_STARTED;
    case SERIAL_BOOT_UPGRADE_STARTED:
        return DFU_NOTIFY_UPGRADE_STARTED;
    case SERIAL_BOOT_VERIFY_STARTED:
        return DFU_NOTIFY_VERIFY_STARTED;
    case SERIAL_BOOT_ERASING_ALL:
        return DFU_NOTIFY_ERASING_MCU;
    case SERIAL_BOOT_ERASING_PAGES:
        return DFU_NOTIFY_ERASING_SECTOR;
    case SERIAL_BOOT_WRITING_BLOCK:
        return DFU_NOTIFY_WRITING_BLOCK;
    case SERIAL_BOOT_VERIFYING_BLOCK:
        return DFU_NOTIFY_VERIFYING_BLOCK;
    case SERIAL_BOOT_ERASE_ENDED:
        return DFU_NOTIFY_ERASE_ENDED;
    case SERIAL_BOOT_UPGRADE_ENDED:
        return DFU_NOTIFY_UPGRADE_ENDED;
    case SERIAL_BOOT_VERIFY_ENDED:
        return DFU_NOTIFY_VERIFY_ENDED;
    default:
        // Any code without a counterpart maps to 0; the range checks in the callers keep such
        // codes from reaching the DFU texts.
        return 0;
    }
}

} // namespace

std::string SerialBootStartCaption(int64_t code, const std::string& fileTitle)
{
    return IsSerialBootStart(code) ? DfuStartCaption(DfuCode(code), fileTitle) : std::string();
}

std::string SerialBootProgressText(int64_t code, int64_t lParam)
{
    return IsSerialBootStart(code) || IsSerialBootProgress(code) ? DfuProgressText(DfuCode(code), lParam)
                                                                 : std::string();
}

std::string SerialBootEndMessage(int64_t code, int64_t result, const std::string& detail)
{
    return IsSerialBootEnd(code) ? DfuEndMessage(DfuCode(code), result, detail) : std::string();
}
