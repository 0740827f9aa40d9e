#pragma once
// The Modbus master: builds a request, sends it over the link in use, collects the reply and
// checks it, and decodes the monitor's registers.
#include <array>
#include <chrono>
#include <cstdint>
#include <span>

#include "modbus/ModbusCommunications.h"
#include "modbus/ModbusFrame.h"
#include "modbus/ModbusRecords.h"

class CModbusMaster {
public:
    // RTU: the reply must be in within ten 20 ms steps. TCP: a 10 ms wait and then the
    // receive time-out. Each is the bound of one event-driven wait that ends as soon as the
    // whole reply is in.
    static constexpr std::chrono::milliseconds kRtuReplyLimit{200};
    static constexpr std::chrono::milliseconds kTcpWait{10};
    static constexpr std::chrono::milliseconds kTcpReceiveTimeout{500};
    // RTU, after a reply that did not come in whole: the line must have been quiet this long
    // before the next request goes out, and the wait for that ends after kRtuLeftoverLimit.
    static constexpr std::chrono::milliseconds kRtuLeftoverQuiet = kRtuReplyLimit;
    static constexpr std::chrono::milliseconds kRtuLeftoverLimit{1000};

    void SetLink(CModbusCommunications* link)
    {
        m_link = link;
        m_rtuLeftovers = false;
    }
    CModbusCommunications* Link() const { return m_link; }
    void SetSlaveAddress(uint8_t address) { m_slaveAddress = address; }
    uint8_t SlaveAddress() const { return m_slaveAddress; }

    // Sends `request` and collects its reply; MODBUS_TIMED_OUT when fewer bytes than a normal
    // reply arrived within the link's limit.
    int Transact(const MODBUS_REQUEST& request);
    int ReadChecked(uint16_t firstRegister, uint8_t count);
    int ReadUnchecked(uint16_t firstRegister, uint8_t count);
    // The alarm reset: register 0 := 1.
    int WriteRegisterZero();

    int Status() const { return m_status; }
    // TCP: replies to earlier requests that the last transaction received and dropped.
    int StaleReplies() const { return m_staleReplies; }
    std::span<const uint8_t> Response() const { return {m_response.data(), m_received}; }
    // Register `index` of the last successful read, counted from its first register.
    uint16_t Register(int index) const;

    // From the last successful read of register 0.
    void DecodeSystemStatus();
    // From the last successful read of the channel block starting at `firstChannel`.
    void DecodeChannels(int firstChannel);
    const MODBUS_SYSTEM_STATUS& SystemStatus() const { return m_system; }
    const MODBUS_CHANNEL& Channel(int index) const { return m_channels[static_cast<std::size_t>(index)]; }

private:
    int Read(uint16_t firstRegister, uint8_t count, bool checked);
    // The next request's transaction identifier (TCP).
    uint16_t NextTransactionId() { return m_transactionId++; }
    void DropRtuLeftovers();

    CModbusCommunications* m_link = nullptr;
    uint8_t m_slaveAddress = 1;
    MODBUS_REQUEST m_request;
    int m_registerCount = 0;
    std::array<uint8_t, kModbusMaxResponse> m_response{};
    std::size_t m_received = 0;
    int m_status = MODBUS_OK;
    int m_staleReplies = 0;
    uint16_t m_transactionId = kModbusFirstTransactionId;
    // RTU: the last reply did not come in whole, so the rest of it may still be on the line.
    bool m_rtuLeftovers = false;
    MODBUS_SYSTEM_STATUS m_system;
    std::array<MODBUS_CHANNEL, kModbusChannels> m_channels;
};
