/*
 * Lists serial ports, hidraw nodes and DFU-mode USB interfaces through libudev enumeration, and
 * watches udev's netlink monitor for tty, hidraw and usb events. Each Enumerate call scans afresh
 * through ForEachDevice. It creates one udev_device per sysfs path, passes it to a lambda and
 * unrefs it right after, so the lambda copies every string into a DeviceListEntry before
 * returning. If udev_new fails, every list is empty. If the monitor fails, ChangeFd gives -1 and
 * TakeChanges gives false.
 */
#include "links/UdevDiscovery.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <libudev.h>
#include <string>

namespace {

const char* Property(udev_device* d, const char* name)
{
    // A missing device and an empty value both become nullptr, so callers only test for one case.
    const char* v = d ? udev_device_get_property_value(d, name) : nullptr;
    return v && *v ? v : nullptr;
}

const char* Attribute(udev_device* d, const char* name)
{
    const char* v = d ? udev_device_get_sysattr_value(d, name) : nullptr;
    return v && *v ? v : nullptr;
}

std::string Trimmed(std::string s)
{
    // Strips trailing newlines and spaces from sysfs text, for example "Board \n" becomes "Board".
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Calls `each` for every device of `subsystem` (and `devtype` when given), in udev's order.
void ForEachDevice(udev* context, const char* subsystem, const char* devtype,
                   const std::function<void(udev_device*)>& each)
{
    if (!context)
        return;
    udev_enumerate* e = udev_enumerate_new(context);
    if (!e)
        return;
    udev_enumerate_add_match_subsystem(e, subsystem);
    if (udev_enumerate_scan_devices(e) >= 0) {
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e))
        {
            // The device is unref'd at the end of each pass, so `each` must not keep the pointer
            // or anything taken from it, its parents included.
            udev_device* d = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
            if (!d)
                continue;
            const char* type = udev_device_get_devtype(d);
            // A null devtype accepts every device; when a devtype is asked for, a device that has
            // none is skipped.
            if (!devtype || (type && std::strcmp(type, devtype) == 0))
                each(d);
            udev_device_unref(d);
        }
    }
    udev_enumerate_unref(e);
}

// What the port is, the way its driver or its USB descriptors describe it.
std::string PortDescription(udev_device* tty, const std::string& kernelName)
{
    // Names are tried in order: the hardware database name, then ID_MODEL with underscores shown
    // as spaces (e.g. "USB_Serial" becomes "USB Serial"), then a generic text chosen by the kernel
    // name's prefix.
    if (const char* model = Property(tty, "ID_MODEL_FROM_DATABASE"))
        return model;
    if (const char* model = Property(tty, "ID_MODEL")) {
        std::string s = model;
        for (char& c : s)
            if (c == '_')
                c = ' ';
        return s;
    }
    // rfind with position 0 only tests whether kernelName starts with the prefix.
    if (kernelName.rfind("ttyUSB", 0) == 0)
        return "USB Serial Port";
    if (kernelName.rfind("ttyACM", 0) == 0)
        return "USB Serial Device";
    return "Communications Port";
}

} // namespace

CUdevDiscovery::CUdevDiscovery() : m_udev(udev_new())
{
    if (!m_udev)
        return;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor)
        return;
    // A null devtype lets every device type of these subsystems through the filter.
    for (const char* subsystem : {"tty", "hidraw", "usb"})
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, nullptr);
    // If receiving cannot be enabled, the monitor is dropped but m_udev is kept, so enumeration
    // still works with no change notifications.
    if (udev_monitor_enable_receiving(m_monitor) < 0) {
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
    }
}

CUdevDiscovery::~CUdevDiscovery()
{
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

std::vector<DeviceListEntry> CUdevDiscovery::EnumerateComPorts()
{
    std::vector<DeviceListEntry> ports;
    ForEachDevice(m_udev, "tty", nullptr, [&](udev_device* d) {
        const char* node = udev_device_get_devnode(d);
        const char* name = udev_device_get_sysname(d);
        // Consoles and pseudo-terminals have no hardware behind them; a built-in UART whose
        // port type is "unknown" (0) is a placeholder the kernel lists whether it exists or not.
        if (!node || !name || !udev_device_get_parent(d))
            return;
        // The type is parsed as decimal, and a port with no type attribute is kept. Text that does
        // not parse also gives 0, so that port is skipped.
        if (const char* type = Attribute(d, "type"); type && std::strtol(type, nullptr, 10) == 0)
            return;
        // Entries look like "USB Serial Port (ttyUSB0)", paired with the devnode path.
        ports.push_back({PortDescription(d, name) + " (" + name + ")", node});
    });
    return ports;
}

std::vector<DeviceListEntry> CUdevDiscovery::EnumerateHidDevices()
{
    std::vector<DeviceListEntry> devices;
    ForEachDevice(m_udev, "hidraw", nullptr, [&](udev_device* d) {
        const char* node = udev_device_get_devnode(d);
        // HID_ID on the hid parent has the form bus:vendor:product in hex; unless all three fields
        // parse, the node is skipped. Vendor and product are cut to 16 bits.
        udev_device* hid = udev_device_get_parent_with_subsystem_devtype(d, "hid", nullptr);
        const char* id = Property(hid, "HID_ID");
        unsigned bus = 0, vendor = 0, product = 0;
        if (!node || !id || std::sscanf(id, "%x:%x:%x", &bus, &vendor, &product) != 3)
            return;
        const char* hidName = Property(hid, "HID_NAME");
        devices.push_back({std::string(hidName ? hidName : "HID Device") + " (" + udev_device_get_sysname(d) + ")", node,
                           static_cast<uint16_t>(vendor), static_cast<uint16_t>(product)});
    });
    return devices;
}

std::vector<DeviceListEntry> CUdevDiscovery::EnumerateDfuDevices()
{
    std::vector<DeviceListEntry> devices;
    ForEachDevice(m_udev, "usb", "usb_interface", [&](udev_device* d) {
        auto is = [&](const char* attribute, long value) {
            const char* v = Attribute(d, attribute);
            return v && std::strtol(v, nullptr, 16) == value;
        };
        // Sysfs gives these attributes as hex without a prefix (for example "fe"), so they are
        // parsed with base 16; all three must match.
        if (!is("bInterfaceClass", 0xFE) || !is("bInterfaceSubClass", 0x01) || !is("bInterfaceProtocol", 0x02))
            return;
        // The listed node belongs to the parent usb_device, because the interface itself has no
        // device node.
        udev_device* usb = udev_device_get_parent_with_subsystem_devtype(d, "usb", "usb_device");
        const char* node = usb ? udev_device_get_devnode(usb) : nullptr;
        if (!node)
            return;
        const char* product = Attribute(usb, "product");
        // The label uses the interface's sysname, not the device's, so two interfaces of one
        // device get different labels that share one node.
        devices.push_back({Trimmed(product ? product : "DFU Device") + " (" + udev_device_get_sysname(d) + ")", node});
    });
    return devices;
}

int CUdevDiscovery::ChangeFd() const { return m_monitor ? udev_monitor_get_fd(m_monitor) : -1; }

bool CUdevDiscovery::TakeChanges()
{
    bool changed = false;
    // Reads until the monitor has nothing left, so one wake-up of the fd uses up every queued
    // event. Actions other than add and remove are read and discarded.
    while (udev_device* d = m_monitor ? udev_monitor_receive_device(m_monitor) : nullptr) {
        const char* action = udev_device_get_action(d);
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            changed = true;
        udev_device_unref(d);
    }
    return changed;
}
