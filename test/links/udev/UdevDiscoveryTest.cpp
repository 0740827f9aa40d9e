// Discovery against umockdev's fake sysfs: the process runs under umockdev-wrapper, so libudev
// sees only the devices each test puts into its testbed.
#include <gtest/gtest.h>

#include <poll.h>
#include <umockdev.h>

#include "links/UdevDiscovery.h"

namespace {

struct Testbed : ::testing::Test {
    UMockdevTestbed* bed = nullptr;
    void SetUp() override
    {
        bed = umockdev_testbed_new();
    }
    void TearDown() override { g_object_unref(bed); }

    std::string UsbDevice(const char* name, const char* product, const char* devname)
    {
        gchar* path = umockdev_testbed_add_device(bed, "usb", name, nullptr, "idVendor", "1fc9", "idProduct", "8002",
                                                  "product", product, "busnum", "1", "devnum", "7", nullptr,
                                                  "DEVTYPE", "usb_device", "DEVNAME", devname, nullptr);
        std::string s = path;
        g_free(path);
        return s;
    }
};

TEST_F(Testbed, ListsRealSerialPortsWithTheirDescriptionAndNodeOnly)
{
    gchar* usb = umockdev_testbed_add_device(bed, "usb", "1-1", nullptr, nullptr, "DEVTYPE", "usb_device", nullptr);
    umockdev_testbed_add_device(bed, "tty", "ttyUSB0", usb, nullptr, "DEVNAME", "/dev/ttyUSB0", nullptr);
    umockdev_testbed_add_device(bed, "tty", "ttyACM0", usb, nullptr, "DEVNAME", "/dev/ttyACM0", "ID_MODEL",
                                "Olvane_Sensor_Card", nullptr);
    gchar* platform = umockdev_testbed_add_device(bed, "platform", "serial8250", nullptr, nullptr, nullptr);
    umockdev_testbed_add_device(bed, "tty", "ttyS0", platform, "type", "4", nullptr, "DEVNAME", "/dev/ttyS0", nullptr);
    // A UART placeholder with no hardware behind it, and a console without any parent.
    umockdev_testbed_add_device(bed, "tty", "ttyS1", platform, "type", "0", nullptr, "DEVNAME", "/dev/ttyS1", nullptr);
    umockdev_testbed_add_device(bed, "tty", "tty1", nullptr, nullptr, "DEVNAME", "/dev/tty1", nullptr);
    g_free(usb);
    g_free(platform);

    CUdevDiscovery discovery;
    const std::vector<DeviceListEntry> expected = {
        {"Olvane Sensor Card (ttyACM0)", "/dev/ttyACM0"},
        {"USB Serial Port (ttyUSB0)", "/dev/ttyUSB0"},
        {"Communications Port (ttyS0)", "/dev/ttyS0"},
    };
    auto ports = discovery.EnumerateComPorts();
    std::sort(ports.begin(), ports.end(), [](auto& a, auto& b) { return a.node < b.node; });
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.node < b.node; });
    EXPECT_EQ(ports, sorted);
}

TEST_F(Testbed, ListsHidDevicesWithTheirIdsAndDfuInterfacesOnly)
{
    const std::string board = UsbDevice("1-2", "Olvane Controller", "/dev/bus/usb/001/007");
    gchar* hid = umockdev_testbed_add_device(bed, "hid", "0003:1FC9:8002.0001", board.c_str(), nullptr, "HID_ID",
                                             "0003:00001FC9:00008002", "HID_NAME", "QEL Olvane Controller", nullptr);
    umockdev_testbed_add_device(bed, "hidraw", "hidraw0", hid, nullptr, "DEVNAME", "/dev/hidraw0", nullptr);
    gchar* mouse = umockdev_testbed_add_device(bed, "hid", "0003:046D:C077.0002", nullptr, nullptr, "HID_ID",
                                               "0003:0000046D:0000C077", "HID_NAME", "Logitech Mouse", nullptr);
    umockdev_testbed_add_device(bed, "hidraw", "hidraw1", mouse, nullptr, "DEVNAME", "/dev/hidraw1", nullptr);

    const std::string loader = UsbDevice("1-3", "DFU in FS Mode", "/dev/bus/usb/001/009");
    umockdev_testbed_add_device(bed, "usb", "1-3:1.0", loader.c_str(), "bInterfaceClass", "fe", "bInterfaceSubClass",
                                "01", "bInterfaceProtocol", "02", nullptr, "DEVTYPE", "usb_interface", nullptr);
    // Class 0xFE/1 protocol 1 is the run-time DFU interface of a working device: not a boot loader.
    umockdev_testbed_add_device(bed, "usb", "1-2:1.1", board.c_str(), "bInterfaceClass", "fe", "bInterfaceSubClass",
                                "01", "bInterfaceProtocol", "01", nullptr, "DEVTYPE", "usb_interface", nullptr);
    g_free(hid);
    g_free(mouse);

    CUdevDiscovery discovery;
    auto hids = discovery.EnumerateHidDevices();
    std::sort(hids.begin(), hids.end(), [](auto& a, auto& b) { return a.node < b.node; });
    const std::vector<DeviceListEntry> expectedHid = {
        {"QEL Olvane Controller (hidraw0)", "/dev/hidraw0", 0x1FC9, 0x8002},
        {"Logitech Mouse (hidraw1)", "/dev/hidraw1", 0x046D, 0xC077},
    };
    EXPECT_EQ(hids, expectedHid);
    const std::vector<DeviceListEntry> expectedDfu = {{"DFU in FS Mode (1-3:1.0)", "/dev/bus/usb/001/009"}};
    EXPECT_EQ(discovery.EnumerateDfuDevices(), expectedDfu);
}

TEST_F(Testbed, ArrivalAndRemovalWakeTheMonitor)
{
    CUdevDiscovery discovery;
    ASSERT_GE(discovery.ChangeFd(), 0);
    EXPECT_FALSE(discovery.TakeChanges());
    gchar* usb = umockdev_testbed_add_device(bed, "usb", "1-4", nullptr, nullptr, "DEVTYPE", "usb_device", nullptr);
    gchar* tty = umockdev_testbed_add_device(bed, "tty", "ttyUSB3", usb, nullptr, "DEVNAME", "/dev/ttyUSB3", nullptr);
    umockdev_testbed_uevent(bed, tty, "add");
    pollfd p{discovery.ChangeFd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_TRUE(discovery.TakeChanges());
    umockdev_testbed_uevent(bed, tty, "remove");
    umockdev_testbed_remove_device(bed, tty);
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_TRUE(discovery.TakeChanges());
    EXPECT_TRUE(discovery.EnumerateComPorts().empty());
    g_free(usb);
    g_free(tty);
}

} // namespace
