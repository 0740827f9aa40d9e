#pragma once
// Modbus RTU over an RS-485 adapter: 8 data bits, 1 stop bit, the board's slave baud rate
// and parity.
#include <string>

#include "links/SerialPort.h"
#include "modbus/ModbusCommunications.h"
#include "protocol/Records.h"

struct MODBUS_SERIAL_SETTINGS {
    std::string m_device; // the port's device node
    uint32_t m_baud = 9600;
    SerialParity m_parity = SerialParity::None;
};

// The board's slave settings: baud index 1 14400, 2 19200, 3 38400, any other 9600;
// parity 0 none, 1 odd, 2 even.
uint32_t ModbusBaudRate(uint8_t baudIndex);
SerialParity ModbusParity(uint8_t parity);
MODBUS_SERIAL_SETTINGS ModbusSerialSettings(const MAIN_CONFIGURATION& configuration, std::string device);

class CModbusSerial final : public CModbusCommunications {
public:
    void SetSettings(MODBUS_SERIAL_SETTINGS settings) { m_settings = std::move(settings); }
    const MODBUS_SERIAL_SETTINGS& Settings() const { return m_settings; }

    int Open() override;
    void Close() override { m_port.Close(); }
    int Write(const uint8_t* data, int length) override;
    int Read(uint8_t* buffer, int length) override;
    void Purge() override;
    bool IsTcp() const override { return false; }

private:
    int Fd() const override { return m_port.Fd(); }

    MODBUS_SERIAL_SETTINGS m_settings;
    CSerialPort m_port;
};
