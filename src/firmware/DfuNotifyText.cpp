/*
 * Maps the firmware notification codes that the DFU process posts to the dialog caption, the
 * status line and the end message texts. Each function returns an empty string for codes outside
 * its own set.
 */
#include "firmware/DfuNotifyText.h"

#include <cstdio>

namespace {

std::string WithAddress(const char* text, int64_t address)
{
    char buffer[64];
    // Only the low 32 bits of the address are shown, as eight hex digits, as in "Erasing Firmware
    // 08004000H".
    std::snprintf(buffer, sizeof buffer, "%s %08XH", text, static_cast<unsigned>(address));
    return buffer;
}

} // namespace

std::string DfuStartCaption(int64_t code, const std::string& fileTitle)
{
    switch (code) {
    case DFU_NOTIFY_ERASE_STARTED:
        return "Erasing";
    case DFU_NOTIFY_UPGRADE_STARTED:
        return "Upgrading " + fileTitle;
    case DFU_NOTIFY_VERIFY_STARTED:
        return "Verifing " + fileTitle;
    default:
        return {};
    }
}

std::string DfuProgressText(int64_t code, int64_t lParam)
{
    switch (code) {
    case DFU_NOTIFY_ERASE_STARTED:
        return "Erasing";
    case DFU_NOTIFY_UPGRADE_STARTED:
        return "Upgrading Firmware";
    case DFU_NOTIFY_VERIFY_STARTED:
        return "Verifing Firmware";
    case DFU_NOTIFY_WRITE_SERIAL_STARTED:
    // A serial operation's start code and its running code share one text.
    case DFU_NOTIFY_WRITING_SERIAL:
        return "Writing PCB Serial Number";
    case DFU_NOTIFY_READ_SERIAL_STARTED:
    case DFU_NOTIFY_READING_SERIAL:
        return "Reading PCB Serial Number";
    case DFU_NOTIFY_ERASING_MCU:
        return "Erasing MCU";
    case DFU_NOTIFY_ERASING_SECTOR:
        return WithAddress("Erasing Firmware", lParam);
    case DFU_NOTIFY_WRITING_BLOCK:
        return WithAddress("Upgrading Firmware", lParam);
    case DFU_NOTIFY_VERIFYING_BLOCK:
        return WithAddress("Verifying Firmware", lParam);
    default:
        return {};
    }
}

std::string DfuEndMessage(int64_t code, int64_t result, const std::string& detail)
{
    struct Texts {
        const char* failed;
        const char* canceled;
        const char* finished;
    };
    // Zero-initialized; every end code the switch knows sets all three texts before any is used.
    Texts texts{};
    switch (code) {
    case DFU_NOTIFY_ERASE_ENDED:
        texts = {"Erase failed: ", "Erase canceled", "Erase finished"};
        break;
    case DFU_NOTIFY_UPGRADE_ENDED:
        texts = {"Upgrade failed: ", "Upgrade canceled", "Upgrade finished"};
        break;
    case DFU_NOTIFY_VERIFY_ENDED:
        texts = {"Verify failed: ", "Verify canceled", "Verify finished"};
        break;
    case DFU_NOTIFY_READ_SERIAL_ENDED:
        // A finished serial read has no message, so its empty text is what gets returned.
        texts = {"Read PCB serial number failed: ", "Read PCB serial number canceled", ""};
        break;
    case DFU_NOTIFY_WRITE_SERIAL_ENDED:
        texts = {"Write PCB serial number failed: ", "Write PCB serial number canceled",
                 "Write PCB serial number finished"};
        break;
    default:
        return {};
    }
    switch (result) {
    case DFU_END_FAILED:
        // Only a failure appends the detail, after the colon, as in "Upgrade failed: 08004000H".
        return texts.failed + detail;
    case DFU_END_CANCELED:
        return texts.canceled;
    case DFU_END_FINISHED:
        return texts.finished;
    // An unknown result gives no message, even when the code is known.
    default:
        return {};
    }
}
