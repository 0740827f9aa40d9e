#pragma once
// What port and device discovery hands the hardware poller: three lists of entries, each a
// name shown to the user and the device node behind it. A link opens the mapped node, never a
// path parsed out of the name.
#include <cstdint>
#include <string>
#include <vector>

// The main board on USB HID.
inline constexpr uint16_t kMainBoardVendorId = 0x1FC9;
inline constexpr uint16_t kMainBoardProductId = 0x8002;

struct DeviceListEntry {
    std::string name; // "USB Serial Port (ttyUSB0)", "Olvane Main Board (hidraw2)", ...
    std::string node; // "/dev/ttyUSB0", "/dev/hidraw2", "unix:/run/olvane-sim.sock", ...
    // HID devices only: the ids the entry is filtered by.
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    bool operator==(const DeviceListEntry&) const = default;
};

struct DeviceLists {
    std::vector<DeviceListEntry> com;
    std::vector<DeviceListEntry> hid;
    std::vector<DeviceListEntry> dfu;
    bool operator==(const DeviceLists&) const = default;
};

// The platform's enumeration and hot-plug notification (libudev), or a fixed list (olvane-cli
// with an explicit device, tests).
class IDeviceEnumerator {
public:
    virtual ~IDeviceEnumerator() = default;
    // Serial ports a card can sit on, in enumeration order.
    virtual std::vector<DeviceListEntry> EnumerateComPorts() = 0;
    // Every HID device with its ids; the poller keeps the main boards.
    virtual std::vector<DeviceListEntry> EnumerateHidDevices() = 0;
    // USB interfaces in DFU mode (class 0xFE, subclass 1, protocol 2).
    virtual std::vector<DeviceListEntry> EnumerateDfuDevices() = 0;
    // Readable when a device arrives or leaves; -1 when there is no notification.
    virtual int ChangeFd() const { return -1; }
    // Consumes what made ChangeFd readable; true when a device of interest came or went.
    virtual bool TakeChanges() { return false; }
};

// The three lists as the user is offered them: every serial port, the HID devices that are
// main boards (by vendor and product id), every DFU interface.
DeviceLists EnumerateDeviceLists(IDeviceEnumerator& discovery);
