/*
 * Maps the board's slave baud and parity codes onto serial line settings and runs a Modbus link
 * over a CSerialPort. Open applies the stored settings, while Write, Read and Purge act only on an
 * open port. Failures are recorded in m_status, so the caller can tell a port that never opened
 * from one that has gone away.
 */
#include "modbus/ModbusSerial.h"

#include <poll.h>

uint32_t ModbusBaudRate(uint8_t baudIndex)
{
    switch (baudIndex) {
    case 1: return 14400;
    case 2: return 19200;
    case 3: return 38400;
    default: return 9600;
    }
}

SerialParity ModbusParity(uint8_t parity)
{
    switch (parity) {
    case 1: return SerialParity::Odd;
    case 2: return SerialParity::Even;
    default: return SerialParity::None;
    }
}

// The device node is taken by value and moved into the result; baud index 3 with parity 2, for
// example, gives 38400 and even.
MODBUS_SERIAL_SETTINGS ModbusSerialSettings(const MAIN_CONFIGURATION& configuration, std::string device)
{
    return {std::move(device), ModbusBaudRate(configuration.m_slaveModBusBaudRate),
            ModbusParity(configuration.m_slaveModBusParity)};
}

int CModbusSerial::Open()
{
    SerialSettings line;
    line.baud = m_settings.m_baud;
    line.parity = m_settings.m_parity;
    // A port that opens but cannot be configured is closed again, so a failed Open never leaves a
    // half-set-up port behind.
    if (!m_port.Open(m_settings.m_device) || !m_port.Configure(line)) {
        m_port.Close();
        m_status = MODBUS_LINK_CANNOT_OPEN;
        return m_status;
    }
    m_status = MODBUS_LINK_OK;
    return m_status;
}

int CModbusSerial::Write(const uint8_t* data, int length)
{
    if (!m_port.IsOpen()) {
        m_status = MODBUS_LINK_CANNOT_OPEN;
        return -1;
    }
    const ssize_t n = m_port.Write({data, static_cast<std::size_t>(length)});
    return n < 0 ? -1 : static_cast<int>(n);
}

int CModbusSerial::Read(uint8_t* buffer, int length)
{
    if (!m_port.IsOpen())
        return -1;
    const ssize_t n = m_port.Read({buffer, static_cast<std::size_t>(length)});
    // A port that reads as empty while it reports a hang-up is gone (an unplugged adapter, a
    // closed pseudo-terminal): it must be opened again.
    pollfd p{m_port.Fd(), POLLIN, 0};
    if (n < 0 || (n == 0 && ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)))) {
        m_status = MODBUS_LINK_READ_FAILED;
        return -1;
    }
    return static_cast<int>(n);
}

void CModbusSerial::Purge()
{
    if (m_port.IsOpen())
        m_port.Purge();
}
