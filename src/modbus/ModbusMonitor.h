#pragma once
// The Modbus monitor's polling cycle without any widget: which link is in use, what each
// 50 ms tick reads, the counters, and the texts of both tables and of the status line.
// Single-threaded; CModbusPoller runs it on a worker thread for the view, the CLI runs it
// directly.
#include <array>
#include <chrono>
#include <string>

#include "modbus/ModbusMaster.h"
#include "modbus/ModbusRows.h"
#include "modbus/ModbusSerial.h"
#include "modbus/ModbusSettings.h"
#include "modbus/ModbusTCP.h"

struct MODBUS_LINK_CONFIG {
    int m_kind = kModbusDefaultLinkKind; // ModbusLinkKind
    MODBUS_SERIAL_SETTINGS m_serial;
    // TCP: the board's address; with m_device set it is fetched afresh from the board's
    // diagnostics on every open instead.
    std::string m_host;
    CDevice* m_device = nullptr;
    uint16_t m_port = kModbusTcpPort;
    uint8_t m_slaveAddress = 1;
};

// The link the view opens: the kind and port its settings name, the slave address and line
// settings of the board's own slave port; over TCP the board's address is fetched from its
// diagnostics on every open.
MODBUS_LINK_CONFIG ModbusViewLinkConfig(const MODBUS_VIEW_SETTINGS& settings, const MAIN_CONFIGURATION& configuration,
                                        CDevice* device);

// Everything the view shows.
struct MODBUS_VIEW_STATE {
    MODBUS_SYSTEM_ROW m_system;
    std::array<MODBUS_CHANNEL_ROW, kModbusChannels> m_channels;
    std::string m_status; // the "Comm Status:" line
    int m_transactions = 0;
    int m_errors = 0;
};

// How long an open waits for the board's diagnostics.
inline constexpr std::chrono::milliseconds kModbusDiagnosticsLimit{2000};

inline constexpr char kModbusNoConnectionText[] = "No Serial Connection";
inline constexpr char kModbusTcpOpenErrorText[] = "Error opening Ethernet connection. Please check Ethernet cable and settings.";
inline constexpr char kModbusSerialOpenErrorText[] = "Error opening Serial Port. Please use Setup to check settings.";

// What one tick did.
enum class ModbusTick { NoConnection, Ok, Failed };

class CModbusMonitor {
public:
    CModbusMonitor();

    // Closes the link in use, resets the counters, empties both tables and opens the link
    // `config` names. Nothing, or the message to show with the link's status as its code.
    std::optional<CError> Open(const MODBUS_LINK_CONFIG& config);
    // Opens the link in use again; true when it is up.
    bool Reopen();
    void Close();
    bool LinkUp() const;

    // One timer tick: the system register every eighth tick, four channels every tick.
    ModbusTick Tick();
    int ClearAlarm();
    // Only the status of a read in this tick that failed, else MODBUS_OK.
    int LastTickStatus() const { return m_lastTickStatus; }
    void SetStopFd(int fd);

    const MODBUS_VIEW_STATE& State() const { return m_state; }

private:
    void EmptyTables();
    int OpenLink();

    CDevice* m_device = nullptr;

    CModbusSerial m_serial;
    CModbusTCP m_tcp;
    CModbusCommunications* m_link = nullptr;
    CModbusMaster m_master;
    int m_group = 0;
    int m_lastTickStatus = MODBUS_OK;
    MODBUS_VIEW_STATE m_state;
};
