/*
 * Carries DFU control transfers as datagrams over a sequenced-packet Unix socket to a serving
 * process. The free functions encode and check requests and replies, with every two-byte field low
 * byte first. CDfuSocketTransport::Open connects and sends an OPEN request holding the hello
 * bytes. Each later call builds one DfuSocketRequest and hands it to Exchange, which sends it,
 * waits for one reply, checks that reply against the request and copies back its data. A gone or
 * rule-breaking peer closes the socket, so later calls fail with "No such device" until Open
 * succeeds again.
 */
#include "firmware/DfuSocketTransport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "links/SeqPacketSocket.h"

namespace {

// The only payload an OPEN request may carry; the decoder refuses an OPEN with any other data.
constexpr uint8_t kHello[] = {'O', 'D', 'F', 'U', 1};
// The reply header plus the largest payload a 16-bit length can ask for.
constexpr std::size_t kMaxReply = kDfuSocketReplyHeaderSize + 0xFFFF;

// Low byte first: 0x1234 goes out as 0x34, 0x12.
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// The caller keeps `at + 1` inside `in`; the decoder checks the header size before any read.
uint16_t GetU16(std::span<const uint8_t> in, std::size_t at)
{
    return static_cast<uint16_t>(in[at] | in[at + 1] << 8);
}

} // namespace

std::vector<uint8_t> DfuSocketHello() { return {std::begin(kHello), std::end(kHello)}; }

std::vector<uint8_t> EncodeDfuSocketRequest(const DfuSocketRequest& r)
{
    // The header is operation, direction (0 or 1), request and index, then value, interface number
    // and length.
    std::vector<uint8_t> out = {r.operation, static_cast<uint8_t>(r.deviceToHost ? 1 : 0), r.request, r.index};
    PutU16(out, r.value);
    PutU16(out, r.interfaceNumber);
    PutU16(out, r.length);
    // Only a host-to-device request carries data; a device-to-host request sends just the length
    // it wants read.
    if (!r.deviceToHost)
        out.insert(out.end(), r.data.begin(), r.data.end());
    return out;
}

bool DecodeDfuSocketRequest(std::span<const uint8_t> in, DfuSocketRequest& request)
{
    // The direction byte must be exactly 0 or 1.
    if (in.size() < kDfuSocketHeaderSize || in[1] > 1)
        return false;
    DfuSocketRequest r;
    r.operation = in[0];
    r.deviceToHost = in[1] == 1;
    r.request = in[2];
    r.index = in[3];
    r.value = GetU16(in, 4);
    r.interfaceNumber = GetU16(in, 6);
    r.length = GetU16(in, 8);
    const std::size_t dataSize = in.size() - kDfuSocketHeaderSize;
    // A write's data must match its length, and a read carries none: a 3-byte write that declares
    // length 4 is refused.
    if (dataSize != (r.deviceToHost ? 0u : r.length))
        return false;
    // Each operation has one spelling: the fields it does not use stay zero.
    switch (r.operation) {
    case DFU_SOCKET_OPEN:
        // An OPEN is host-to-device, all other fields zero, and its data must be exactly the hello
        // bytes.
        if (r.deviceToHost || r.request || r.index || r.value || r.interfaceNumber ||
            !std::equal(in.begin() + kDfuSocketHeaderSize, in.end(), std::begin(kHello), std::end(kHello)))
            return false;
        break;
    case DFU_SOCKET_GET_DESCRIPTOR:
        if (!r.deviceToHost || r.interfaceNumber)
            return false;
        break;
    case DFU_SOCKET_CLASS_REQUEST:
        if (r.index)
            return false;
        break;
    case DFU_SOCKET_SET_INTERFACE:
        // The alternate setting travels in `value` and must fit one byte.
        if (r.deviceToHost || r.request || r.index || r.value > 0xFF || r.length)
            return false;
        break;
    default:
        return false;
    }
    r.data.assign(in.begin() + kDfuSocketHeaderSize, in.end());
    request = std::move(r);
    return true;
}

std::vector<uint8_t> EncodeDfuSocketReply(const DfuSocketReply& reply)
{
    // A negative result goes out as its two's-complement bits, so -1 becomes four 0xFF bytes.
    const auto result = static_cast<uint32_t>(reply.result);
    // A failing reply carries its error text, cut to 65535 bytes so the datagram stays within
    // kMaxReply; a success carries the data.
    const std::span<const uint8_t> payload =
        reply.result < 0 ? std::span(reinterpret_cast<const uint8_t*>(reply.error.data()),
                                     std::min<std::size_t>(reply.error.size(), 0xFFFF))
                         : std::span<const uint8_t>(reply.data);
    std::vector<uint8_t> out(kDfuSocketReplyHeaderSize + payload.size());
    for (std::size_t i = 0; i < kDfuSocketReplyHeaderSize; ++i)
        out[i] = static_cast<uint8_t>(result >> (8 * i));
    std::copy(payload.begin(), payload.end(), out.begin() + kDfuSocketReplyHeaderSize);
    return out;
}

bool DecodeDfuSocketReply(std::span<const uint8_t> in, const DfuSocketRequest& request, DfuSocketReply& reply)
{
    if (in.size() < kDfuSocketReplyHeaderSize || in.size() > kMaxReply)
        return false;
    const auto result = static_cast<int32_t>(static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
                                             static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24);
    const std::span<const uint8_t> rest = in.subspan(kDfuSocketReplyHeaderSize);
    DfuSocketReply r;
    r.result = result;
    if (result < 0) {
        // -1 is the only negative result accepted.
        if (result != -1)
            return false;
        r.error.assign(rest.begin(), rest.end());
    } else {
        // A result above the requested length is refused. A read must return exactly `result`
        // bytes and a write none: a 6-byte read answered with 4 must carry 4 bytes.
        if (static_cast<uint32_t>(result) > request.length)
            return false;
        if (rest.size() != (request.deviceToHost ? static_cast<std::size_t>(result) : 0u))
            return false;
        r.data.assign(rest.begin(), rest.end());
    }
    reply = std::move(r);
    return true;
}

