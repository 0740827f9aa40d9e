/*
 * Serves a set of device lists guarded by a mutex so another thread can replace it, and flags each
 * replacement for the next TakeChanges.
 */
#include "links/FixedDeviceList.h"

void CFixedDeviceList::Set(DeviceLists lists)
{
    {
        std::lock_guard lock(m_mutex);
        m_lists = std::move(lists);
    }
    // The flag is raised after the lock is released, so a reader that sees it finds the new lists
    // already in place.
    m_changed.Set();
}

std::vector<DeviceListEntry> CFixedDeviceList::EnumerateComPorts()
{
    std::lock_guard lock(m_mutex);
    return m_lists.com;
}

std::vector<DeviceListEntry> CFixedDeviceList::EnumerateHidDevices()
{
    std::lock_guard lock(m_mutex);
    return m_lists.hid;
}

std::vector<DeviceListEntry> CFixedDeviceList::EnumerateDfuDevices()
{
    std::lock_guard lock(m_mutex);
    return m_lists.dfu;
}

bool CFixedDeviceList::TakeChanges()
{
    // Reading the flag clears it, so one replacement is reported to a single TakeChanges call.
    const bool changed = m_changed.IsSet();
    m_changed.Clear();
    return changed;
}
