#pragma once
// What the calibration lists read about a channel, whichever procedure shows it: its live
// entry in the board's status, whether its card slot holds a sensor card, its gas and unit as
// the lists show them, and the Select All button's text.
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/Device.h"

// Channel states of CHANNEL_SETTINGS (byte 90) the procedures tell apart.
enum : uint8_t { SETTINGS_STATE_NOT_USED = 0, SETTINGS_STATE_OFFLINE = 1, SETTINGS_STATE_ONLINE = 2 };
// Head codes: below 3 the board calibrates the sensor itself; 3 is a 4-20 mA transmitter,
// which is calibrated at the head; from 4 on the head is read over Modbus.
enum : uint8_t { HEAD_CODE_420 = 3, HEAD_CODE_FIRST_MODBUS = 4 };

inline bool IsDirectHead(uint8_t head) { return head < HEAD_CODE_420; }
inline bool IsInUse(const CHANNEL_SETTINGS& s)
{
    return s.s_channelState == SETTINGS_STATE_OFFLINE || s.s_channelState == SETTINGS_STATE_ONLINE;
}

// The live CHANNEL_STATUS of a channel: MAIN_DIAGNOSTICS on a main board, SENSOR_STATUS on a
// sensor card; zeros for anything else.
CHANNEL_STATUS LiveChannel(const DeviceImage& image, int channel);
// Main board: channel i sits in card slot i / 4. True on a sensor card, whose channels are its own.
bool SlotHoldsSensorCard(const DeviceImage& image, int channel);
// "RWGB: Methane 100.0 %LEL" (UTF-8), and the unit alone.
std::string GasLabel(const CHANNEL_SETTINGS& settings);
std::string UnitLabel(const CHANNEL_SETTINGS& settings);
// "Deselect\r\nAll" while any row is checked, else "Select\r\nAll".
std::string_view SelectAllText(int checkedRows);
