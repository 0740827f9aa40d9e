#pragma once
// IHidTransport over a Unix SOCK_SEQPACKET socket: one datagram is one HID report, so the
// simulated main board (olvane-sim in another process, or a board on a thread of this one)
// is driven through the same link code as a hidraw node.
//
// The first datagram the board sends on every new connection declares the device, as the
// USB descriptors and the HID capabilities would. Its layout (little-endian):
//
//   offset  width  field
//   0       4      magic "OHID"
//   4       u8     format version, 1
//   5       u8     reserved, 0
//   6       u16    vendor id
//   8       u16    product id
//   10      u16    version (device release number)
//   12      u16    input report length in bytes, report id included
//   14      u16    output report length in bytes, report id included
//   16      u16    feature report length in bytes
//   18      ...    three strings, each a u8 byte count followed by that many UTF-8 bytes (no
//                  NUL): product, manufacturer, serial number
//
// After it, every datagram from the board is one input report and every datagram to the
// board one output report, each as long as its declared length. A closed connection is an
// unplugged device.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "links/HidTransport.h"

inline constexpr std::string_view kHidSocketDevicePrefix = "unix:";
inline constexpr std::size_t kHidDeclarationFixedSize = 18;
inline constexpr std::size_t kHidDeclarationMaxSize = kHidDeclarationFixedSize + 3 * 256;

std::vector<uint8_t> EncodeHidDeclaration(const HidDeviceInfo& info);
// False when the datagram is not a whole, well-formed declaration; `info` is then untouched.
bool DecodeHidDeclaration(std::span<const uint8_t> datagram, HidDeviceInfo& info);

class CHidSocketTransport final : public IHidTransport {
public:
    // Returns a connected SOCK_SEQPACKET fd the transport then owns, or -1 with errno set.
    using Connector = std::function<int()>;

    // Connects to the board listening at `socketPath` on every Open.
    explicit CHidSocketTransport(std::string socketPath);
    // Asks `connector` for a new connection on every Open; an in-process board hands out one
    // end of a socketpair here and serves the other on its own thread.
    explicit CHidSocketTransport(Connector connector);
    // "unix:PATH" gives a transport for PATH; any other device name gives nullptr.
    static std::unique_ptr<CHidSocketTransport> FromDeviceName(std::string_view device);
    ~CHidSocketTransport() override;
    CHidSocketTransport(const CHidSocketTransport&) = delete;
    CHidSocketTransport& operator=(const CHidSocketTransport&) = delete;

    bool Open() override;
    void Close() override;
    bool ReadProperties(HidDeviceInfo& info) override;
    int Fd() const override { return m_fd; }
    // A report longer than `report` fails with EMSGSIZE; the board going away fails with ENODEV.
    ssize_t ReadReport(std::span<uint8_t> report) override;
    ssize_t WriteReport(std::span<const uint8_t> report) override;

    // How long Open / ReadProperties wait for the declaration.
    static constexpr int kDeclarationTimeoutMs = 2000;

private:
    // Connects and reads the declaration unless already connected.
    bool EnsureConnected();

    Connector m_connector;
    int m_fd = -1;
    std::optional<HidDeviceInfo> m_info;
};
