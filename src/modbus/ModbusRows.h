#pragma once
// The monitor's two tables as texts: what the view shows in each cell and which alarm cells
// are red. The view copies these into its list controls and draws nothing of its own.
#include <array>
#include <string>

#include "modbus/ModbusRecords.h"

enum class ModbusColumnAlign { Centre, Left };

struct MODBUS_COLUMN {
    const char* m_title;
    int m_width;
    ModbusColumnAlign m_align;
};

inline constexpr std::array<MODBUS_COLUMN, 8> kModbusSystemColumns{{
    {"Mode", 75, ModbusColumnAlign::Centre},
    {"R1", 75, ModbusColumnAlign::Centre},
    {"R2", 75, ModbusColumnAlign::Centre},
    {"R3", 75, ModbusColumnAlign::Centre},
    {"R4", 75, ModbusColumnAlign::Centre},
    {"Strobe", 50, ModbusColumnAlign::Centre},
    {"Buzzer", 50, ModbusColumnAlign::Centre},
    {"Power", 50, ModbusColumnAlign::Centre},
}};

inline constexpr std::array<MODBUS_COLUMN, 7> kModbusChannelColumns{{
    {"Channel", 50, ModbusColumnAlign::Centre},
    {"Gas", 100, ModbusColumnAlign::Centre},
    {"Reading", 100, ModbusColumnAlign::Centre},
    {"Status", 100, ModbusColumnAlign::Centre},
    {"Alarm 1", 50, ModbusColumnAlign::Left},
    {"Alarm 2", 50, ModbusColumnAlign::Left},
    {"Alarm 3", 50, ModbusColumnAlign::Left},
}};

// The first alarm column; alarm a (0..2) sits in column kModbusFirstAlarmColumn + a.
inline constexpr int kModbusFirstAlarmColumn = 4;

struct MODBUS_SYSTEM_ROW {
    std::array<std::string, kModbusSystemColumns.size()> m_cells;
};

struct MODBUS_CHANNEL_ROW {
    std::array<std::string, kModbusChannelColumns.size()> m_cells; // UTF-8
    // Bit a set: the cell of alarm a + 1 is drawn red.
    unsigned m_alarmMask = 0;

    bool IsRed(int column) const
    {
        const int a = column - kModbusFirstAlarmColumn;
        return a >= 0 && a < 3 && (m_alarmMask >> a) & 1;
    }
};

// Empty for a value outside its table.
const char* ModbusModeText(uint8_t mode);
const char* ModbusChannelStateText(uint8_t state);

// "1A" .. "8D": card slot 1..8, sensor A..D.
std::string ModbusChannelLabel(int channel);

MODBUS_SYSTEM_ROW MakeModbusSystemRow(const MODBUS_SYSTEM_STATUS& status);
// A row with its label and every other cell empty.
MODBUS_CHANNEL_ROW MakeEmptyModbusChannelRow(int channel);
// Fills every cell but the label from `channel`.
void UpdateModbusChannelRow(MODBUS_CHANNEL_ROW& row, const MODBUS_CHANNEL& channel);
