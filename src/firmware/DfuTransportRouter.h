#pragma once
// One IDfuTransport for the DFU process that opens each device path with the backend serving
// it: a path given a transport of its own (the simulator's boot-loader model) goes there, every
// other path (a usbfs node from discovery) to libusb. The process is built once with one
// transport; the device it serves changes with each selection.
#include <string>
#include <utility>
#include <vector>

#include "firmware/LibusbDfuTransport.h"

class CDfuTransportRouter final : public IDfuTransport {
public:
    // `path` opens `transport`, which must outlive the router. Set up before the first Open.
    void Route(std::string path, IDfuTransport& transport);

    bool Open(const std::string& path) override;
    void Close() override;
    int GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out) override;
    int ClassRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t interfaceNumber,
                     std::span<uint8_t> data) override;
    std::string LastError() const override;

private:
    CLibusbDfuTransport m_usb;
    std::vector<std::pair<std::string, IDfuTransport*>> m_routes;
    IDfuTransport* m_backend = nullptr; // the backend of the last Open
    bool m_open = false;
};
