/*
 * Drives the monitor's polling. Open chooses the serial or TCP link from a config, resets the
 * counters and tables, and opens the link. Each Tick then reads the board through the master and
 * turns the decoded registers into table rows and a status line in m_state. The channel group
 * advances on every tick, even with no link, so the eight groups of four channels are read in
 * turn, and the system register is read along with group 0.
 */
#include "modbus/ModbusMonitor.h"

#include <cstdio>

MODBUS_LINK_CONFIG ModbusViewLinkConfig(const MODBUS_VIEW_SETTINGS& settings, const MAIN_CONFIGURATION& configuration,
                                        CDevice* device)
{
    MODBUS_LINK_CONFIG config;
    config.m_kind = settings.m_kind;
    config.m_serial = ModbusSerialSettings(configuration, settings.m_port);
    config.m_device = device;
    config.m_slaveAddress = configuration.m_slaveModBusID;
    return config;
}

CModbusMonitor::CModbusMonitor() { EmptyTables(); }

void CModbusMonitor::EmptyTables()
{
    m_state.m_system = {};
    for (int c = 0; c < kModbusChannels; ++c)
        m_state.m_channels[static_cast<std::size_t>(c)] = MakeEmptyModbusChannelRow(c);
}

std::optional<CError> CModbusMonitor::Open(const MODBUS_LINK_CONFIG& config)
{
    // The old link is closed first, because m_link may move to the other link object below.
    Close();
    m_state.m_transactions = 0;
    m_state.m_errors = 0;
    m_group = 0;
    m_master.SetSlaveAddress(config.m_slaveAddress);
    EmptyTables();
    // Cleared first, so only a TCP config that carries a device makes OpenLink fetch an address; a
    // serial link never does.
    m_device = nullptr;
    if (config.m_kind == MODBUS_LINK_TCP) {
        m_tcp.SetPeer(config.m_host, config.m_port);
        m_device = config.m_device;
        m_link = &m_tcp;
    } else {
        m_serial.SetSettings(config.m_serial);
        m_link = &m_serial;
    }
    m_master.SetLink(m_link);
    const int status = OpenLink();
    if (status == MODBUS_LINK_OK)
        return std::nullopt;
    // The link's status becomes the error's code, and the text is chosen by the kind of link now
    // in use.
    return CError(m_link->IsTcp() ? kModbusTcpOpenErrorText : kModbusSerialOpenErrorText, {}, status);
}

int CModbusMonitor::OpenLink()
{
    if (m_device) {
        // The board may have been given another address since the last open.
        std::string host = FetchModbusBoardAddress(*m_device, kModbusDiagnosticsLimit);
        // With no address the link is closed, so LinkUp stays false until a later Reopen finds
        // one.
        if (host.empty()) {
            m_link->Close();
            return MODBUS_LINK_ADDRESS_NOT_RESOLVED;
        }
        m_tcp.SetPeer(std::move(host), m_tcp.Port());
    }
    return m_link->Reopen();
}

bool CModbusMonitor::Reopen() { return m_link && OpenLink() == MODBUS_LINK_OK; }

void CModbusMonitor::Close()
{
    if (m_link)
        m_link->Close();
}

bool CModbusMonitor::LinkUp() const { return m_link && m_link->GetStatus() == MODBUS_LINK_OK && m_link->IsOpen(); }

void CModbusMonitor::SetStopFd(int fd)
{
    m_serial.SetStopFd(fd);
    m_tcp.SetStopFd(fd);
}

ModbusTick CModbusMonitor::Tick()
{
    ModbusTick result = ModbusTick::NoConnection;
    m_lastTickStatus = MODBUS_OK;
    if (!LinkUp()) {
        m_state.m_status = kModbusNoConnectionText;
    } else {
        // Group 0 comes round every eighth tick (32 channels, four per read), so register 0 is
        // read once a cycle, with the full checks.
        if (m_group == 0) {
            const int status = m_master.ReadChecked(kModbusSystemRegister, 1);
            // A reply to an earlier request, dropped over TCP, is an error of its own.
            m_state.m_errors += m_master.StaleReplies();
            if (status == MODBUS_OK) {
                m_master.DecodeSystemStatus();
                m_state.m_system = MakeModbusSystemRow(m_master.SystemStatus());
            } else {
                m_lastTickStatus = status;
            }
        }
        // For example, group 4 reads 80 registers starting at 1 + 20 × 4 = 81, which are channels
        // 4 to 7; this read checks only the length, not the CRC.
        const int status = m_master.ReadUnchecked(
            static_cast<uint16_t>(kModbusFirstChannelRegister + kModbusChannelRegisters * m_group),
            kModbusChannelsPerRead * kModbusChannelRegisters);
        m_state.m_errors += m_master.StaleReplies();
        if (status == MODBUS_OK) {
            m_master.DecodeChannels(m_group);
            for (int c = m_group; c < m_group + kModbusChannelsPerRead; ++c)
                UpdateModbusChannelRow(m_state.m_channels[static_cast<std::size_t>(c)], m_master.Channel(c));
        } else {
            ++m_state.m_errors;
            // A failed system read keeps its own status; the channel read's status is recorded
            // only when the system read did not fail.
            if (m_lastTickStatus == MODBUS_OK)
                m_lastTickStatus = status;
        }
        ++m_state.m_transactions;
        char line[96];
        std::snprintf(line, sizeof line, "%s Tx:%d Error:%d", ModbusStatusText(status), m_state.m_transactions,
                      m_state.m_errors);
        m_state.m_status = line;
        result = m_lastTickStatus == MODBUS_OK ? ModbusTick::Ok : ModbusTick::Failed;
    }
    m_group += kModbusChannelsPerRead;
    if (m_group >= kModbusChannels)
        m_group = 0;
    return result;
}

int CModbusMonitor::ClearAlarm() { return m_master.WriteRegisterZero(); }
