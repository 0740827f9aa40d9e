#pragma once
// What the Modbus view and its settings dialog need from the program: the board's device image
// (its slave settings and diagnostics), the settings file, the serial ports discovery offers,
// and, in the simulated controller, where its Modbus slave listens.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "links/DeviceDiscovery.h"

class CDevice;

struct MODBUS_VIEW_CONTEXT {
    CDevice* device = nullptr;
    std::string settingsPath;
    // The serial ports to choose from (names shown, device nodes behind them).
    std::function<std::vector<DeviceListEntry>()> ports;
    // The simulated controller's slave: its RTU port is offered and taken when no listed port
    // is stored; its TCP address stands in for the board's own.
    std::string simulatedRtuPort;
    std::string simulatedTcpHost;
    uint16_t simulatedTcpPort = 0;
};

// The port to use: the stored one, except that the simulated controller's slave port replaces
// a stored port that is empty or not offered now (a pseudo-terminal of an earlier run).
std::string ModbusChosenPort(const MODBUS_VIEW_CONTEXT& context, const std::string& stored);
