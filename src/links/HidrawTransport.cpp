/*
 * Implements the hidraw transport. ReadProperties opens the node briefly, reads the ids and the
 * report descriptor through hidraw ioctls, parses the descriptor into report lengths, and takes
 * the strings from the USB parent through libudev or from the kernel name. The parsed
 * HidReportSizes are stored in m_sizes. ReadReport and WriteReport use them to convert between
 * hidraw's per-report lengths and the link's whole reports. Until a ReadProperties succeeds,
 * m_sizes holds its defaults: no report ids and no declared lengths. Open and Close only manage
 * the data fd.
 */
#include "links/HidrawTransport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One deleter type with an overload per libudev handle, so both unique_ptrs below can share it.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

std::string Attribute(udev_device* device, const char* name)
{
    // A missing device or attribute yields an empty string.
    const char* value = device ? udev_device_get_sysattr_value(device, name) : nullptr;
    return value ? value : "";
}

// Product, manufacturer, serial number and release number from the USB device the HID
// interface belongs to; a HID device on another bus has only the name the kernel gives it.
bool ReadStrings(int fd, HidDeviceInfo& info)
{
    struct stat st {};
    // The node's device number (st_rdev) is what udev looks the device up by.
    if (::fstat(fd, &st) != 0)
        return false;
    std::unique_ptr<udev, UdevDeleter> context(udev_new());
    if (!context)
        return false;
    std::unique_ptr<udev_device, UdevDeleter> device(udev_device_new_from_devnum(context.get(), 'c', st.st_rdev));
    if (!device)
        return false;
    // The parent is only looked up from `device`, not separately referenced, so it gets no
    // unique_ptr of its own.
    udev_device* usb = udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device");
    if (usb) {
        info.product = Attribute(usb, "product");
        info.manufacturer = Attribute(usb, "manufacturer");
        info.serialNumber = Attribute(usb, "serial");
        // bcdDevice is hex text: "0110" gives 0x0110, and a missing attribute gives 0.
        info.version = static_cast<uint16_t>(std::strtoul(Attribute(usb, "bcdDevice").c_str(), nullptr, 16));
        return true;
    }
    char name[256] = {};
    // Passing one byte less than the buffer keeps the last byte 0, so the name is always
    // terminated.
    if (::ioctl(fd, HIDIOCGRAWNAME(sizeof name - 1), name) < 0)
        return false;
    info.product = name;
    return true;
}

} // namespace

bool CHidrawTransport::ReadProperties(HidDeviceInfo& info)
{
    // Its own short-lived handle, so the properties can be read before the data channel opens.
    const int fd = ::open(m_node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = false;
    hidraw_devinfo raw {};
    int descriptorSize = 0;
    // The size is bounded because hidraw_report_descriptor holds a fixed array of
    // HID_MAX_DESCRIPTOR_SIZE bytes.
    if (::ioctl(fd, HIDIOCGRAWINFO, &raw) == 0 && ::ioctl(fd, HIDIOCGRDESCSIZE, &descriptorSize) == 0 &&
        descriptorSize >= 0 && descriptorSize <= HID_MAX_DESCRIPTOR_SIZE) {
        hidraw_report_descriptor descriptor {};
        descriptor.size = static_cast<uint32_t>(descriptorSize);
        HidReportSizes sizes;
        if (::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0 &&
            ParseHidReportDescriptor(std::span<const uint8_t>(descriptor.value, descriptor.size), sizes)) {
            // Filled in a local copy. `info` and m_sizes change only when every step, the strings
            // included, has succeeded.
            HidDeviceInfo read;
            read.vendorId = static_cast<uint16_t>(raw.vendor);
            read.productId = static_cast<uint16_t>(raw.product);
            // Lengths beyond 16 bits are passed on saturated; the link refuses them either way.
            read.inputReportLength = static_cast<uint16_t>(std::min<uint32_t>(sizes.InputLength(), 0xFFFF));
            read.outputReportLength = static_cast<uint16_t>(std::min<uint32_t>(sizes.OutputLength(), 0xFFFF));
            read.featureReportLength = static_cast<uint16_t>(std::min<uint32_t>(sizes.FeatureLength(), 0xFFFF));
            if (ReadStrings(fd, read)) {
                info = read;
                m_sizes = sizes;
                ok = true;
            }
        }
    }
    // errno is saved around close so the caller sees the cause of the failure.
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

bool CHidrawTransport::Open()
{
    // Closing first keeps a repeated Open from leaking the previous fd.
    Close();
    m_fd = ::open(m_node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return m_fd >= 0;
}

void CHidrawTransport::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::size_t CHidrawTransport::WriteLength(const HidReportSizes& sizes, std::span<const uint8_t> report)
{
    if (report.empty())
        return 0;
    // report[0] is the id byte. If id 2 declares 9 bytes, a 65-byte report sends 9. An undeclared
    // id sends all 65, and an empty report sends 0.
    const uint32_t declared = sizes.OutputLength(report[0]);
    return declared == 0 ? report.size() : std::min<std::size_t>(declared, report.size());
}

std::size_t CHidrawTransport::WholeInputReport(const HidReportSizes& sizes, std::span<uint8_t> buffer, std::size_t got)
{
    got = std::min(got, buffer.size());
    // Example with no report ids, a 65-byte buffer, InputLength 65 and 8 bytes read. The bytes
    // move to offset 1, byte 0 becomes 0 and got becomes 9. Bytes 9..64 are then zeroed and 65 is
    // returned.
    if (!sizes.numbered && !buffer.empty()) {
        // Leaves room for the inserted id byte, so the shift never writes past the buffer.
        got = std::min(got, buffer.size() - 1);
        std::memmove(buffer.data() + 1, buffer.data(), got);
        buffer[0] = 0;
        ++got;
    }
    // Padded up to the longest input report but never past the buffer. A report already longer
    // than InputLength keeps its own length.
    const std::size_t whole = std::min<std::size_t>(std::max<std::size_t>(got, sizes.InputLength()), buffer.size());
    std::fill(buffer.begin() + got, buffer.begin() + whole, 0);
    return whole;
}

ssize_t CHidrawTransport::ReadReport(std::span<uint8_t> report)
{
    // Without report ids hidraw leaves the id byte out; room is kept for it.
    const std::size_t room = m_sizes.numbered || report.empty() ? report.size() : report.size() - 1;
    // Reading one byte less on a device without ids leaves room for WholeInputReport to prepend
    // the 0.
    const ssize_t n = ::read(m_fd, report.data(), room);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    if (n == 0) {
        // A hidraw node reads 0 only once its device has gone.
        errno = ENODEV;
        return -1;
    }
    return static_cast<ssize_t>(WholeInputReport(m_sizes, report, static_cast<std::size_t>(n)));
}

ssize_t CHidrawTransport::WriteReport(std::span<const uint8_t> report)
{
    const std::size_t length = WriteLength(m_sizes, report);
    const ssize_t n = ::write(m_fd, report.data(), length);
    if (n < 0)
        return -1;
    // A short write counts as a failure (EIO), since hidraw takes a report whole or not at all.
    if (static_cast<std::size_t>(n) != length) {
        errno = EIO;
        return -1;
    }
    // Returns the caller's full length, not the bytes written, so a whole link-sized report reads
    // as sent.
    return static_cast<ssize_t>(report.size());
}
