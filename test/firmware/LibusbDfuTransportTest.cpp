#include <gtest/gtest.h>

#include "firmware/LibusbDfuTransport.h"

// Without a boot loader attached only the refusals can be shown: a path that is no usbfs node
// is refused with the system's reason, and nothing can be asked of a transport never opened.
TEST(LibusbDfuTransport, RefusesWhatIsNoUsbDevice)
{
    CLibusbDfuTransport transport;
    EXPECT_FALSE(transport.Open("/nonexistent/bus/usb/001/001"));
    EXPECT_EQ(transport.LastError(), "/nonexistent/bus/usb/001/001: No such file or directory");
    EXPECT_FALSE(transport.Open("/dev/null"));
    EXPECT_NE(transport.LastError().find("libusb"), std::string::npos) << transport.LastError();
    uint8_t status[6];
    EXPECT_EQ(transport.ClassRequest(true, 3, 0, 0, status), -1);
    EXPECT_EQ(transport.GetDescriptor(1, 0, 0, status), -1);
    EXPECT_FALSE(transport.SetAlternateSetting(0, 0));
    EXPECT_TRUE(transport.LastError().starts_with("SET_INTERFACE: ")) << transport.LastError();
}

// What flash -d and list show for a device on USB, and the node behind it: only whole decimal
// numbers in range make a node, so no text given on the command line reaches a path as is.
TEST(LibusbDfuTransport, DeviceNamesAndNodes)
{
    const std::pair<const char*, const char*> named[] = {
        {"usb:1:5", "/dev/bus/usb/001/005"},
        {"usb:255:127", "/dev/bus/usb/255/127"},
        {"usb:003:012", "/dev/bus/usb/003/012"},
    };
    for (const auto& [name, node] : named)
        EXPECT_EQ(CLibusbDfuTransport::NodeOfDeviceName(name), node) << name;
    EXPECT_EQ(CLibusbDfuTransport::DeviceNameOfNode("/dev/bus/usb/003/012"), "usb:3:12");
    for (const char* bad : {"usb:0:1", "usb:256:1", "usb:1:128", "usb:1", "usb:1:2:3", "usb:-1:2", "usb:1:/../2",
                            "usb: 1:2", "usb:1:2x", "/dev/bus/usb/001/005", "usb:"})
        EXPECT_FALSE(CLibusbDfuTransport::NodeOfDeviceName(bad)) << bad;
    for (const char* bad : {"/dev/ttyUSB0", "/dev/bus/usb/001", "/dev/bus/usb/1/x", "sim:dfu"})
        EXPECT_FALSE(CLibusbDfuTransport::DeviceNameOfNode(bad)) << bad;
}
