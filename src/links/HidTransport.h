#pragma once
// The seam between CHidLink and a HID device: hidraw on real hardware, a SOCK_SEQPACKET socket
// (one datagram per report) to the simulated main board, in another process or in this one.
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

// Reports longer than this are refused: the link's buffers are sized for it.
inline constexpr std::size_t kMaxHidReport = 2050;

struct HidDeviceInfo {
    std::string product;
    std::string manufacturer;
    std::string serialNumber;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
};

class IHidTransport {
public:
    virtual ~IHidTransport() = default;
    // Opens the data channel; false with errno set on failure.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Strings, ids and report lengths; false when any of them cannot be read.
    virtual bool ReadProperties(HidDeviceInfo& info) = 0;
    // Becomes readable (POLLIN) when an input report is waiting; -1 when closed.
    virtual int Fd() const = 0;
    // One whole input report; 0 when none is waiting, -1 with errno on failure.
    virtual ssize_t ReadReport(std::span<uint8_t> report) = 0;
    // One whole output report; the byte count written, or -1 with errno on failure.
    virtual ssize_t WriteReport(std::span<const uint8_t> report) = 0;
};
