// Discovery against umockdev's fake sysfs: the process runs under umockdev-wrapper, so libudev
// sees only the devices each test puts into its testbed.
#include <gtest/gtest.h>

#include <cstdio>
#include <poll.h>
#include <umockdev.h>

#include "links/UdevDiscovery.h"

namespace {

// Each test gets a fresh umockdev testbed, released in TearDown, so devices added by one test
// never show up in another.
struct Testbed : ::testing::Test {
    UMockdevTestbed* bed = nullptr;
    void SetUp() override
    {
        bed = umockdev_testbed_new();
    }
    void TearDown() override { g_object_unref(bed); }

    // umockdev_testbed_add_device with its returned sysfs path taken over.
    template <class... Args> std::string Add(const char* subsystem, const char* name, const std::string& parent, Args... args)
    {
        // The variadic arguments are two nullptr-terminated lists, sysfs attributes first and then
        // udev properties; an empty parent adds the device at the top level.
        gchar* path = umockdev_testbed_add_device(bed, subsystem, name, parent.empty() ? nullptr : parent.c_str(), args...);
        // A null return becomes an empty string, which a later Add then treats as no parent.
        std::string s = path ? path : "";
        g_free(path);
        return s;
    }

    std::string UsbDevice(const char* name, const char* product, const char* devname)
    {
        // All USB devices made here share the same attributes and differ only in name, product
        // text and DEVNAME, which is the node the DFU listing is expected to report.
        return Add("usb", name, {}, "idVendor", "1fc9", "idProduct", "8002", "product", product, "busnum", "1",
                   "devnum", "7", nullptr, "DEVTYPE", "usb_device", "DEVNAME", devname, nullptr);
    }
};

TEST_F(Testbed, ListsRealSerialPortsWithTheirDescriptionAndNodeOnly)
{
    // This bare USB parent has no ID_MODEL, so ttyUSB0 below it is expected under the generic name
    // "USB Serial Port"; ttyACM0 carries ID_MODEL and is expected with its underscores shown as
    // spaces.
    const std::string usb = Add("usb", "1-1", "", nullptr, "DEVTYPE", "usb_device", nullptr);
    Add("tty", "ttyUSB0", usb, nullptr, "DEVNAME", "/dev/ttyUSB0", nullptr);
    Add("tty", "ttyACM0", usb, nullptr, "DEVNAME", "/dev/ttyACM0", "ID_MODEL",
                                "Olvane_Sensor_Card", nullptr);
    const std::string platform = Add("platform", "serial8250", "", nullptr, nullptr);
    // A platform UART with type 4 is expected as "Communications Port", while ttyS1 with type 0
    // and the parentless tty1 are expected to be left out.
    Add("tty", "ttyS0", platform, "type", "4", nullptr, "DEVNAME", "/dev/ttyS0", nullptr);
    // A UART placeholder with no hardware behind it, and a console without any parent.
    Add("tty", "ttyS1", platform, "type", "0", nullptr, "DEVNAME", "/dev/ttyS1", nullptr);
    Add("tty", "tty1", "", nullptr, "DEVNAME", "/dev/tty1", nullptr);

    CUdevDiscovery discovery;
    const std::vector<DeviceListEntry> expected = {
        {"Olvane Sensor Card (ttyACM0)", "/dev/ttyACM0"},
        {"USB Serial Port (ttyUSB0)", "/dev/ttyUSB0"},
        {"Communications Port (ttyS0)", "/dev/ttyS0"},
    };
    auto ports = discovery.EnumerateComPorts();
    // Both lists are sorted by node before comparing, so the test does not depend on the order in
    // which enumeration returns ports.
    std::sort(ports.begin(), ports.end(), [](auto& a, auto& b) { return a.node < b.node; });
    auto sorted = expected;
    std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.node < b.node; });
    EXPECT_EQ(ports, sorted);
}

