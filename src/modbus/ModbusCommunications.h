#pragma once
// The Modbus master's link: an RS-485 port (RTU) or a TCP connection, behind one interface.
// Every link is a non-blocking file descriptor; waits are poll() calls with an upper bound,
// and an owner's stop eventfd ends any wait at once.
#include <chrono>
#include <cstdint>

// m_status values: the result of the last open, write or read.
enum ModbusLinkStatus : int {
    MODBUS_LINK_OK = 1,
    MODBUS_LINK_CANNOT_OPEN = 2,
    MODBUS_LINK_READ_FAILED = 5,
    MODBUS_LINK_CANNOT_CONNECT = 6,
    MODBUS_LINK_ADDRESS_NOT_RESOLVED = 7,
    MODBUS_LINK_SOCKET_FAILED = 8,
};

enum class ModbusWait { Ready, TimedOut, Stopped, Failed };

class CModbusCommunications {
public:
    using Clock = std::chrono::steady_clock;

    CModbusCommunications() = default;
    CModbusCommunications(const CModbusCommunications&) = delete;
    CModbusCommunications& operator=(const CModbusCommunications&) = delete;
    virtual ~CModbusCommunications() = default;

    // Returns the new m_status (MODBUS_LINK_OK when open).
    virtual int Open() = 0;
    int Reopen();
    virtual void Close() = 0;
    // The number of bytes written, or -1.
    virtual int Write(const uint8_t* data, int length) = 0;
    // Whatever has arrived, up to `length` bytes, without waiting; -1 when the link failed.
    virtual int Read(uint8_t* buffer, int length) = 0;
    // Drops input that has arrived unasked (the rest of a late answer to an earlier request)
    // where the link cannot frame it; a TCP link frames every reply and drops nothing here.
    virtual void Purge() = 0;
    // Closes a link whose input can no longer be told apart (a TCP stream out of step); like
    // any failed link it is opened again.
    void Abandon();
    int GetStatus() const { return m_status; }
    virtual bool IsTcp() const = 0;

    // Until input is waiting, `deadline` passes or the stop fd is signalled.
    ModbusWait WaitReadable(Clock::time_point deadline);
    // An eventfd owned by the caller; when it becomes readable every wait ends with Stopped.
    void SetStopFd(int fd) { m_stopFd = fd; }
    bool IsOpen() const { return Fd() >= 0; }

protected:
    // The open port or socket, -1 when closed.
    virtual int Fd() const = 0;
    // Waits for `events` on the link's descriptor.
    ModbusWait WaitFor(short events, Clock::time_point deadline);

    int m_status = MODBUS_LINK_CANNOT_OPEN; // not open yet
    int m_stopFd = -1;
};
