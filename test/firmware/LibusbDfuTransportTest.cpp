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
}