TEST_F(Testbed, ListsHidDevicesWithTheirIdsAndDfuInterfacesOnly)
{
    const std::string board = UsbDevice("1-2", "Olvane Controller", "/dev/bus/usb/001/007");
    // The expected entry takes its name from HID_NAME and its ids from the last two fields of
    // HID_ID, for example 00001FC9 gives vendor 0x1FC9.
    const std::string hid = Add("hid", "0003:1FC9:8002.0001", board, nullptr, "HID_ID",
                                             "0003:00001FC9:00008002", "HID_NAME", "QEL Olvane Controller", nullptr);
    Add("hidraw", "hidraw0", hid, nullptr, "DEVNAME", "/dev/hidraw0", nullptr);
    // The mouse has no USB parent and is still expected in the list.
    const std::string mouse = Add("hid", "0003:046D:C077.0002", "", nullptr, "HID_ID",
                                               "0003:0000046D:0000C077", "HID_NAME", "Logitech Mouse", nullptr);
    Add("hidraw", "hidraw1", mouse, nullptr, "DEVNAME", "/dev/hidraw1", nullptr);

    const std::string loader = UsbDevice("1-3", "DFU in FS Mode", "/dev/bus/usb/001/009");
    // An interface with class fe, subclass 01 and protocol 02 under the loader is the one DFU
    // entry expected. It is named after the parent's product and the interface name, and its node
    // is the parent's DEVNAME.
    Add("usb", "1-3:1.0", loader, "bInterfaceClass", "fe", "bInterfaceSubClass",
                                "01", "bInterfaceProtocol", "02", nullptr, "DEVTYPE", "usb_interface", nullptr);
    // Class 0xFE/1 protocol 1 is the run-time DFU interface of a working device: not a boot loader.
    Add("usb", "1-2:1.1", board, "bInterfaceClass", "fe", "bInterfaceSubClass",
                                "01", "bInterfaceProtocol", "01", nullptr, "DEVTYPE", "usb_interface", nullptr);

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
    // The change descriptor must exist before any device is added, and a fresh monitor reports no
    // changes.
    ASSERT_GE(discovery.ChangeFd(), 0);
    EXPECT_FALSE(discovery.TakeChanges());
    const std::string usb = Add("usb", "1-4", "", nullptr, "DEVTYPE", "usb_device", nullptr);
    const std::string tty = Add("tty", "ttyUSB3", usb, nullptr, "DEVNAME", "/dev/ttyUSB3", nullptr);
    // Adding the devices alone is not what the test waits on; the uevent sent here is what makes
    // the change descriptor readable.
    umockdev_testbed_uevent(bed, tty.c_str(), "add");
    pollfd p{discovery.ChangeFd(), POLLIN, 0};
    // A 2 s bound keeps a missing event from hanging the test.
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_TRUE(discovery.TakeChanges());
    umockdev_testbed_uevent(bed, tty.c_str(), "remove");
    // The remove event is sent before the device is deleted from the testbed. Afterwards the USB
    // parent has no tty under it, so no port is listed.
    umockdev_testbed_remove_device(bed, tty.c_str());
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_TRUE(discovery.TakeChanges());
    EXPECT_TRUE(discovery.EnumerateComPorts().empty());
}

// olvane-cli list runs in the same testbed (it inherits the preload and the testbed's folder)
// and offers the boot loader as flash -d takes it.
TEST_F(Testbed, CliListsDfuBootLoadersAsFlashTakesThem)
{
    const std::string loader = UsbDevice("1-3", "DFU in FS Mode", "/dev/bus/usb/001/009");
    Add("usb", "1-3:1.0", loader, "bInterfaceClass", "fe", "bInterfaceSubClass", "01", "bInterfaceProtocol", "02",
        nullptr, "DEVTYPE", "usb_interface", nullptr);
    // OLVANE_CLI_PATH is a string literal joined to the arguments. popen runs the line through the
    // shell, and the output is read to its end before pclose returns the exit status.
    FILE* pipe = popen(OLVANE_CLI_PATH " list --json", "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    // The match is on the exact serialized dfu array, so any other entry, field order or spacing
    // fails it; the whole output is printed on failure.
    EXPECT_NE(out.find(R"x("dfu":[{"name":"DFU in FS Mode (1-3:1.0)","node":"/dev/bus/usb/001/009","device":"usb:1:9"}])x"),
              std::string::npos)
        << out;
}

} // namespace
