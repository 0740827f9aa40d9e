#pragma once
// The DFU transport over libusb-1.0. The device path is the device's usbfs node
// (/dev/bus/usb/BBB/DDD) as device discovery finds it; that node is opened and handed to libusb,
// so the device opened is exactly the one chosen.
#include <libusb-1.0/libusb.h>
#include <optional>
#include <string_view>

#include "firmware/DfuTransport.h"

class CLibusbDfuTransport final : public IDfuTransport {
public:
    // "usb:BUS:ADDR" (decimal, as lsusb shows them) names the device whose node is
    // /dev/bus/usb/BBB/DDD; nullopt for anything else.
    static std::optional<std::string> NodeOfDeviceName(std::string_view name);
    // The other way round; nullopt for a node outside /dev/bus/usb.
    static std::optional<std::string> DeviceNameOfNode(std::string_view node);

    ~CLibusbDfuTransport() override;

    bool Open(const std::string& path) override;
    void Close() override;
    int GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out) override;
    bool SetAlternateSetting(uint16_t interfaceNumber, uint8_t alternateSetting) override;
    int ClassRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t interfaceNumber,
                     std::span<uint8_t> data) override;
    std::string LastError() const override { return m_lastError; }

private:
    int Fail(const char* what, int libusbError);
    // Claims `interfaceNumber`, releasing another claimed before; -1 with the reason on failure.
    int Claim(uint16_t interfaceNumber);

    libusb_context* m_context = nullptr;
    libusb_device_handle* m_handle = nullptr;
    int m_fd = -1;
    int m_claimedInterface = -1;
    std::string m_lastError;
};
