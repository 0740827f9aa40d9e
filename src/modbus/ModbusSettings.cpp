/*
 * Reads and writes the monitor's link kind and port in the settings file and turns a serial device
 * node into its stable by-id link. It also parses port numbers out of discovered port texts and
 * builds the read-only texts of the settings dialog. FetchModbusBoardAddress blocks its caller
 * while the device's communication thread completes a diagnostics read.
 */
#include "modbus/ModbusSettings.h"

#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/IniFile.h"

#include "modbus/ModbusSerial.h"
#include "protocol/Device.h"

namespace {
constexpr char kSection[] = "Global";
}

MODBUS_VIEW_SETTINGS ReadModbusViewSettings(const std::string& settingsPath)
{
    MODBUS_VIEW_SETTINGS settings;
    CIniFile ini;
    if (ini.Load(settingsPath))
        return settings;
    // Any nonzero stored kind counts as TCP, so only 0 or a missing key gives RS-485.
    settings.m_kind = ini.Integer(kSection, kModbusSerialOrEthernetKey, kModbusDefaultLinkKind) != 0 ? MODBUS_LINK_TCP
                                                                                                   : MODBUS_LINK_RS485;
    settings.m_port = ini.String(kSection, kModbusPortKey);
    return settings;
}

std::optional<CError> WriteModbusViewSettings(const std::string& settingsPath, const MODBUS_VIEW_SETTINGS& settings)
{
    CIniFile ini;
    if (auto error = ini.Load(settingsPath))
        return error;
    ini.Set(kSection, kModbusPortKey, settings.m_port);
    ini.Set(kSection, kModbusSerialOrEthernetKey, std::to_string(settings.m_kind));
    return ini.Save(settingsPath);
}

std::string ModbusStablePortName(const std::string& node, const std::string& byIdFolder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fs::canonical(node, error);
    if (error)
        return node;
    // An error opening or stepping through the folder ends the loop quietly, and the node itself
    // is then returned.
    for (fs::directory_iterator it(byIdFolder, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        // Only a symlink whose resolved target equals the node's canonical path matches, and the
        // first such link wins.
        if (it->is_symlink(linkError) && fs::canonical(it->path(), linkError) == target && !linkError)
            return it->path().string();
    }
    return node;
}

int ModbusPortNumberFromText(std::string_view text)
{
    // The search starts at index 1, so "COM3" with no later "COM" gives -1; "Serial (COM12)" gives
    // 12 from the tail "12)".
    const std::size_t com = text.find("COM", 1);
    if (com == std::string_view::npos)
        return -1;
    const std::string_view tail = text.substr(com + 3, 3);
    int number = -1;
    for (char c : tail) {
        if (c < '0' || c > '9')
            break;
        number = (number < 0 ? 0 : number * 10) + (c - '0');
    }
    return number;
}

std::string ModbusBaudText(uint8_t baudIndex) { return std::to_string(ModbusBaudRate(baudIndex)) + " Baud"; }

std::string ModbusParityText(uint8_t parity)
{
    static constexpr const char* kNames[] = {"None", "Odd", "Even"};
    // An index past the table gives " Parity" with an empty name.
    return std::string(parity < std::size(kNames) ? kNames[parity] : "") + " Parity";
}

std::string ModbusSlaveAddressText(uint8_t address) { return "Slave Address: " + std::to_string(address); }

std::string ModbusBoardAddress(const MAIN_DIAGNOSTICS& diagnostics)
{
    const uint8_t* a = diagnostics.m_ipAddress;
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

std::string FetchModbusBoardAddress(CDevice& device, std::chrono::milliseconds limit)
{
    device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // This polls every 5 ms and returns empty once `limit` passes with the read still pending; a
    // 2000 ms limit gives up after about 400 checks.
    while (device.IsPending(CMD_READ_MAIN_DIAGNOSTICS)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ModbusBoardAddress(device.Read(&DeviceImage::mainDiagnostics));
}
