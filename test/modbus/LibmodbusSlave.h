#pragma once
// A libmodbus slave as an independent peer for the master's tests and benchmark: TCP on
// loopback, or RTU on a pseudo-terminal that a relay joins to the one the master opens.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <modbus.h>

#include "sim/modbus/PseudoTerminal.h"

class CLibmodbusSlave {
public:
    explicit CLibmodbusSlave(int registers, int slaveAddress = 1);
    ~CLibmodbusSlave();

    bool StartTcp();
    bool StartRtu();
    void Stop();

    uint16_t TcpPort() const { return m_port; }
    // The port the master opens in RTU mode.
    const std::string& RtuPath() const { return m_masterSide.SlavePath(); }

    // The slave's registers; change them only while no request is in flight.
    uint16_t* Registers() { return m_mapping->tab_registers; }
    // Every request as it arrived (TCP with its MBAP header, RTU with address and CRC).
    std::vector<std::vector<uint8_t>> Requests() const;

private:
    void ServeTcp();
    void ServeRtu();
    void Relay();
    void Serve(modbus_t* ctx);

    modbus_mapping_t* m_mapping = nullptr;
    const int m_slaveAddress;
    modbus_t* m_ctx = nullptr;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    CPseudoTerminal m_masterSide; // the master opens this one
    CPseudoTerminal m_slaveSide;  // libmodbus opens this one
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::thread m_relay;
    mutable std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_requests;
};
