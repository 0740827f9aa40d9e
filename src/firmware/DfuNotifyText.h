#pragma once
// The texts the progress dialog and the end message boxes show for the main board's
// WM_FIRMWARE_NOTIFY codes.
#include <cstdint>
#include <string>

enum DfuNotifyCode : int64_t {
    DFU_NOTIFY_ERASE_STARTED = 1,
    DFU_NOTIFY_UPGRADE_STARTED = 2,
    DFU_NOTIFY_VERIFY_STARTED = 3,
    DFU_NOTIFY_WRITE_SERIAL_STARTED = 4,
    DFU_NOTIFY_READ_SERIAL_STARTED = 5,
    DFU_NOTIFY_ERASING_MCU = 6,
    DFU_NOTIFY_ERASING_SECTOR = 7,
    DFU_NOTIFY_WRITING_BLOCK = 8,
    DFU_NOTIFY_VERIFYING_BLOCK = 9,
    DFU_NOTIFY_WRITING_SERIAL = 10,
    DFU_NOTIFY_READING_SERIAL = 11,
    DFU_NOTIFY_ERASE_ENDED = 12,
    DFU_NOTIFY_UPGRADE_ENDED = 13,
    DFU_NOTIFY_VERIFY_ENDED = 14,
    DFU_NOTIFY_READ_SERIAL_ENDED = 15,
    DFU_NOTIFY_WRITE_SERIAL_ENDED = 16,
};

// lParam of the end codes.
enum DfuEndResult : int64_t {
    DFU_END_FAILED = 0,
    DFU_END_CANCELED = 1,
    DFU_END_FINISHED = 2,
};

// The dialog caption for the start codes 1 to 3: "Erasing", "Upgrading %s", "Verifing %s".
std::string DfuStartCaption(int64_t code, const std::string& fileTitle);
// The dialog's status line for codes 1 to 11; `lParam` is the address for codes 7 to 9.
std::string DfuProgressText(int64_t code, int64_t lParam);
// The message box text for the end codes 12 to 16; empty where there is none.
std::string DfuEndMessage(int64_t code, int64_t result, const std::string& detail);
