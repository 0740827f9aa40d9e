/*
 * Turns device records into CCliRecord field lists for the command-line tool. Each CLI_FIELD table
 * lists the members of one record type to add, and Explain attaches readable text to a field by
 * name. StatusRecord picks the status record by device type. The kReadables table maps
 * command-line names to read commands. ReadableRecord sends records that are stored in
 * configuration files through that file's key layout, and the rest through the field tables here.
 */
#include "cli/CliBoardRecords.h"

#include <cstddef>
#include <ctime>

#include "config/ConfigFile.h"
#include "protocol/CommandSet.h"
#include "protocol/RecordBytes.h"
#include "protocol/RecordText.h"

namespace {

// Reads the value as milliseconds and drops the remainder, so 1500 gives second 1. A negative
// value, or one gmtime_r cannot convert, gives an empty string.
std::string UtcText(int64_t ms)
{
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    if (ms < 0 || !gmtime_r(&seconds, &tm))
        return {};
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}

// Zero-pads every part, so year 7, month 3, day 9 reads "0007-03-09".
std::string DateText(uint32_t packed)
{
    const PackedDate d = UnpackDate(packed);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// Puts ", " before each part except while the output is still empty. An empty list gives "",
// leading empty parts vanish, and {"a", "", "b"} gives "a, , b".
std::string Joined(const std::vector<std::string_view>& parts)
{
    std::string out;
    for (auto p : parts)
        out += (out.empty() ? "" : ", ") + std::string(p);
    return out;
}

// The three state fields of the header that every board's status record starts with.
constexpr CliFieldSpec kHeader[] = {
    CLI_FIELD(STATUS_HEADER, m_runState),
    CLI_FIELD(STATUS_HEADER, m_initializeState),
    CLI_FIELD(STATUS_HEADER, m_testState),
};

// The run-state text depends on all three states and on whether the record comes from a main
// board, so all of them are passed together.
void AddHeader(CCliRecord& r, const STATUS_HEADER& h, bool mainBoard)
{
    r.AddFields(kHeader, &h);
    r.Explain("m_runState", std::string(RunStateText(h.m_runState, h.m_initializeState, h.m_testState, mainBoard)));
    r.Explain("m_initializeState", std::string(InitializeStateText(h.m_initializeState)));
    r.Explain("m_testState", std::string(TestStateText(h.m_testState, mainBoard)));
}

// The per-channel fields, added once for each channel under a prefix by AddChannels.
constexpr CliFieldSpec kChannelStatus[] = {
    CLI_FIELD(CHANNEL_STATUS, m_reading),         CLI_FIELD(CHANNEL_STATUS, m_calibrationReading),
    CLI_FIELD(CHANNEL_STATUS, m_adc),             CLI_FIELD(CHANNEL_STATUS, m_stableAdc),
    CLI_FIELD(CHANNEL_STATUS, m_lelAdc),          CLI_FIELD(CHANNEL_STATUS, m_calibrationAdc),
    CLI_FIELD(CHANNEL_STATUS, m_inputAdc),        CLI_FIELD(CHANNEL_STATUS, m_inputMicroamps),
    CLI_FIELD(CHANNEL_STATUS, m_pwm),             CLI_FIELD(CHANNEL_STATUS, m_outputMicroamps),
    CLI_FIELD(CHANNEL_STATUS, m_quality),         CLI_FIELD(CHANNEL_STATUS, m_alarms),
    CLI_FIELD(CHANNEL_STATUS, m_buzzer),          CLI_FIELD(CHANNEL_STATUS, m_strobe),
    CLI_FIELD(CHANNEL_STATUS, m_channelState),    CLI_FIELD(CHANNEL_STATUS, m_calibrationState),
    CLI_FIELD(CHANNEL_STATUS, m_noise),           CLI_FIELD(CHANNEL_STATUS, m_lelNoise),
    CLI_FIELD(CHANNEL_STATUS, m_freshAirResult),  CLI_FIELD(CHANNEL_STATUS, m_gasAdjustResult),
};

// Index 2 gives fields such as "m_channels[2].m_reading"; of all these fields, only the channel
// state gets an explanation. The caller supplies the count.
void AddChannels(CCliRecord& r, const CHANNEL_STATUS* channels, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string prefix = "m_channels[" + std::to_string(i) + "].";
        r.AddFields(kChannelStatus, &channels[i], prefix);
        r.Explain(prefix + "m_channelState", std::string(ChannelStatusText(channels[i].m_channelState)));
    }
}

// Main-board status fields, added after the header.
constexpr CliFieldSpec kMainStatus[] = {
    CLI_FIELD(MAIN_STATUS, m_systemRelayStates), CLI_FIELD(MAIN_STATUS, m_outputPins),
    CLI_FIELD(MAIN_STATUS, m_statusFlags),        CLI_FIELD(MAIN_STATUS, m_errorFlags),
    CLI_FIELD(MAIN_STATUS, m_adcBatteryCharge),   CLI_FIELD(MAIN_STATUS, m_adc24V),
    CLI_FIELD(MAIN_STATUS, m_adcInternalReference), CLI_FIELD(MAIN_STATUS, m_adcTemperature),
    CLI_FIELD(MAIN_STATUS, m_leds),               CLI_FIELD(MAIN_STATUS, m_inputPins),
    CLI_FIELD(MAIN_STATUS, m_mainRelayStates),    CLI_FIELD(MAIN_STATUS, m_temperature),
    CLI_FIELD(MAIN_STATUS, m_vddMillivolts),      CLI_FIELD(MAIN_STATUS, m_v24Millivolts),
    CLI_FIELD(MAIN_STATUS, m_changedFlags),       CLI_FIELD(MAIN_STATUS, m_channelSettingsChanged),
    CLI_FIELD(MAIN_STATUS, m_channelCalibrationChanged), CLI_FIELD(MAIN_STATUS, m_chargingMillivolts),
    CLI_FIELD(MAIN_STATUS, m_powerSource),        CLI_FIELD(MAIN_STATUS, m_chargingState),
    CLI_FIELD(MAIN_STATUS, m_frequency),          CLI_FIELD(MAIN_STATUS, m_vinMillivolts),
};

// Relay-card status fields, added after the header.
constexpr CliFieldSpec kRelayStatus[] = {
    CLI_FIELD(RELAY_STATUS, m_statusFlags),   CLI_FIELD(RELAY_STATUS, m_errorFlags),
    CLI_FIELD(RELAY_STATUS, m_inputPins),     CLI_FIELD(RELAY_STATUS, m_outputPins),
    CLI_FIELD(RELAY_STATUS, m_leds),          CLI_FIELD(RELAY_STATUS, m_relayStates),
    CLI_FIELD(RELAY_STATUS, m_changedFlags),  CLI_FIELD(RELAY_STATUS, m_temperature),
    CLI_FIELD(RELAY_STATUS, m_vddMillivolts), CLI_FIELD(RELAY_STATUS, m_v24Millivolts),
};

// Sensor-card status fields; the channels that follow them are added separately.
constexpr CliFieldSpec kSensorStatus[] = {
    CLI_FIELD(SENSOR_STATUS, m_outputPins),    CLI_FIELD(SENSOR_STATUS, m_statusFlags),
    CLI_FIELD(SENSOR_STATUS, m_errorFlags),    CLI_FIELD(SENSOR_STATUS, m_changedFlags),
    CLI_FIELD(SENSOR_STATUS, m_leds),          CLI_FIELD(SENSOR_STATUS, m_temperature),
    CLI_FIELD(SENSOR_STATUS, m_vddMillivolts), CLI_FIELD(SENSOR_STATUS, m_vbatMillivolts),
};

// The caller names the millivolt fields because each board reports different supplies. The error
// flags become one ", "-joined line, and the temperature gets its own text.
void ExplainPower(CCliRecord& r, uint16_t errorFlags, bool mainBoard, int16_t temperature,
                  std::initializer_list<std::pair<const char*, int16_t>> millivolts)
{
    r.Explain("m_errorFlags", Joined(ErrorFlagTexts(errorFlags, mainBoard)));
    r.Explain("m_temperature", TemperatureText(temperature));
    for (auto [name, mv] : millivolts)
        r.Explain(name, VoltsText(mv));
}

// Identity fields in output order; IdentityRecord explains most of them.
constexpr CliFieldSpec kIdentity[] = {
    CLI_FIELD(DEVICE_IDENTITY, m_bootTime),        CLI_FIELD(DEVICE_IDENTITY, m_firmwareVersion),
    CLI_FIELD(DEVICE_IDENTITY, m_firmwareDate),    CLI_FIELD(DEVICE_IDENTITY, m_manufactureDate),
    CLI_FIELD(DEVICE_IDENTITY, m_uuid),            CLI_FIELD(DEVICE_IDENTITY, m_serialNumber),
    CLI_FIELD(DEVICE_IDENTITY, m_modelNumber),     CLI_FIELD(DEVICE_IDENTITY, m_deviceType),
    CLI_FIELD(DEVICE_IDENTITY, m_resetCauses),     CLI_FIELD(DEVICE_IDENTITY, m_shutdownMode),
    CLI_FIELD(DEVICE_IDENTITY, m_identityFlags),   CLI_FIELD(DEVICE_IDENTITY, m_shutdownTime),
};

// The clock record is split into four tables so that the nested time zone and its two rules can be
// added under their own prefixes. The output order then follows the order of the AddFields calls
// in ReadableRecord.
constexpr CliFieldSpec kClock[] = {
    CLI_FIELD(DEVICE_CLOCK, m_time), CLI_FIELD(DEVICE_CLOCK, m_timeZoneIndex),
};
constexpr CliFieldSpec kTimeZone[] = {
    CLI_FIELD(TIMEZONE_INFO, m_bias), CLI_FIELD(TIMEZONE_INFO, m_standardBias), CLI_FIELD(TIMEZONE_INFO, m_daylightBias),
};
constexpr CliFieldSpec kTimeRule[] = {
    CLI_FIELD(SYSTEM_TIME_RULE, m_month), CLI_FIELD(SYSTEM_TIME_RULE, m_week),   CLI_FIELD(SYSTEM_TIME_RULE, m_dayOfWeek),
    CLI_FIELD(SYSTEM_TIME_RULE, m_hour),  CLI_FIELD(SYSTEM_TIME_RULE, m_minute), CLI_FIELD(SYSTEM_TIME_RULE, m_second),
};
// m_setMode gets a table of its own so it is listed after the nested time-zone fields.
constexpr CliFieldSpec kClockTail[] = {CLI_FIELD(DEVICE_CLOCK, m_setMode)};

// Main-board diagnostics fields; the addresses and the network mode get explanations, and the
// channels are added afterwards.
constexpr CliFieldSpec kDiagnostics[] = {
    CLI_FIELD(MAIN_DIAGNOSTICS, m_systemRelaysPresent), CLI_FIELD(MAIN_DIAGNOSTICS, m_cardSlotTypes),
    CLI_FIELD(MAIN_DIAGNOSTICS, m_networkMode),         CLI_FIELD(MAIN_DIAGNOSTICS, m_backlightLevel),
    CLI_FIELD(MAIN_DIAGNOSTICS, m_speakerVolume),       CLI_FIELD(MAIN_DIAGNOSTICS, m_modbusTestState),
    CLI_FIELD(MAIN_DIAGNOSTICS, m_speakerFrequency),    CLI_FIELD(MAIN_DIAGNOSTICS, m_chargerFrequency),
    CLI_FIELD(MAIN_DIAGNOSTICS, m_touchAdcX),           CLI_FIELD(MAIN_DIAGNOSTICS, m_touchAdcY),
    CLI_FIELD(MAIN_DIAGNOSTICS, m_touchX),              CLI_FIELD(MAIN_DIAGNOSTICS, m_touchY),
    CLI_FIELD(MAIN_DIAGNOSTICS, m_modbusMaxMessageSize), CLI_FIELD(MAIN_DIAGNOSTICS, m_modbusMessageSize),
    CLI_FIELD(MAIN_DIAGNOSTICS, m_modbusIterationsDone), CLI_FIELD(MAIN_DIAGNOSTICS, m_modbusIterations),
    CLI_FIELD(MAIN_DIAGNOSTICS, m_macAddress),          CLI_FIELD(MAIN_DIAGNOSTICS, m_hardwareTestFlags),
    CLI_FIELD(MAIN_DIAGNOSTICS, m_ipAddress),           CLI_FIELD(MAIN_DIAGNOSTICS, m_subnetMask),
    CLI_FIELD(MAIN_DIAGNOSTICS, m_gatewayAddress),
};

// Sensor-reading fields, listed without explanations.
constexpr CliFieldSpec kReadings[] = {
    CLI_FIELD(SENSOR_READINGS, m_signals),   CLI_FIELD(SENSOR_READINGS, m_boardAdc),
    CLI_FIELD(SENSOR_READINGS, m_switches),  CLI_FIELD(SENSOR_READINGS, m_dacValues),
    CLI_FIELD(SENSOR_READINGS, m_ovpReset),
};

// Fields of a record saved to a configuration file, under the file's keys.
void AddConfigKeys(CCliRecord& r, ConfigFileKind kind, const void* record)
{
    // Each key points into the raw record through its offset and size, and its encoding selects
    // text, signed or unsigned reading; a key with any other encoding adds nothing.
    const auto* bytes = static_cast<const uint8_t*>(record);
    for (const ConfigKey& key : ConfigFileKindAt(kind).keys) {
        const uint8_t* at = bytes + key.offset;
        switch (key.encoding) {
        case ConfigValue::Text: r.AddText(key.name, FixedText(reinterpret_cast<const char*>(at), key.size)); break;
        case ConfigValue::Signed: r.AddNumber(key.name, ReadSigned(at, key.size)); break;
        case ConfigValue::Unsigned: r.AddUnsigned(key.name, ReadUnsigned(at, key.size)); break;
        }
    }
}

// Each entry pairs a command-line name with its read command; FindReadable matches the names
// exactly, so they must be unique.
const CliReadable kReadables[] = {
    {"main-configuration", CMD_READ_MAIN_CONFIGURATION, false, true, false, false},
    {"relay-configuration", CMD_READ_RELAY_CONFIGURATION, false, false, true, false},
    {"sensor-configuration", CMD_READ_SENSOR_CONFIGURATION, false, false, false, true},
    {"main-hardware-settings", CMD_READ_MAIN_HARDWARE_SETTINGS, false, true, false, false},
    {"relay-hardware-settings", CMD_READ_RELAY_HARDWARE_SETTINGS, false, false, true, false},
    {"sensor-hardware-settings", CMD_READ_SENSOR_HARDWARE_SETTINGS, false, false, false, true},
    {"channel-settings", CMD_READ_CHANNEL_SETTINGS, true, true, false, true},
    {"channel-calibration", CMD_READ_CHANNEL_CALIBRATION, true, true, false, true},
    {"clock", CMD_READ_CLOCK, false, true, true, true},
    {"main-diagnostics", CMD_READ_MAIN_DIAGNOSTICS, false, true, false, false},
    {"sensor-readings", CMD_READ_SENSOR_READINGS, false, false, false, true},
};

} // namespace

