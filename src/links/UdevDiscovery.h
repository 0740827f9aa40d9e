#pragma once
// Port and device discovery on libudev: serial ports a card can sit on, hidraw nodes with their
// HID ids, and USB interfaces in DFU mode, each named "<description> (<kernel name>)"; and a
// udev monitor whose fd becomes readable when one of them arrives or leaves.
#include <memory>

#include "links/DeviceDiscovery.h"

struct udev;
struct udev_monitor;

class CUdevDiscovery final : public IDeviceEnumerator {
public:
    CUdevDiscovery();
    ~CUdevDiscovery() override;
    CUdevDiscovery(const CUdevDiscovery&) = delete;
    CUdevDiscovery& operator=(const CUdevDiscovery&) = delete;

    std::vector<DeviceListEntry> EnumerateComPorts() override;
    std::vector<DeviceListEntry> EnumerateHidDevices() override;
    std::vector<DeviceListEntry> EnumerateDfuDevices() override;
    int ChangeFd() const override;
    bool TakeChanges() override;

private:
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};
