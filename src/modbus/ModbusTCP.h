#pragma once
// Modbus TCP: one IPv4 connection to the board's slave port.
#include <chrono>
#include <string>

#include "modbus/ModbusCommunications.h"

inline constexpr uint16_t kModbusTcpPort = 502;

class CModbusTCP final : public CModbusCommunications {
public:
    ~CModbusTCP() override { Close(); }

    // The board's address, as the device image's diagnostics name it, or a host name.
    void SetPeer(std::string host, uint16_t port = kModbusTcpPort);
    uint16_t Port() const { return m_port; }

    int Open() override;
    void Close() override;
    int Write(const uint8_t* data, int length) override;
    int Read(uint8_t* buffer, int length) override;
    void Purge() override;
    bool IsTcp() const override { return true; }

    static constexpr std::chrono::seconds kConnectLimit{3};

private:
    int Fd() const override { return m_fd; }

    int m_fd = -1;
    std::string m_host;
    uint16_t m_port = kModbusTcpPort;
};
