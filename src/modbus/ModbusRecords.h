#pragma once
// What the monitor decodes from the board's Modbus slave registers.
//   register 0:            high byte system mode; low byte bit 0 power (AC), bit 1 buzzer,
//                          bit 2 strobe, bits 4..7 relays R1..R4
//   register 1 + 20k + ... channel k (0..31):
//     0      high byte state, low byte flags (bit 4 over range, bits 5..7 alarms 1..3)
//     1..10  gas name, 20 8-bit characters, high byte first
//     11..14 not shown
//     15..17 unit, 6 8-bit characters
//     18     reading magnitude
//     19     high byte sign (nonzero: negative), low byte format code
#include <array>
#include <cstdint>
#include <string>

inline constexpr int kModbusChannels = 32;
inline constexpr int kModbusChannelRegisters = 20;
inline constexpr int kModbusChannelsPerRead = 4;
inline constexpr uint16_t kModbusSystemRegister = 0;
inline constexpr uint16_t kModbusFirstChannelRegister = 1;
inline constexpr int kModbusRegisterCount = kModbusFirstChannelRegister + kModbusChannels * kModbusChannelRegisters;

enum : uint8_t {
    MODBUS_SYSTEM_POWER_AC = 1u << 0,
    MODBUS_SYSTEM_BUZZER = 1u << 1,
    MODBUS_SYSTEM_STROBE = 1u << 2,
    MODBUS_SYSTEM_RELAY_SHIFT = 4,
};

enum : uint8_t {
    MODBUS_CHANNEL_OVER_RANGE = 1u << 4,
    MODBUS_CHANNEL_ALARM_SHIFT = 5, // alarms 1..3 in bits 5..7
};

enum ModbusChannelState : uint8_t {
    MODBUS_STATE_NOT_USED = 0,
    MODBUS_STATE_INITIALIZATION = 1,
    MODBUS_STATE_OK = 2,
    MODBUS_STATE_WARMUP = 3,
    MODBUS_STATE_FAIL = 4,
    MODBUS_STATE_CALIBRATION = 5,
    MODBUS_STATE_POST_CALIBRATION = 6,
    MODBUS_STATE_LOW_POWER = 7,
    MODBUS_STATE_SETUP = 8,
    MODBUS_STATE_COMM_FAILED = 9,
    MODBUS_STATE_OFFLINE = 10,
};

struct MODBUS_SYSTEM_STATUS {
    uint8_t m_mode = 0;
    uint8_t m_flags = 0; // the low byte of register 0
};

struct MODBUS_CHANNEL {
    std::string m_name;    // 8-bit characters as the board sends them, up to 20
    std::string m_units;   // up to 6
    std::string m_reading; // kept when a format code has no rule of its own
    uint8_t m_flags = 0;
    uint8_t m_state = 0;
    uint8_t m_alarm[3] = {};
    uint8_t m_overRange = 0;
};

// Decodes one channel from its 20 registers into `channel`.
void DecodeModbusChannel(const uint16_t* registers, MODBUS_CHANNEL& channel);
