#pragma once
// IDfuTransport over a Unix SOCK_SEQPACKET socket, so a DFU boot loader served by another
// process (olvane-sim --kind dfu) is reached through the same device code as over USB. The
// device name is "unix:PATH". Every request is one datagram and is answered by one datagram.
//
// Request (little-endian):
//
//   offset  width  field
//   0       u8     operation: 1 open, 2 GET_DESCRIPTOR, 3 DFU class request, 4 SET_INTERFACE
//   1       u8     direction: 1 device to host, 0 host to device
//   2       u8     class request: bRequest; GET_DESCRIPTOR: descriptor type
//   3       u8     GET_DESCRIPTOR: descriptor index; otherwise 0
//   4       u16    class request: wValue; GET_DESCRIPTOR: language id; SET_INTERFACE: the
//                  alternate setting (0 to 255)
//   6       u16    class request, SET_INTERFACE: the interface number; otherwise 0
//   8       u16    wLength: bytes asked for (device to host) or sent (host to device)
//   10      ...    host to device: exactly wLength data bytes; nothing otherwise
//
// Open (the first request on a connection) is host to device with the five bytes "ODFU" and
// the format version 1 as its data. SET_INTERFACE is host to device without data.
//
// Reply:
//
//   0       s32    bytes moved (at most wLength), or -1 when the request failed
//   4       ...    bytes moved >= 0 and device to host: exactly those bytes; -1: the device's
//                  error text (UTF-8, no NUL); nothing otherwise
//
// A closed connection is an unplugged device.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/DfuTransport.h"

inline constexpr std::string_view kDfuSocketDevicePrefix = "unix:";
inline constexpr std::size_t kDfuSocketHeaderSize = 10;
inline constexpr std::size_t kDfuSocketMaxDatagram = kDfuSocketHeaderSize + 0xFFFF;
inline constexpr std::size_t kDfuSocketReplyHeaderSize = 4;

enum DfuSocketOperation : uint8_t {
    DFU_SOCKET_OPEN = 1,
    DFU_SOCKET_GET_DESCRIPTOR = 2,
    DFU_SOCKET_CLASS_REQUEST = 3,
    DFU_SOCKET_SET_INTERFACE = 4,
};

struct DfuSocketRequest {
    uint8_t operation = DFU_SOCKET_OPEN;
    bool deviceToHost = false;
    uint8_t request = 0; // bRequest, or the descriptor type
    uint8_t index = 0;   // the descriptor index
    uint16_t value = 0;  // wValue, the language id, or the alternate setting
    uint16_t interfaceNumber = 0;
    uint16_t length = 0;
    std::vector<uint8_t> data; // host to device: `length` bytes
    bool operator==(const DfuSocketRequest&) const = default;
};

struct DfuSocketReply {
    int32_t result = -1;
    std::vector<uint8_t> data; // device to host: `result` bytes
    std::string error;         // result -1: the device's text
    bool operator==(const DfuSocketReply&) const = default;
};

// The open request's data: "ODFU" and the format version.
std::vector<uint8_t> DfuSocketHello();

std::vector<uint8_t> EncodeDfuSocketRequest(const DfuSocketRequest& request);
// False when the datagram is not one whole, well-formed request; `request` is then untouched.
bool DecodeDfuSocketRequest(std::span<const uint8_t> datagram, DfuSocketRequest& request);
std::vector<uint8_t> EncodeDfuSocketReply(const DfuSocketReply& reply);
// False when the datagram is not a well-formed answer to `request` (more bytes than asked, data
// on a host-to-device request); `reply` is then untouched.
bool DecodeDfuSocketReply(std::span<const uint8_t> datagram, const DfuSocketRequest& request, DfuSocketReply& reply);

class CDfuSocketTransport final : public IDfuTransport {
public:
    CDfuSocketTransport() = default;
    ~CDfuSocketTransport() override;
    CDfuSocketTransport(const CDfuSocketTransport&) = delete;
    CDfuSocketTransport& operator=(const CDfuSocketTransport&) = delete;

    // `path` is "unix:PATH", the socket olvane-sim printed.
    bool Open(const std::string& path) override;
    void Close() override;
    int GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out) override;
    bool SetAlternateSetting(uint16_t interfaceNumber, uint8_t alternateSetting) override;
    int ClassRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t interfaceNumber,
                     std::span<uint8_t> data) override;
    std::string LastError() const override { return m_lastError; }

    // The longest a request waits for its answer, as a USB control transfer's time-out.
    static constexpr int kReplyTimeoutMs = 5000;

private:
    // Sends `request` and takes its answer; device to host, the bytes land in `in`.
    int Exchange(const DfuSocketRequest& request, std::span<uint8_t> in, const char* what);
    int Fail(const char* what, const std::string& why);

    int m_fd = -1;
    std::string m_lastError;
};