CDfuSocketTransport::~CDfuSocketTransport() { Close(); }

int CDfuSocketTransport::Fail(const char* what, const std::string& why)
{
    m_lastError = std::string(what) + ": " + why;
    return -1;
}

bool CDfuSocketTransport::Open(const std::string& path)
{
    Close();
    // The path must start with the prefix and name a socket after it.
    if (!path.starts_with(kDfuSocketDevicePrefix) || path.size() == kDfuSocketDevicePrefix.size()) {
        m_lastError = path + ": not a unix:PATH device";
        return false;
    }
    m_fd = ConnectSeqPacket(path.substr(kDfuSocketDevicePrefix.size()));
    if (m_fd < 0) {
        m_lastError = path + ": " + std::strerror(errno);
        return false;
    }
    DfuSocketRequest open;
    open.operation = DFU_SOCKET_OPEN;
    open.data = DfuSocketHello();
    open.length = static_cast<uint16_t>(open.data.size());
    // A refused handshake leaves the socket closed, with the exchange's reason kept as the last
    // error.
    if (Exchange(open, {}, "open") < 0) {
        const std::string error = m_lastError;
        Close();
        m_lastError = error;
        return false;
    }
    return true;
}

void CDfuSocketTransport::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int CDfuSocketTransport::Exchange(const DfuSocketRequest& request, std::span<uint8_t> in, const char* what)
{
    if (m_fd < 0)
        return Fail(what, "No such device");
    const std::vector<uint8_t> datagram = EncodeDfuSocketRequest(request);
    int timeoutMs = kReplyTimeoutMs;
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE.
    if (::send(m_fd, datagram.data(), datagram.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(datagram.size())) {
        if (errno != EPIPE && errno != ECONNRESET)
            return Fail(what, std::strerror(errno));
        // The peer has closed: a refusal it sent before leaving may still be waiting.
        timeoutMs = 0;
    }
    pollfd p{m_fd, POLLIN, 0};
    int r;
    // A poll cut short by a signal is simply repeated.
    do
        r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    // Once the peer has left, no waiting reply means the device is gone.
    if (r == 0 && timeoutMs == 0) {
        Close();
        return Fail(what, std::strerror(ENODEV));
    }
    if (r == 0)
        return Fail(what, std::strerror(ETIMEDOUT));
    // One byte over the limit, together with MSG_TRUNC, makes recv return the datagram's full
    // length. An oversized reply therefore shows as larger than kMaxReply instead of passing
    // through cut short.
    std::vector<uint8_t> buffer(kMaxReply + 1);
    // After a failed poll, n stays -1 and errno is poll's own.
    const ssize_t n = r < 0 ? -1 : ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0)
        return Fail(what, std::strerror(errno));
    if (n == 0) {
        // The serving process closed the connection: the device left the bus.
        Close();
        return Fail(what, std::strerror(ENODEV));
    }
    DfuSocketReply reply;
    if (static_cast<std::size_t>(n) > kMaxReply ||
        !DecodeDfuSocketReply({buffer.data(), static_cast<std::size_t>(n)}, request, reply)) {
        Close(); // a peer that breaks the format is not followed any further
        return Fail(what, "malformed reply from the device");
    }
    if (reply.result < 0)
        return Fail(what, reply.error);
    // The decoder kept the data within request.length, which every caller sets no larger than
    // `in`; a write's reply copies nothing.
    std::copy(reply.data.begin(), reply.data.end(), in.begin());
    // The count of bytes the device moved.
    return reply.result;
}

int CDfuSocketTransport::GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out)
{
    DfuSocketRequest request;
    request.operation = DFU_SOCKET_GET_DESCRIPTOR;
    request.deviceToHost = true;
    request.request = type;
    request.index = index;
    request.value = language;
    // A descriptor read asks for at most 65535 bytes, whatever the buffer size.
    request.length = static_cast<uint16_t>(std::min<std::size_t>(out.size(), 0xFFFF));
    return Exchange(request, out, "GET_DESCRIPTOR");
}

bool CDfuSocketTransport::SetAlternateSetting(uint16_t interfaceNumber, uint8_t alternateSetting)
{
    DfuSocketRequest request;
    request.operation = DFU_SOCKET_SET_INTERFACE;
    request.value = alternateSetting;
    request.interfaceNumber = interfaceNumber;
    // Any non-negative result counts as success.
    return Exchange(request, {}, "SET_INTERFACE") >= 0;
}

int CDfuSocketTransport::ClassRequest(bool deviceToHost, uint8_t bRequest, uint16_t value, uint16_t interfaceNumber,
                                      std::span<uint8_t> data)
{
    DfuSocketRequest request;
    request.operation = DFU_SOCKET_CLASS_REQUEST;
    request.deviceToHost = deviceToHost;
    request.request = bRequest;
    request.value = value;
    request.interfaceNumber = interfaceNumber;
    // A control transfer's length field is 16 bits.
    if (data.size() > 0xFFFF)
        return Fail("DFU request", "longer than a control transfer");
    request.length = static_cast<uint16_t>(data.size());
    if (!deviceToHost)
        request.data.assign(data.begin(), data.end());
    return Exchange(request, data, "DFU request");
}
