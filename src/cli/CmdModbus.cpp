// olvane-cli modbus: one full poll of the controller's Modbus slave registers, with the
// monitor's own texts.
#include <cstdio>
#include <string>

#include "base/JsonString.h"
#include "cli/CliCommand.h"
#include "modbus/ModbusMonitor.h"

namespace {

// Keys are the column titles and values the cell texts, so each row needs at least as many cells
// as its column table has titles.
void PrintJson(const MODBUS_VIEW_STATE& state, const std::string& status)
{
    std::string out = "{\"system\":{";
    for (std::size_t i = 0; i < kModbusSystemColumns.size(); ++i)
        out += (i ? "," : "") + JsonString(kModbusSystemColumns[i].m_title) + ":" + JsonString(state.m_system.m_cells[i]);
    out += "},\"channels\":[";
    for (std::size_t r = 0; r < state.m_channels.size(); ++r) {
        out += r ? ",{" : "{";
        for (std::size_t i = 0; i < kModbusChannelColumns.size(); ++i)
            out += (i ? "," : "") + JsonString(kModbusChannelColumns[i].m_title) + ":"
                + JsonString(state.m_channels[r].m_cells[i]);
        out += "}";
    }
    out += "],\"status\":" + JsonString(status) + "}\n";
    std::fputs(out.c_str(), stdout);
}

// Channel rows print their first seven cells under fixed-width headings.
void PrintText(const MODBUS_VIEW_STATE& state, const std::string& status)
{
    for (std::size_t i = 0; i < kModbusSystemColumns.size(); ++i)
        std::printf("%s%s: %s", i ? "  " : "", kModbusSystemColumns[i].m_title, state.m_system.m_cells[i].c_str());
    std::printf("\n\n%-8s %-20s %-14s %-16s %-8s %-8s %-8s\n", "Channel", "Gas", "Reading", "Status", "Alarm 1",
                "Alarm 2", "Alarm 3");
    for (const MODBUS_CHANNEL_ROW& row : state.m_channels) {
        const auto& c = row.m_cells;
        std::printf("%-8s %-20s %-14s %-16s %-8s %-8s %-8s\n", c[0].c_str(), c[1].c_str(), c[2].c_str(), c[3].c_str(),
                    c[4].c_str(), c[5].c_str(), c[6].c_str());
    }
    std::printf("\nstatus: %s\n", status.c_str());
}

int RunModbus(CCliArgs& args, const CliGlobals&)
{
    const auto tcp = args.Value("--tcp");
    const auto rtu = args.Value("--rtu");
    const auto baud = args.Value("--baud");
    const auto parity = args.Value("--parity");
    const auto unit = args.Value("--unit");
    const bool clearAlarm = args.Flag("--clear-alarm");
    const bool json = args.Flag("--json");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    // Exactly one link is allowed: giving both or neither is a usage error.
    if (tcp.has_value() == rtu.has_value())
        return CliFail(CLI_USAGE, "give one of --tcp HOST[:PORT] or --rtu TTY");
    if (tcp && (baud || parity))
        return CliFail(CLI_USAGE, "--baud and --parity belong to --rtu");

    MODBUS_LINK_CONFIG config;
    // --unit is required, since a missing value becomes nullopt and fails the range check.
    const auto id = unit ? CliParseInt(*unit) : std::nullopt;
    if (!id || *id < 1 || *id > 255)
        return CliFail(CLI_USAGE, "--unit needs a slave address from 1 to 255");
    config.m_slaveAddress = static_cast<uint8_t>(*id);
    if (tcp) {
        config.m_kind = MODBUS_LINK_TCP;
        config.m_host = *tcp;
        if (const auto colon = tcp->rfind(':'); colon != std::string::npos) {
            const auto port = CliParseInt(tcp->substr(colon + 1));
            if (!port || *port < 1 || *port > 65535)
                return CliFail(CLI_USAGE, "bad port in --tcp " + *tcp);
            config.m_host = tcp->substr(0, colon);
            config.m_port = static_cast<uint16_t>(*port);
        }
    } else {
        config.m_kind = MODBUS_LINK_RS485;
        config.m_serial.m_device = *rtu;
        // Without --baud or --parity the serial settings keep the config's defaults.
        if (baud) {
            const auto rate = CliParseInt(*baud);
            if (!rate || *rate < 1 || *rate > 4000000)
                return CliFail(CLI_USAGE, "bad --baud " + *baud);
            config.m_serial.m_baud = static_cast<uint32_t>(*rate);
        }
        if (parity) {
            if (*parity == "none")
                config.m_serial.m_parity = SerialParity::None;
            else if (*parity == "odd")
                config.m_serial.m_parity = SerialParity::Odd;
            else if (*parity == "even")
                config.m_serial.m_parity = SerialParity::Even;
            else
                return CliFail(CLI_USAGE, "--parity is none, odd or even");
        }
    }

    CModbusMonitor monitor;
    if (auto error = monitor.Open(config))
        return CliFail(CLI_FAILED, *error);
    // The alarm is cleared before the poll, so the poll shows the state after the clear.
    if (clearAlarm) {
        if (const int status = monitor.ClearAlarm(); status != MODBUS_OK)
            return CliFail(CLI_FAILED, std::string("Clear Alarm: ") + ModbusStatusText(status));
    }

    // Eight ticks read every channel group once and the system register once.
    std::string status = ModbusStatusText(MODBUS_OK);
    bool failed = false;
    for (int tick = 0; tick < kModbusChannels / kModbusChannelsPerRead; ++tick) {
        const ModbusTick result = monitor.Tick();
        // Every tick still runs after a failure so the view fills as far as it can, but only the
        // first failure's status is kept.
        if (failed || result == ModbusTick::Ok)
            continue;
        failed = true;
        status = result == ModbusTick::NoConnection ? kModbusNoConnectionText : ModbusStatusText(monitor.LastTickStatus());
    }
    // What was read is shown either way; a failed poll is also said on stderr, with the
    // monitor's status text.
    if (json)
        PrintJson(monitor.State(), status);
    else
        PrintText(monitor.State(), status);
    // The output above is printed before this failure, so stdout keeps whatever was read.
    return failed ? CliFail(CLI_FAILED, status) : CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("modbus",
                   "modbus (--tcp HOST[:PORT] | --rtu TTY [--baud N] [--parity none|odd|even]) --unit ID\n"
                   "         [--clear-alarm] [--json]   one full poll of the Modbus slave registers",
                   RunModbus);
