#pragma once
// A serial port on our own termios code: exclusive, raw, any baud rate (termios2 / BOTHER, so
// 14400 works), non-blocking so its fd can sit in a poll() with the link's other events.
// Shared by the card link, the card boot loader and the Modbus RTU master.
#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>

enum class SerialParity { None, Odd, Even };

struct SerialSettings {
    uint32_t baud = 115200;
    SerialParity parity = SerialParity::None;
    int dataBits = 8;
    int stopBits = 1;
};

class CSerialPort {
public:
    CSerialPort() = default;
    ~CSerialPort() { Close(); }
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens `path` exclusively (TIOCEXCL and flock) so two programs never share a board.
    // False with errno set; ErrorText() then gives strerror.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    // Applies every setting in one call. A pseudo-terminal ignores parity and may refuse a
    // change that only touches parity: that is retried without it and reported through
    // ParityApplied(), never as a failure.
    bool Configure(const SerialSettings& settings);
    bool ParityApplied() const { return m_parityApplied; }

    // Raises or drops RTS / DTR; a pseudo-terminal has no modem lines (ENOTTY), which is fine.
    bool SetRts(bool on);
    bool SetDtr(bool on);
    // Discards everything queued in both directions.
    bool Purge();

    // Non-blocking: the bytes available now (0 when none), -1 with errno on failure.
    ssize_t Read(std::span<uint8_t> buffer);
    // Writes all bytes, waiting for the port to drain at most `timeoutMs`; -1 on failure.
    ssize_t Write(std::span<const uint8_t> bytes, int timeoutMs = 1000);
    // Non-blocking: the bytes the port took now (0 when it is full), -1 with errno on failure.
    // For loops that wait for POLLOUT in their own poll().
    ssize_t WriteSome(std::span<const uint8_t> bytes);

private:
    bool SetModemLine(int line, bool on);
    int m_fd = -1;
    bool m_parityApplied = true;
};

// "text: strerror(error)": CError::FromErrno's message, for the callers that keep a failure as
// text (the card boot loader's process).
std::string SystemErrorText(const std::string& text, int error);
