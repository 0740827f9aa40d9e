#pragma once
// Every notification the core posts to the user interface, with the system's own numbers: the
// messages, their codes (wParam) and the values the codes carry (lParam). These are the only
// names of those numbers; whoever posts or reads a notification uses them.
#include <cstdint>

enum NotifyMessage : uint32_t {
    WM_LOG_MESSAGE = 3224,     // lParam: the LogLevel; text: the display line
    WM_DEVICE_NOTIFY = 3225,   // wParam: a DeviceNotifyCode
    WM_FIRMWARE_NOTIFY = 3226,
    WM_LIST_NOTIFY = 3227,
};

// ---- WM_DEVICE_NOTIFY ----
// The poller posts 1, 2 and 4; CDevice posts 3, 5 and 6 (lParam 0 unless said otherwise).
enum DeviceNotifyCode : int64_t {
    DEVICE_NOTIFY_PORT_CHANGE = 1,   // a port change has begun: refill the device combo box
    DEVICE_NOTIFY_LIST_CHANGED = 2,  // the device list changed: refill the device combo box
    DEVICE_NOTIFY_STATUS = 3,        // a status record arrived: the panes refresh
    DEVICE_NOTIFY_CONNECTION = 4,    // lParam: a ConnectionNotify value
    DEVICE_NOTIFY_IDENTITY = 5,      // the identity arrived: the frame lays out its panes
    DEVICE_NOTIFY_CLOCK_NOT_SET = 6, // a main board's clock is not set: the frame asks the user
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
