#pragma once
// The controller's Modbus slave: Read Holding Registers (3) and Write Single Register (6) on
// the register map of a source, over TCP on loopback or RTU on a pseudo-terminal. It records
// every frame and misbehaves on request.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/modbus/ModbusRegisterSource.h"
#include "sim/modbus/PseudoTerminal.h"

enum class ModbusSimFault {
    None,
    Silence,           // requests are recorded and never answered
    BadCrc,            // RTU: the reply's CRC is wrong
    WrongSlaveAddress, // the reply names another slave (RTU address, TCP unit)
    Exception,         // every request is refused with the fault's parameter as exception code
    SplitReply,        // the reply leaves in three pieces, 20 ms apart
    Late,              // the reply leaves the fault's parameter in milliseconds late
};

struct MODBUS_SIM_FRAME {
    std::chrono::steady_clock::time_point m_time;
    bool m_fromMaster = false;
    std::vector<uint8_t> m_bytes;
};

class CModbusSlave {
public:
    explicit CModbusSlave(IModbusRegisterSource& source, uint8_t slaveAddress = 1);
    ~CModbusSlave();
    CModbusSlave(const CModbusSlave&) = delete;
    CModbusSlave& operator=(const CModbusSlave&) = delete;

    // Listens on 127.0.0.1 (`port` 0: any free port, see TcpPort()).
    bool StartTcp(uint16_t port = 0);
    // Serves RTU on a new pseudo-terminal (see RtuPath()).
    bool StartRtu();
    void Stop();

    uint16_t TcpPort() const { return m_tcpPort; }
    const std::string& RtuPath() const { return m_pty.SlavePath(); }

    // RTU, before StartRtu: behave as at the end of a line of `baud` (0: no pacing). A request
    // counts as heard once its bytes and the 3.5-character silence after them would have passed
    // the line, the reply leaves one character time per byte, and the line is busy for another
    // silence after it. A character is 11 bits with parity, 10 without.
    void SetLinePacing(uint32_t baud, bool parity);

    void SetFault(ModbusSimFault fault, int parameter = 0);
    std::vector<MODBUS_SIM_FRAME> Frames() const;
    // Connections accepted so far, and those still open.
    int TcpConnections() const { return m_connections.load(); }
    int OpenConnections() const { return m_openConnections.load(); }

private:
    struct Client {
        int fd = -1;
        std::vector<uint8_t> input;
    };

    void Run();
    void ServeRtu();
    void ServeTcp(Client& client);
    // The reply PDU (function code onwards) to a request PDU.
    std::vector<uint8_t> Answer(const uint8_t* pdu, std::size_t length);
    // Applies the fault, sends `frame` on `fd` and records it.
    void Send(int fd, std::vector<uint8_t> frame, bool rtu);
    void SendPaced(int fd, const std::vector<uint8_t>& frame);
    void Record(bool fromMaster, const uint8_t* bytes, std::size_t length);

    IModbusRegisterSource& m_source;
    const uint8_t m_slaveAddress;
    int m_stopFd = -1;
    int m_listenFd = -1;
    uint16_t m_tcpPort = 0;
    CPseudoTerminal m_pty;
    std::chrono::nanoseconds m_charTime{0};
    std::chrono::steady_clock::time_point m_lineFreeAt{};
    std::vector<uint8_t> m_rtuInput;
    std::vector<Client> m_clients;
    std::thread m_thread;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_openConnections{0};

    mutable std::mutex m_mutex; // guards the fault and the frame log
    ModbusSimFault m_fault = ModbusSimFault::None;
    int m_faultParameter = 0;
    std::vector<MODBUS_SIM_FRAME> m_frames;
};
