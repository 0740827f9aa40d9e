/*
 * Builds the three device lists, passing serial ports and DFU interfaces through unchanged and
 * keeping only HID entries whose vendor and product ids both match the main board.
 */
#include "links/DeviceDiscovery.h"

DeviceLists EnumerateDeviceLists(IDeviceEnumerator& discovery)
{
    DeviceLists lists;
    lists.com = discovery.EnumerateComPorts();
    for (auto& e : discovery.EnumerateHidDevices())
        if (e.vendorId == kMainBoardVendorId && e.productId == kMainBoardProductId)
            lists.hid.push_back(std::move(e));
    lists.dfu = discovery.EnumerateDfuDevices();
    return lists;
}