// Exposes the configuration-key view for a record that is already in memory, laid out as the file
// kind expects.
CCliRecord ConfigKeysRecord(ConfigFileKind kind, const void* record)
{
    CCliRecord r;
    AddConfigKeys(r, kind, record);
    return r;
}

// Any device type outside these four reads "Unknown".
std::string_view DeviceTypeName(uint32_t deviceType)
{
    switch (deviceType) {
    case DEVICE_TYPE_RELAY: return "Relay Card";
    case DEVICE_TYPE_SENSOR: return "Sensor Card";
    case DEVICE_TYPE_MAIN: return "Main Board";
    case DEVICE_TYPE_WIRELESS: return "Wireless Card";
    default: return "Unknown";
    }
}

// Boot and shutdown times go through UtcText, which reads them as milliseconds. The firmware and
// manufacture dates are unpacked first.
CCliRecord IdentityRecord(const DEVICE_IDENTITY& id)
{
    CCliRecord r;
    r.AddFields(kIdentity, &id);
    r.Explain("m_bootTime", UtcText(static_cast<int64_t>(id.m_bootTime)));
    r.Explain("m_firmwareVersion", FirmwareVersionText(id.m_firmwareVersion));
    r.Explain("m_firmwareDate", DateText(id.m_firmwareDate));
    r.Explain("m_manufactureDate", DateText(id.m_manufactureDate));
    r.Explain("m_deviceType", std::string(DeviceTypeName(id.m_deviceType)));
    r.Explain("m_resetCauses", ResetCausesText(id.m_resetCauses));
    r.Explain("m_shutdownMode", std::string(ShutdownModeText(id.m_shutdownMode)));
    // Only bit 0 of the identity flags is explained; the other bits appear only as the raw number.
    r.Explain("m_identityFlags", (id.m_identityFlags & 1) ? "clock set" : "clock not set");
    r.Explain("m_shutdownTime", UtcText(static_cast<int64_t>(id.m_shutdownTime)));
    return r;
}

