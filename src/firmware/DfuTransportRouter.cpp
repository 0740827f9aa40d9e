/*
 * Chooses and opens the transport behind a DFU device name, and forwards each IDfuTransport call
 * to whichever one is open. Open first looks through the names registered with Route, then falls
 * back to OpenDfuTransport, whose result the router owns in m_opened. Either way m_backend points
 * at the open transport, and it is null while nothing is open. Calls made while nothing is open
 * fail with -1 or false.
 */
#include "firmware/DfuTransportRouter.h"

#include "firmware/DfuSocketTransport.h"
#include "firmware/LibusbDfuTransport.h"

namespace {
// What LastError reports when no Open has failed and no device has been closed yet.
constexpr const char* kNotOpenText = "DFU device not open";
}

bool IsDfuDeviceName(std::string_view name)
{
    return CLibusbDfuTransport::NodeOfDeviceName(name) || CLibusbDfuTransport::DeviceNameOfNode(name) ||
           (name.starts_with(kDfuSocketDevicePrefix) && name.size() > kDfuSocketDevicePrefix.size());
}

CResult<std::unique_ptr<IDfuTransport>> OpenDfuTransport(const std::string& name)
{
    std::unique_ptr<IDfuTransport> transport;
    std::string path = name;
    // A "usb:1:5" name is opened as its usbfs node "/dev/bus/usb/001/005", which is the path the
    // libusb transport opens.
    if (const auto node = CLibusbDfuTransport::NodeOfDeviceName(name)) {
        transport = std::make_unique<CLibusbDfuTransport>();
        path = *node;
    } else if (CLibusbDfuTransport::DeviceNameOfNode(name)) {
        transport = std::make_unique<CLibusbDfuTransport>();
    } else if (IsDfuDeviceName(name)) {
        transport = std::make_unique<CDfuSocketTransport>();
    } else {
        return CError("'" + name + "' is not a DFU device (usb:BUS:ADDR, unix:PATH)");
    }
    if (!transport->Open(path))
        return CError(transport->LastError());
    return transport;
}

void CDfuTransportRouter::Route(std::string name, IDfuTransport& transport)
{
    m_routes.emplace_back(std::move(name), &transport);
}

bool CDfuTransportRouter::Open(const std::string& name)
{
    Close();
    // The first route whose name equals `name` wins, and the routed transport is opened with that
    // same name.
    for (const auto& [routed, transport] : m_routes) {
        if (routed != name)
            continue;
        if (!transport->Open(name)) {
            m_lastError = transport->LastError();
            return false;
        }
        m_backend = transport;
        return true;
    }
    CResult<std::unique_ptr<IDfuTransport>> opened = OpenDfuTransport(name);
    if (!opened) {
        m_lastError = opened.Error().Message();
        return false;
    }
    // The router owns what OpenDfuTransport made. A routed transport is only borrowed, so Close
    // resets m_opened but never deletes a routed one.
    m_opened = std::move(*opened);
    m_backend = m_opened.get();
    return true;
}

void CDfuTransportRouter::Close()
{
    if (m_backend) {
        m_backend->Close();
        // What the device last met stays told after it is closed.
        m_lastError = m_backend->LastError();
    }
    m_backend = nullptr;
    m_opened.reset();
}

int CDfuTransportRouter::GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out)
{
    return m_backend ? m_backend->GetDescriptor(type, index, language, out) : -1;
}

bool CDfuTransportRouter::SetAlternateSetting(uint16_t interfaceNumber, uint8_t alternateSetting)
{
    return m_backend && m_backend->SetAlternateSetting(interfaceNumber, alternateSetting);
}

int CDfuTransportRouter::ClassRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t interfaceNumber,
                                      std::span<uint8_t> data)
{
    return m_backend ? m_backend->ClassRequest(deviceToHost, request, value, interfaceNumber, data) : -1;
}

std::string CDfuTransportRouter::LastError() const
{
    // While open the backend tells what its last request met; after a failed Open, why it failed;
    // after a Close, what the device last met.
    if (m_backend)
        return m_backend->LastError();
    return m_lastError.empty() ? kNotOpenText : m_lastError;
}
