/*
 * Turns decoded status and channel records into the text cells of the system and channel table
 * rows, converting the board's 8-bit names and units to UTF-8.
 */
#include "modbus/ModbusRows.h"

#include <iterator>

namespace {

template <std::size_t N>
const char* TableText(const char* const (&table)[N], unsigned index)
{
    // A code past the end of the table shows as an empty cell.
    return index < N ? table[index] : "";
}

const char* OnOff(bool on) { return on ? "On" : "Off"; }

// The board's 8-bit texts are Windows-1252.
std::string Windows1252ToUtf8(const std::string& text)
{
    static constexpr char16_t k80To9F[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
    };
    std::string out;
    for (unsigned char c : text) {
        // Bytes 0x80 to 0x9F go through the table; every other byte is already its own code point.
        const char16_t u = c >= 0x80 && c < 0xA0 ? k80To9F[c - 0x80] : c;
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

} // namespace

const char* ModbusModeText(uint8_t mode)
{
    static constexpr const char* kModes[] = {
        "Initializing", "Testing", "Normal", "Setup", "Calibrating", "Low Power", "Error",
    };
    return TableText(kModes, mode);
}

const char* ModbusChannelStateText(uint8_t state)
{
    static constexpr const char* kStates[] = {
        "Not Used", "Initialization", "OK", "Warmup", "Fail", "Calibration",
        "Post Calibration", "Low Power", "Setup", "Comm Failed", "Offline",
    };
    return TableText(kStates, state);
}

std::string ModbusChannelLabel(int channel)
{
    // Four channels share each number: channel 0 is 1A, 5 is 2B and 31 is 8D.
    return std::to_string(channel / 4 + 1) + static_cast<char>('A' + channel % 4);
}

MODBUS_SYSTEM_ROW MakeModbusSystemRow(const MODBUS_SYSTEM_STATUS& status)
{
    MODBUS_SYSTEM_ROW row;
    row.m_cells[0] = ModbusModeText(status.m_mode);
    // Cells 1 to 4 are relays R1 to R4, taken from bits 4 to 7, followed by strobe, buzzer and
    // power in cells 5 to 7.
    for (int relay = 0; relay < 4; ++relay)
        row.m_cells[1 + relay] = (status.m_flags >> (MODBUS_SYSTEM_RELAY_SHIFT + relay)) & 1 ? "Active" : "Inactive";
    row.m_cells[5] = OnOff(status.m_flags & MODBUS_SYSTEM_STROBE);
    row.m_cells[6] = OnOff(status.m_flags & MODBUS_SYSTEM_BUZZER);
    row.m_cells[7] = status.m_flags & MODBUS_SYSTEM_POWER_AC ? "AC" : "DC";
    return row;
}

MODBUS_CHANNEL_ROW MakeEmptyModbusChannelRow(int channel)
{
    MODBUS_CHANNEL_ROW row;
    row.m_cells[0] = ModbusChannelLabel(channel);
    return row;
}

void UpdateModbusChannelRow(MODBUS_CHANNEL_ROW& row, const MODBUS_CHANNEL& channel)
{
    // Cell 0, the label set by MakeEmptyModbusChannelRow, is left untouched.
    row.m_cells[1] = Windows1252ToUtf8(channel.m_name);
    // A reading with its units is shown only in the OK and warmup states.
    const bool measuring = channel.m_state == MODBUS_STATE_OK || channel.m_state == MODBUS_STATE_WARMUP;
    row.m_cells[2] = measuring ? channel.m_reading + " " + Windows1252ToUtf8(channel.m_units) : "";
    // Over range replaces the state text.
    row.m_cells[3] = channel.m_overRange ? "Over" : ModbusChannelStateText(channel.m_state);
    // Alarms show in the measuring states and in Fail; bit a of the mask stands for alarm a + 1
    // and is set only for an alarm that is shown.
    const bool alarmsShown = measuring || channel.m_state == MODBUS_STATE_FAIL;
    row.m_alarmMask = 0;
    for (int a = 0; a < 3; ++a) {
        row.m_cells[static_cast<std::size_t>(kModbusFirstAlarmColumn + a)] = alarmsShown ? OnOff(channel.m_alarm[a]) : "";
        if (alarmsShown && channel.m_alarm[a])
            row.m_alarmMask |= 1u << a;
    }
}
