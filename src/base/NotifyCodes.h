#pragma once
// Every notification the core posts to the user interface, with the system's own numbers: the
// messages, their codes (wParam) and the values the codes carry (lParam). These are the only
// names of those numbers; whoever posts or reads a notification uses them.
#include <cstdint>

enum NotifyMessage : uint32_t {
    WM_LOG_MESSAGE = 3224,     // lParam: the LogLevel; text: the display line
    WM_DEVICE_NOTIFY = 3225,   // wParam: a DeviceNotifyCode
    WM_FIRMWARE_NOTIFY = 3226, // wParam: a DfuNotifyCode or SerialBootNotifyCode, by the process
    WM_LIST_NOTIFY = 3227,
};

// ---- WM_DEVICE_NOTIFY ----
// The poller posts 1, 2 and 4; CDevice posts 3, 5 and 6; the cycle test posts 10 (lParam 0 unless
// said otherwise).
enum DeviceNotifyCode : int64_t {
    DEVICE_NOTIFY_PORT_CHANGE = 1,   // a port change has begun: refill the device combo box
    DEVICE_NOTIFY_LIST_CHANGED = 2,  // the device list changed: refill the device combo box
    DEVICE_NOTIFY_STATUS = 3,        // a status record arrived: the panes refresh
    DEVICE_NOTIFY_CONNECTION = 4,    // lParam: a ConnectionNotify value
    DEVICE_NOTIFY_IDENTITY = 5,      // the identity arrived: the frame lays out its panes
    DEVICE_NOTIFY_CLOCK_NOT_SET = 6, // a main board's clock is not set: the frame asks the user
    DEVICE_NOTIFY_CYCLE_TEST_ENDED = 10, // lParam: a CycleTestEndCode; text: the end message
};

// lParam of DEVICE_NOTIFY_CONNECTION: the connection image of the caption bar.
enum ConnectionNotify : int64_t {
    CONNECTION_NO_DEVICE = 1,
    CONNECTION_CONNECTING = 2,
    CONNECTION_COMMUNICATING = 3,
    CONNECTION_BOOTLOADER_CONNECTING = 6,
    CONNECTION_BOOTLOADER_COMMUNICATING = 7,
    CONNECTION_LOST = 8,
};

// lParam of DEVICE_NOTIFY_CYCLE_TEST_ENDED: how the test ended.
enum CycleTestEndCode : int64_t {
    CYCLE_TEST_ABORTED = 0,  // the program closed while it ran
    CYCLE_TEST_CANCELED = 1, // the user stopped it
    CYCLE_TEST_FINISHED = 2, // it ran its whole duration
};

// ---- WM_FIRMWARE_NOTIFY ----
// Each boot-loader process has codes of its own; what they mean to the user is read in one place
// (firmware/FirmwareNotice.h). A start code's lParam is the number of progress steps and its
// text the loaded file's title; a progress code's lParam is the address in hand (0 for the
// whole-flash erase); an end code's lParam is a FirmwareEndResult and its text the failure
// detail.

// The main board's DFU process.
enum DfuNotifyCode : int64_t {
    DFU_NOTIFY_ERASE_STARTED = 1,
    DFU_NOTIFY_UPGRADE_STARTED = 2,
    DFU_NOTIFY_VERIFY_STARTED = 3,
    DFU_NOTIFY_ERASING_MCU = 6, // one per tick of the whole-flash erase
    DFU_NOTIFY_ERASING_SECTOR = 7,
    DFU_NOTIFY_WRITING_BLOCK = 8,
    DFU_NOTIFY_VERIFYING_BLOCK = 9,
    DFU_NOTIFY_ERASE_ENDED = 12,
    DFU_NOTIFY_UPGRADE_ENDED = 13,
    DFU_NOTIFY_VERIFY_ENDED = 14,
    DFU_NOTIFY_READ_SERIAL_ENDED = 15, // the PCB serial number's read and write post only their end
    DFU_NOTIFY_WRITE_SERIAL_ENDED = 16,
};

// A card's serial boot-loader process.
enum SerialBootNotifyCode : int64_t {
    SERIAL_BOOT_ERASE_STARTED = 3,
    SERIAL_BOOT_UPGRADE_STARTED = 4,
    SERIAL_BOOT_VERIFY_STARTED = 5,
    SERIAL_BOOT_ERASING_ALL = 10,
    SERIAL_BOOT_ERASING_PAGES = 11, // lParam: 0x08000000
    SERIAL_BOOT_WRITING_BLOCK = 12,
    SERIAL_BOOT_VERIFYING_BLOCK = 13,
    SERIAL_BOOT_ERASE_ENDED = 16,
    SERIAL_BOOT_UPGRADE_ENDED = 17,
    SERIAL_BOOT_VERIFY_ENDED = 18, // also the end of an upgrade, whose last phase is its verify
};

// lParam of every end code of both processes.
enum FirmwareEndResult : int64_t {
    FIRMWARE_END_FAILED = 0,
    FIRMWARE_END_CANCELED = 1,
    FIRMWARE_END_FINISHED = 2,
};
