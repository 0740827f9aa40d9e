/*
 * Reaches a DFU boot loader through libusb on a usbfs node. Open opens the node file itself and
 * hands its descriptor to libusb_wrap_sys_device, so no enumeration takes place. Device names
 * "usb:BUS:ADDR" and node paths are converted into each other with the same bus and address
 * parser. A request to an interface first claims it, one interface at a time, and a failure
 * records its text for LastError and returns -1 or false. Close undoes Open in reverse order and
 * may be called in any state.
 */
#include "firmware/LibusbDfuTransport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// A boot loader busy erasing may hold a request for a while; no request waits longer.
constexpr unsigned kRequestTimeoutMs = 5000;

// bmRequestType: direction, type and recipient bits.
constexpr uint8_t kStandardDeviceIn = 0x80;
// 0xA1 is device to host, class type, interface recipient; 0x21 is the same, host to device.
constexpr uint8_t kClassInterfaceIn = 0xA1;
constexpr uint8_t kClassInterfaceOut = 0x21;

constexpr std::string_view kDeviceNamePrefix = "usb:";
constexpr std::string_view kNodePrefix = "/dev/bus/usb/";

// A whole decimal number in [1, max]; leading zeros allowed, nothing else.
std::optional<unsigned> Number(std::string_view text, unsigned max)
{
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 || value > max)
        return std::nullopt;
    return value;
}

// "B<sep>D" with a bus of 1..255 and an address of 1..127.
std::optional<std::pair<unsigned, unsigned>> BusAndAddress(std::string_view text, char separator)
{
    // Only the first separator splits; a second one lands in the address text, which then fails to
    // parse.
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto bus = Number(text.substr(0, at), 255);
    const auto address = Number(text.substr(at + 1), 127);
    if (!bus || !address)
        return std::nullopt;
    return std::pair{*bus, *address};
}

} // namespace

std::optional<std::string> CLibusbDfuTransport::NodeOfDeviceName(std::string_view name)
{
    if (!name.starts_with(kDeviceNamePrefix))
        return std::nullopt;
    const auto found = BusAndAddress(name.substr(kDeviceNamePrefix.size()), ':');
    if (!found)
        return std::nullopt;
    char node[32];
    // Each number is zero-padded to three digits as in the usbfs layout: "usb:1:5" gives
    // "/dev/bus/usb/001/005".
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", found->first, found->second);
    return node;
}

std::optional<std::string> CLibusbDfuTransport::DeviceNameOfNode(std::string_view node)
{
    if (!node.starts_with(kNodePrefix))
        return std::nullopt;
    const auto found = BusAndAddress(node.substr(kNodePrefix.size()), '/');
    if (!found)
        return std::nullopt;
    // The inverse, without padding: "/dev/bus/usb/001/005" gives "usb:1:5".
    return "usb:" + std::to_string(found->first) + ":" + std::to_string(found->second);
}

CLibusbDfuTransport::~CLibusbDfuTransport()
{
    Close();
}

int CLibusbDfuTransport::Fail(const char* what, int libusbError)
{
    m_lastError = std::string(what) + ": " + libusb_strerror(libusbError);
    return -1;
}

bool CLibusbDfuTransport::Open(const std::string& path)
{
    Close();
    m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) {
        m_lastError = path + ": " + std::strerror(errno);
        return false;
    }
    // libusb_wrap_sys_device is reached only when libusb_init succeeded, and either failure
    // unwinds through Close.
    int rc = libusb_init(&m_context);
    if (rc == LIBUSB_SUCCESS)
        rc = libusb_wrap_sys_device(m_context, static_cast<intptr_t>(m_fd), &m_handle);
    if (rc != LIBUSB_SUCCESS) {
        Fail("libusb", rc);
        // The reason is kept aside across Close so that LastError still reports it.
        const std::string error = m_lastError;
        Close();
        m_lastError = error;
        return false;
    }
    return true;
}

void CLibusbDfuTransport::Close()
{
    if (m_handle) {
        // The handle is closed before its context is exited. libusb does not close a wrapped
        // descriptor, so the node file is closed here, last.
        if (m_claimedInterface >= 0)
            libusb_release_interface(m_handle, m_claimedInterface);
        libusb_close(m_handle);
    }
    if (m_context)
        libusb_exit(m_context);
    if (m_fd >= 0)
        ::close(m_fd);
    m_handle = nullptr;
    m_context = nullptr;
    m_fd = -1;
    m_claimedInterface = -1;
}

int CLibusbDfuTransport::GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out)
{
    if (!m_handle)
        return Fail("GET_DESCRIPTOR", LIBUSB_ERROR_NO_DEVICE);
    // wValue carries the descriptor type in its high byte and the index in its low byte, so type 3
    // with index 2 is 0x0302. The length is capped at 0xFFFF because wLength is 16 bits wide.
    const int rc = libusb_control_transfer(m_handle, kStandardDeviceIn, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                           static_cast<uint16_t>(type << 8 | index), language, out.data(),
                                           static_cast<uint16_t>(std::min<std::size_t>(out.size(), 0xFFFF)),
                                           kRequestTimeoutMs);
    return rc < 0 ? Fail("GET_DESCRIPTOR", rc) : rc;
}

int CLibusbDfuTransport::Claim(uint16_t interfaceNumber)
{
    // Requests to an interface need it claimed; the DFU interface has no kernel driver to detach.
    if (m_claimedInterface == interfaceNumber)
        return 0;
    if (m_claimedInterface >= 0)
        libusb_release_interface(m_handle, m_claimedInterface);
    // Cleared before the claim, so a failed claim leaves nothing recorded as claimed.
    m_claimedInterface = -1;
    if (const int rc = libusb_claim_interface(m_handle, interfaceNumber); rc != LIBUSB_SUCCESS)
        return Fail("claim DFU interface", rc);
    m_claimedInterface = interfaceNumber;
    return 0;
}

bool CLibusbDfuTransport::SetAlternateSetting(uint16_t interfaceNumber, uint8_t alternateSetting)
{
    // Without a device, Fail records the reason and returns -1, so both branches end in the same
    // rc check.
    int rc = m_handle ? Claim(interfaceNumber) : Fail("SET_INTERFACE", LIBUSB_ERROR_NO_DEVICE);
    if (rc < 0)
        return false;
    rc = libusb_set_interface_alt_setting(m_handle, interfaceNumber, alternateSetting);
    if (rc != LIBUSB_SUCCESS) {
        Fail("SET_INTERFACE", rc);
        return false;
    }
    return true;
}

int CLibusbDfuTransport::ClassRequest(bool deviceToHost, uint8_t request, uint16_t value,
                                      uint16_t interfaceNumber, std::span<uint8_t> data)
{
    if (!m_handle)
        return Fail("DFU request", LIBUSB_ERROR_NO_DEVICE);
    if (Claim(interfaceNumber) < 0)
        return -1;
    const uint8_t type = deviceToHost ? kClassInterfaceIn : kClassInterfaceOut;
    // wIndex is the interface number. The result is the number of bytes moved, which may be fewer
    // than the span holds.
    const int rc = libusb_control_transfer(m_handle, type, request, value, interfaceNumber, data.data(),
                                           static_cast<uint16_t>(std::min<std::size_t>(data.size(), 0xFFFF)),
                                           kRequestTimeoutMs);
    return rc < 0 ? Fail("DFU request", rc) : rc;
}
