#pragma once
// The WM_FIRMWARE_NOTIFY codes of a card's serial boot-loader process and the texts the
// progress dialog, the end message boxes and olvane-cli show for them: the main board's texts,
// under codes of the card process's own.
#include <cstdint>
#include <string>

#include "firmware/DfuNotifyText.h"

enum SerialBootNotifyCode : int64_t {
    SERIAL_BOOT_ERASE_STARTED = 3,   // lParam: progress steps (4)
    SERIAL_BOOT_UPGRADE_STARTED = 4, // lParam: progress steps
    SERIAL_BOOT_VERIFY_STARTED = 5,  // lParam: progress steps
    SERIAL_BOOT_ERASING_ALL = 10,
    SERIAL_BOOT_ERASING_PAGES = 11, // lParam: 0x08000000
    SERIAL_BOOT_WRITING_BLOCK = 12, // lParam: the block's address
    SERIAL_BOOT_VERIFYING_BLOCK = 13,
    SERIAL_BOOT_ERASE_ENDED = 16, // lParam: a SerialBootEndResult
    SERIAL_BOOT_UPGRADE_ENDED = 17,
    SERIAL_BOOT_VERIFY_ENDED = 18, // also the end of an upgrade, whose last phase is its verify
};

enum SerialBootEndResult : int64_t {
    SERIAL_BOOT_END_FAILED = DFU_END_FAILED,
    SERIAL_BOOT_END_CANCELED = DFU_END_CANCELED,
    SERIAL_BOOT_END_FINISHED = DFU_END_FINISHED,
};

inline bool IsSerialBootStart(int64_t code) { return code >= SERIAL_BOOT_ERASE_STARTED && code <= SERIAL_BOOT_VERIFY_STARTED; }
inline bool IsSerialBootProgress(int64_t code) { return code >= SERIAL_BOOT_ERASING_ALL && code <= SERIAL_BOOT_VERIFYING_BLOCK; }
inline bool IsSerialBootEnd(int64_t code) { return code >= SERIAL_BOOT_ERASE_ENDED && code <= SERIAL_BOOT_VERIFY_ENDED; }

// The dialog caption for a start code: "Erasing", "Upgrading %s", "Verifing %s".
std::string SerialBootStartCaption(int64_t code, const std::string& fileTitle);
// The dialog's status line for a start or progress code; `lParam` is the address of codes 11 to 13.
std::string SerialBootProgressText(int64_t code, int64_t lParam);
// The message box text for an end code: "Upgrade failed: %s", "Verify canceled", "Erase finished"...
std::string SerialBootEndMessage(int64_t code, int64_t result, const std::string& detail);