// Reads the status record that matches the device type. A wireless or unknown type yields no
// record, so the caller can tell that nothing was read.
std::optional<CliStatus> StatusRecord(const CDevice& device)
{
    CliStatus s;
    switch (device.DeviceType()) {
    case DEVICE_TYPE_MAIN: {
        const MAIN_STATUS st = device.Read(&DeviceImage::mainStatus);
        s.name = "MAIN_STATUS";
        AddHeader(s.record, st.m_header, true);
        s.record.AddFields(kMainStatus, &st);
        ExplainPower(s.record, st.m_errorFlags, true, st.m_temperature,
                     {{"m_vddMillivolts", st.m_vddMillivolts}, {"m_v24Millivolts", st.m_v24Millivolts},
                      {"m_chargingMillivolts", st.m_chargingMillivolts}, {"m_vinMillivolts", st.m_vinMillivolts}});
        s.record.Explain("m_powerSource", std::string(PowerSourceText(st.m_powerSource)));
        s.record.Explain("m_frequency", FrequencyText(st.m_frequency));
        return s;
    }
    case DEVICE_TYPE_RELAY: {
        const RELAY_STATUS st = device.Read(&DeviceImage::relayStatus);
        s.name = "RELAY_STATUS";
        AddHeader(s.record, st.m_header, false);
        s.record.AddFields(kRelayStatus, &st);
        ExplainPower(s.record, st.m_errorFlags, false, st.m_temperature,
                     {{"m_vddMillivolts", st.m_vddMillivolts}, {"m_v24Millivolts", st.m_v24Millivolts}});
        return s;
    }
    case DEVICE_TYPE_SENSOR: {
        const SENSOR_STATUS st = device.Read(&DeviceImage::sensorStatus);
        s.name = "SENSOR_STATUS";
        AddHeader(s.record, st.m_header, false);
        s.record.AddFields(kSensorStatus, &st);
        ExplainPower(s.record, st.m_errorFlags, false, st.m_temperature,
                     {{"m_vddMillivolts", st.m_vddMillivolts}, {"m_vbatMillivolts", st.m_vbatMillivolts}});
        // Only the sensor card's status carries channels, kSensorCardChannels of them.
        AddChannels(s.record, st.m_channels, kSensorCardChannels);
        return s;
    }
    default: return std::nullopt;
    }
}

