#include "firmware/DfuTransportRouter.h"

namespace {
constexpr const char* kNotOpenText = "DFU device not open";
}

void CDfuTransportRouter::Route(std::string path, IDfuTransport& transport)
{
    m_routes.emplace_back(std::move(path), &transport);
}

bool CDfuTransportRouter::Open(const std::string& path)
{
    Close();
    IDfuTransport* backend = &m_usb;
    for (const auto& [routed, transport] : m_routes)
        if (routed == path)
            backend = transport;
    m_backend = backend;
    m_open = backend->Open(path);
    return m_open;
}

void CDfuTransportRouter::Close()
{
    if (m_open)
        m_backend->Close();
    m_open = false;
}

int CDfuTransportRouter::GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out)
{
    return m_open ? m_backend->GetDescriptor(type, index, language, out) : -1;
}

int CDfuTransportRouter::ClassRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t interfaceNumber,
                                      std::span<uint8_t> data)
{
    return m_open ? m_backend->ClassRequest(deviceToHost, request, value, interfaceNumber, data) : -1;
}

std::string CDfuTransportRouter::LastError() const
{
    // After a failed Open the backend that refused says why.
    const std::string text = m_backend ? m_backend->LastError() : std::string();
    return text.empty() && !m_open ? kNotOpenText : text;
}
