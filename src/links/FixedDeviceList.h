#pragma once
// Discovery without a platform behind it: lists set by the owner. olvane-cli serves the one
// device given on its command line this way, and tests play arrival and removal with it.
#include <mutex>

#include "base/EventFd.h"
#include "links/DeviceDiscovery.h"

class CFixedDeviceList final : public IDeviceEnumerator {
public:
    explicit CFixedDeviceList(DeviceLists lists = {}) : m_lists(std::move(lists)) {}

    // Replaces the lists and signals a change, as a device arriving or leaving would.
    void Set(DeviceLists lists);

    std::vector<DeviceListEntry> EnumerateComPorts() override;
    std::vector<DeviceListEntry> EnumerateHidDevices() override;
    std::vector<DeviceListEntry> EnumerateDfuDevices() override;
    int ChangeFd() const override { return m_changed.Fd(); }
    bool TakeChanges() override;

private:
    mutable std::mutex m_mutex;
    DeviceLists m_lists;
    CEventFd m_changed;
};
