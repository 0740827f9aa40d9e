#pragma once
// IHidTransport on a Linux hidraw node: reports are read and written on the node's fd, the ids
// come from HIDIOCGRAWINFO, the report lengths from the report descriptor (HIDIOCGRDESC), the
// strings from the USB device above it in sysfs (through libudev).
//
// hidraw hands over each report at its own length, without the id byte on a device that has no
// report ids; the link works with whole reports of the device's longest length, as the board's
// firmware defines them. The transport converts both ways.
#include <string>

#include "links/HidReportDescriptor.h"
#include "links/HidTransport.h"

class CHidrawTransport final : public IHidTransport {
public:
    explicit CHidrawTransport(std::string node) : m_node(std::move(node)) {}
    ~CHidrawTransport() override { Close(); }
    CHidrawTransport(const CHidrawTransport&) = delete;
    CHidrawTransport& operator=(const CHidrawTransport&) = delete;

    bool Open() override;
    void Close() override;
    bool ReadProperties(HidDeviceInfo& info) override;
    int Fd() const override { return m_fd; }
    ssize_t ReadReport(std::span<uint8_t> report) override;
    ssize_t WriteReport(std::span<const uint8_t> report) override;

    // How many bytes of a whole output report hidraw gets: the declared length of its report id
    // (all of it when the id is not declared).
    static std::size_t WriteLength(const HidReportSizes& sizes, std::span<const uint8_t> report);
    // Turns the `got` bytes hidraw returned in `buffer` into a whole input report: the id byte 0
    // put in front on a device without ids, zeros up to the longest input report (within
    // `buffer`). Returns the report's length.
    static std::size_t WholeInputReport(const HidReportSizes& sizes, std::span<uint8_t> buffer, std::size_t got);

private:
    std::string m_node;
    int m_fd = -1;
    HidReportSizes m_sizes;
};
