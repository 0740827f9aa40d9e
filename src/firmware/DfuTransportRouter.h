#pragma once
// Which transport serves a DFU device name, decided in one place for the desktop program and
// olvane-cli: "usb:BUS:ADDR" and usbfs nodes (/dev/bus/usb/BBB/DDD, as discovery finds them)
// go to libusb, "unix:PATH" to the DFU socket of olvane-sim in another process. A simulated
// boot loader inside the program itself ("sim:dfu") is routed to by its owner.
//
// CDfuTransportRouter is the one IDfuTransport a DFU process is built with: the device it
// serves changes with each selection, and each Open picks the transport for the name anew.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Error.h"
#include "firmware/DfuTransport.h"

// True for the names OpenDfuTransport opens.
bool IsDfuDeviceName(std::string_view name);

// The transport for `name`, opened. The error is the transport's reason, or that `name` is no
// DFU device's.
CResult<std::unique_ptr<IDfuTransport>> OpenDfuTransport(const std::string& name);

class CDfuTransportRouter final : public IDfuTransport {
public:
    // `name` opens `transport`, which must outlive the router. Set up before the first Open.
    void Route(std::string name, IDfuTransport& transport);

    bool Open(const std::string& name) override;
    void Close() override;
    int GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out) override;
    bool SetAlternateSetting(uint16_t interfaceNumber, uint8_t alternateSetting) override;
    int ClassRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t interfaceNumber,
                     std::span<uint8_t> data) override;
    std::string LastError() const override;

private:
    std::vector<std::pair<std::string, IDfuTransport*>> m_routes;
    std::unique_ptr<IDfuTransport> m_opened; // what OpenDfuTransport gave for the name
    IDfuTransport* m_backend = nullptr;      // the open transport, routed or m_opened
    std::string m_lastError;                 // of the last Open that failed or the last device closed
};
