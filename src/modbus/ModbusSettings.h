#pragma once
// The monitor's own settings (section "Global" of the settings file) and the texts of the
// settings dialog that are not widgets.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "protocol/Records.h"

class CDevice;

inline constexpr char kModbusSerialOrEthernetKey[] = "ModbusSerialOrEthernet";
inline constexpr char kModbusPortKey[] = "ModbusPort";

enum ModbusLinkKind : int { MODBUS_LINK_RS485 = 0, MODBUS_LINK_TCP = 1 };

// Both keys are written as decimal text; these are their values when missing.
inline constexpr int kModbusDefaultLinkKind = MODBUS_LINK_RS485;
inline constexpr int kModbusDefaultPort = 1;

inline constexpr const char* kModbusConnectionTypeTexts[] = {"RS-485", "Modbus TCP/IP"};

// What the view opens: the link kind and the serial port, kept by its stable name (the
// /dev/serial/by-id link where the port has one), so the choice survives re-plugging the
// adapter and the order of enumeration.
struct MODBUS_VIEW_SETTINGS {
    int m_kind = kModbusDefaultLinkKind;
    std::string m_port;
};

// A missing or unreadable file gives the defaults.
MODBUS_VIEW_SETTINGS ReadModbusViewSettings(const std::string& settingsPath);
// Writes both keys, keeping the rest of the file.
std::optional<CError> WriteModbusViewSettings(const std::string& settingsPath, const MODBUS_VIEW_SETTINGS& settings);

inline constexpr char kSerialByIdFolder[] = "/dev/serial/by-id";
// The link in `byIdFolder` that leads to `node`, else `node` itself.
std::string ModbusStablePortName(const std::string& node, const std::string& byIdFolder = kSerialByIdFolder);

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
