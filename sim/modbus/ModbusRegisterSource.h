#pragma once
// What the simulated Modbus slave serves: the system fields and the 32 channel rows. The
// main-board model implements this; CModbusDemoSource stands in until it does. The slave
// calls it on its own thread.
#include <cstdint>
#include <string>

struct MODBUS_SOURCE_SYSTEM {
    uint8_t m_mode = 2; // "Normal"
    bool m_acPower = true;
    bool m_buzzer = false;
    bool m_strobe = false;
    bool m_relays[4] = {};
};

struct MODBUS_SOURCE_CHANNEL {
    uint8_t m_state = 0; // "Not Used"
    bool m_overRange = false;
    bool m_alarms[3] = {};
    std::string m_gasName; // 8-bit characters, up to 20
    std::string m_units;   // up to 6
    uint16_t m_magnitude = 0;
    bool m_negative = false;
    uint8_t m_format = 0; // 2, 3, 4: one, two, three decimals; 0, 1: integer
};

class IModbusRegisterSource {
public:
    virtual ~IModbusRegisterSource() = default;
    virtual MODBUS_SOURCE_SYSTEM System() const = 0;
    virtual MODBUS_SOURCE_CHANNEL Channel(int channel) const = 0;
    // Register 0 written with 1: the alarm reset.
    virtual void ResetAlarms() = 0;
};