std::span<const CliReadable> CliReadables() { return kReadables; }

// Linear search that returns the first exact name match, or nullptr when the name is unknown.
const CliReadable* FindReadable(std::string_view name)
{
    for (const auto& r : kReadables)
        if (name == r.name)
            return &r;
    return nullptr;
}

// Only the eight configuration and settings commands map to a file kind. Clock, diagnostics and
// sensor readings give nullopt and are handled by the field tables.
std::optional<ConfigFileKind> ReadableFileKind(const CliReadable& readable)
{
    switch (readable.readCommand) {
    case CMD_READ_MAIN_CONFIGURATION: return ConfigFileKind::MainConfiguration;
    case CMD_READ_RELAY_CONFIGURATION: return ConfigFileKind::RelayConfiguration;
    case CMD_READ_SENSOR_CONFIGURATION: return ConfigFileKind::SensorConfiguration;
    case CMD_READ_MAIN_HARDWARE_SETTINGS: return ConfigFileKind::MainHardwareSettings;
    case CMD_READ_RELAY_HARDWARE_SETTINGS: return ConfigFileKind::RelayHardwareSettings;
    case CMD_READ_SENSOR_HARDWARE_SETTINGS: return ConfigFileKind::SensorHardwareSettings;
    case CMD_READ_CHANNEL_SETTINGS: return ConfigFileKind::ChannelSettings;
    case CMD_READ_CHANNEL_CALIBRATION: return ConfigFileKind::ChannelCalibration;
    default: return std::nullopt;
    }
}

