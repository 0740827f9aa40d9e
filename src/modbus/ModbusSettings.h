#pragma once
// The monitor's own settings (section "Global" of the settings file) and the texts of the
// settings dialog that are not widgets.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/Records.h"

class CDevice;

inline constexpr char kModbusSerialOrEthernetKey[] = "ModbusSerialOrEthernet";
inline constexpr char kModbusPortKey[] = "ModbusPort";

enum ModbusLinkKind : int { MODBUS_LINK_RS485 = 0, MODBUS_LINK_TCP = 1 };

// Both keys are written as decimal text; these are their values when missing.
inline constexpr int kModbusDefaultLinkKind = MODBUS_LINK_RS485;
inline constexpr int kModbusDefaultPort = 1;

inline constexpr const char* kModbusConnectionTypeTexts[] = {"RS-485", "Modbus TCP/IP"};

// The port number a discovered port's text carries: "COM" after the first character, then at
// most three characters, of which the leading decimal digits count; -1 when there are none.
int ModbusPortNumberFromText(std::string_view text);

// "%s Baud", "%s Parity" (empty name beyond the table), "Slave Address: %d".
std::string ModbusBaudText(uint8_t baudIndex);
std::string ModbusParityText(uint8_t parity);
std::string ModbusSlaveAddressText(uint8_t address);
// The board's IP address from its diagnostics, "%d.%d.%d.%d".
std::string ModbusBoardAddress(const MAIN_DIAGNOSTICS& diagnostics);

// Asks the device protocol for fresh diagnostics and returns the board's address from them,
// waiting for the communication thread at most `limit`; empty when the read did not complete
// (no board, or a link that has stopped).
std::string FetchModbusBoardAddress(CDevice& device, std::chrono::milliseconds limit);
