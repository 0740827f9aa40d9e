#pragma once
// The texts and bit meanings of the board's records, as the panes, dialogs and the CLI show them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Records.h"

// Run state with the detail it implies: the initialize state while initializing, the test
// state while testing. The main board shows test state 9 as "Testing SD Card".
std::string_view RunStateText(uint8_t runState, uint8_t initializeState, uint8_t testState, bool mainBoard);
std::string_view InitializeStateText(uint8_t initializeState);
std::string_view TestStateText(uint8_t testState, bool mainBoard);

// One line per set error bit 1..15 (bit 0 is never listed); bits 10..15 only for the main board.
std::vector<std::string_view> ErrorFlagTexts(uint16_t errorFlags, bool mainBoard);

// "Window Watchdog, Power On": the causes in bit order, joined with ", ".
std::string ResetCausesText(uint8_t resetCauses);
std::string_view ShutdownModeText(uint8_t shutdownMode);

std::string_view PowerSourceText(uint8_t powerSource);
// 0 reads "Off" while the charger is enabled in the hardware settings, else "Disabled".
std::string_view ChargingStateText(uint8_t chargingState, bool chargerEnabled);
std::string_view NetworkModeText(uint8_t networkMode);
std::string_view CardSlotTypeText(uint8_t cardSlotType);
std::string_view ModbusTestStateText(uint8_t state); // empty above 5
std::string_view ChannelStatusText(uint8_t channelState); // CHANNEL_STATUS; empty above 10

// Bit labels of the pin words, empty for bits that carry nothing.
std::string_view MainOutputPinLabel(int bit);
std::string_view MainInputPinLabel(int bit);
std::string_view RelayInputPinLabel(int bit);
std::string_view RelayOutputPinLabel(int bit);
std::string_view SensorOutputPinLabel(int bit);
std::string_view SensorSignalLabel(int index);   // SENSOR_READINGS::m_signals
std::string_view SensorSwitchLabel(int index);   // SENSOR_READINGS::m_switches and m_dacValues

// Channel settings codes.
std::string_view HeadTypeShortName(uint8_t head);
std::string_view HeadTypeLongName(uint8_t head);
std::string_view ChannelSettingsStateText(uint8_t state);
std::string_view CalibrationReasonText(uint8_t reasonCode);

// Identity fields.
std::string FirmwareVersionText(uint32_t version); // "%d.%d.%d.%d"
std::string UuidText(const uint32_t (&uuid)[3]);   // "%08X %08X %08X"
struct PackedDate {
    int year, month, day;
};
PackedDate UnpackDate(uint32_t packed);
// A fixed 8-bit text field up to its first NUL; all n bytes when there is none.
std::string FixedText(const char* field, std::size_t size);
template <std::size_t N> std::string FixedText(const char (&field)[N]) { return FixedText(field, N); }

std::string MacAddressText(const uint8_t (&mac)[6]);
std::string Ipv4Text(const uint8_t (&address)[4]);
// "%0.3f V" from millivolts, "%0.1f °C" from tenths of a degree, "%0.3f KHz" from Hz.
std::string VoltsText(int32_t millivolts);
std::string TemperatureText(int32_t tenths);
std::string FrequencyText(uint32_t hertz);