// The channel argument is used only for channel settings and channel calibration. A command
// outside this switch gives an empty vector.
std::vector<uint8_t> ReadableBytes(const CliReadable& readable, const CDevice& device, int channel)
{
    switch (readable.readCommand) {
    case CMD_READ_MAIN_CONFIGURATION: return RecordBytes(device.Read(&DeviceImage::mainConfiguration));
    case CMD_READ_RELAY_CONFIGURATION: return RecordBytes(device.Read(&DeviceImage::relayConfiguration));
    case CMD_READ_SENSOR_CONFIGURATION: return RecordBytes(device.Read(&DeviceImage::sensorConfiguration));
    case CMD_READ_MAIN_HARDWARE_SETTINGS: return RecordBytes(device.Read(&DeviceImage::mainHardwareSettings));
    case CMD_READ_RELAY_HARDWARE_SETTINGS: return RecordBytes(device.Read(&DeviceImage::relayHardwareSettings));
    case CMD_READ_SENSOR_HARDWARE_SETTINGS: return RecordBytes(device.Read(&DeviceImage::sensorHardwareSettings));
    case CMD_READ_CHANNEL_SETTINGS: return RecordBytes(device.ReadChannelSettings(channel));
    case CMD_READ_CHANNEL_CALIBRATION: return RecordBytes(device.ReadChannelCalibration(channel));
    default: return {};
    }
}

