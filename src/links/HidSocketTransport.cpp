/*
 * Implements the socket HID transport and the binary declaration that starts each connection.
 * EncodeHidDeclaration and DecodeHidDeclaration write and check the little-endian layout through
 * the PutU16/GetU16 and counted-string helpers. EnsureConnected gets an fd from the connector only
 * when none is held, waits for the first datagram, decodes it, and only then keeps both the fd and
 * the device info. Open and ReadProperties both go through it. Close drops the fd and the info, so
 * the next call reconnects and reads a fresh declaration. ReadReport and WriteReport then move one
 * datagram per report and report a vanished board as ENODEV.
 */
#include "links/HidSocketTransport.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "links/SeqPacketSocket.h"

namespace {

// Compared as four raw bytes at offset 0, with no terminating NUL.
constexpr uint8_t kMagic[4] = {'O', 'H', 'I', 'D'};
constexpr uint8_t kFormatVersion = 1;

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Little-endian: the bytes {0x34, 0x12} give 0x1234. Callers must make sure at + 1 is inside the
// span.
uint16_t GetU16(std::span<const uint8_t> in, std::size_t at) { return static_cast<uint16_t>(in[at] | (in[at + 1] << 8)); }

void PutString(std::vector<uint8_t>& out, const std::string& s)
{
    // The count is one byte, so a 300-byte product string goes out as its first 255 bytes.
    const std::size_t n = std::min<std::size_t>(s.size(), 255);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// Takes one counted string at `at`; false when it runs past the datagram.
bool GetString(std::span<const uint8_t> in, std::size_t& at, std::string& out)
{
    if (at >= in.size())
        return false;
    const std::size_t n = in[at++];
    // Compared against what is left rather than computing at + n. With 20 bytes and at = 19 after
    // the count, n = 5 fails because 5 > 1.
    if (n > in.size() - at)
        return false;
    out.assign(reinterpret_cast<const char*>(in.data() + at), n);
    at += n;
    return true;
}

} // namespace

std::vector<uint8_t> EncodeHidDeclaration(const HidDeviceInfo& info)
{
    std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.push_back(kFormatVersion);
    out.push_back(0);
    PutU16(out, info.vendorId);
    PutU16(out, info.productId);
    PutU16(out, info.version);
    PutU16(out, info.inputReportLength);
    PutU16(out, info.outputReportLength);
    PutU16(out, info.featureReportLength);
    PutString(out, info.product);
    PutString(out, info.manufacturer);
    PutString(out, info.serialNumber);
    return out;
}

bool DecodeHidDeclaration(std::span<const uint8_t> in, HidDeviceInfo& info)
{
    // The fixed 18 bytes are checked first, so the GetU16 reads below, which reach up to offset
    // 17, stay inside the datagram.
    if (in.size() < kHidDeclarationFixedSize || std::memcmp(in.data(), kMagic, sizeof kMagic) != 0 ||
        in[4] != kFormatVersion || in[5] != 0) // the reserved byte must stay 0 so the format keeps one spelling
        return false;
    // Decoded into a local copy, so `info` keeps its old value on every failure path.
    HidDeviceInfo d;
    d.vendorId = GetU16(in, 6);
    d.productId = GetU16(in, 8);
    d.version = GetU16(in, 10);
    d.inputReportLength = GetU16(in, 12);
    d.outputReportLength = GetU16(in, 14);
    d.featureReportLength = GetU16(in, 16);
    std::size_t at = kHidDeclarationFixedSize;
    // A datagram with bytes left over after the three strings is refused as well.
    if (!GetString(in, at, d.product) || !GetString(in, at, d.manufacturer) || !GetString(in, at, d.serialNumber) ||
        at != in.size())
        return false;
    info = std::move(d);
    return true;
}

CHidSocketTransport::CHidSocketTransport(std::string socketPath)
    : m_connector([path = std::move(socketPath)] { return ConnectSeqPacket(path); })
{
}

CHidSocketTransport::CHidSocketTransport(Connector connector) : m_connector(std::move(connector)) {}

std::unique_ptr<CHidSocketTransport> CHidSocketTransport::FromDeviceName(std::string_view device)
{
    // "unix:" with nothing after it is refused. "unix:/tmp/b.sock" gives a transport for
    // "/tmp/b.sock".
    if (!device.starts_with(kHidSocketDevicePrefix) || device.size() == kHidSocketDevicePrefix.size())
        return nullptr;
    return std::make_unique<CHidSocketTransport>(std::string(device.substr(kHidSocketDevicePrefix.size())));
}

CHidSocketTransport::~CHidSocketTransport() { Close(); }

bool CHidSocketTransport::EnsureConnected()
{
    if (m_fd >= 0)
        return true;
    const int fd = m_connector();
    if (fd < 0)
        return false;
    // One byte beyond the largest legal declaration (18 + 3 × 256 = 786). An oversized datagram
    // then fills all 787 bytes and shows up as n > 786, instead of being cut to a length that
    // might still decode.
    std::array<uint8_t, kHidDeclarationMaxSize + 1> buf{};
    pollfd p{fd, POLLIN, 0};
    int r;
    // Retried on EINTR. Each try can wait up to kDeclarationTimeoutMs.
    do
        r = ::poll(&p, 1, kDeclarationTimeoutMs);
    while (r < 0 && errno == EINTR);
    ssize_t n = -1;
    if (r > 0)
        n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
    HidDeviceInfo info;
    if (n <= 0 || static_cast<std::size_t>(n) > kHidDeclarationMaxSize ||
        !DecodeHidDeclaration({buf.data(), static_cast<std::size_t>(n)}, info)) {
        // A timeout becomes ETIMEDOUT and a failed recv keeps its own errno. A closed peer, an
        // oversized datagram or a bad declaration becomes EPROTO.
        const int e = r == 0 ? ETIMEDOUT : (n < 0 && r > 0 ? errno : EPROTO);
        ::close(fd);
        // Set after close so close cannot overwrite the reason.
        errno = e;
        return false;
    }
    m_fd = fd;
    m_info = std::move(info);
    return true;
}

bool CHidSocketTransport::Open() { return EnsureConnected(); }

void CHidSocketTransport::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_info.reset();
}

bool CHidSocketTransport::ReadProperties(HidDeviceInfo& info)
{
    if (!EnsureConnected())
        return false;
    info = *m_info;
    return true;
}

ssize_t CHidSocketTransport::ReadReport(std::span<uint8_t> report)
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    // With MSG_TRUNC, recv returns the datagram's full length even when it did not fit. A 70-byte
    // datagram into a 65-byte span gives n = 70 and fails with EMSGSIZE, and that datagram is
    // consumed.
    const ssize_t n = ::recv(m_fd, report.data(), report.size(), MSG_DONTWAIT | MSG_TRUNC);
    // EAGAIN means no report is waiting, which the interface reports as 0.
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    if (n == 0) { // the board closed its end: the device is gone
        errno = ENODEV;
        return -1;
    }
    if (static_cast<std::size_t>(n) > report.size()) {
        errno = EMSGSIZE;
        return -1;
    }
    return n;
}

ssize_t CHidSocketTransport::WriteReport(std::span<const uint8_t> report)
{
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE. EINTR is retried.
    ssize_t n;
    do
        n = ::send(m_fd, report.data(), report.size(), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    // A board that has gone reads as ENODEV, the same as in ReadReport.
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
        errno = ENODEV;
    return n;
}