CCliRecord ReadableRecord(const CliReadable& readable, const CDevice& device, int channel)
{
    CCliRecord r;
    // Records that are stored in configuration files are described by that file's keys over the
    // record's bytes. Every other readable falls through to the switch below.
    if (const auto kind = ReadableFileKind(readable)) {
        return ConfigKeysRecord(*kind, ReadableBytes(readable, device, channel).data());
    }
    switch (readable.readCommand) {
    case CMD_READ_CLOCK: {
        const auto rec = device.Read(&DeviceImage::clock);
        r.AddFields(kClock, &rec);
        r.Explain("m_time", UtcText(rec.m_time));
        r.AddFields(kTimeZone, &rec.m_timeZone, "m_timeZone.");
        r.AddFields(kTimeRule, &rec.m_timeZone.m_daylightStart, "m_timeZone.m_daylightStart.");
        r.AddFields(kTimeRule, &rec.m_timeZone.m_daylightEnd, "m_timeZone.m_daylightEnd.");
        r.AddFields(kClockTail, &rec);
        break;
    }
    case CMD_READ_MAIN_DIAGNOSTICS: {
        const auto rec = device.Read(&DeviceImage::mainDiagnostics);
        r.AddFields(kDiagnostics, &rec);
        r.Explain("m_networkMode", std::string(NetworkModeText(rec.m_networkMode)));
        r.Explain("m_macAddress", MacAddressText(rec.m_macAddress));
        r.Explain("m_ipAddress", Ipv4Text(rec.m_ipAddress));
        r.Explain("m_subnetMask", Ipv4Text(rec.m_subnetMask));
        r.Explain("m_gatewayAddress", Ipv4Text(rec.m_gatewayAddress));
        // Diagnostics carry kMaxChannels channel records, each added under its own m_channels[i].
        // prefix.
        AddChannels(r, rec.m_channels, kMaxChannels);
        break;
    }
    case CMD_READ_SENSOR_READINGS: {
        const auto rec = device.Read(&DeviceImage::sensorReadings);
        r.AddFields(kReadings, &rec);
        break;
    }
    // A readable that none of these cases handles yields an empty record.
    default: break;
    }
    return r;
}
