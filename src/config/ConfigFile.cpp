/*
 * Maps each kind of board record onto the keys of one INI section, and saves, loads and checks
 * such files through those keys. Each kind's key table gives every field a name, byte offset, byte
 * size and encoding, and kKinds ties a kind to its table, record size and file naming. Writing
 * formats each key's bytes as text; reading zero-fills the record and then stores each key's value
 * back at its offset in little-endian order. Loading checks that the file exists, optionally
 * checks the file's keys against the kind, and only then reads the record.
 */
#include "config/ConfigFile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <utility>

#include "protocol/RecordText.h"

namespace {

// The key name is the member expression as written, so a nested member such as
// m_touchScreenCalibration.m_slopeX becomes a key with a dot in it; the size comes from sizeof on
// the member, in an unevaluated expression.
#define OLVANE_KEY(R, field, enc)                                                                             \
    ConfigKey { #field, offsetof(R, field), sizeof(std::declval<R&>().field), ConfigValue::enc }
// Splits a four-byte array into four one-byte unsigned keys. For example, m_ipStaticAddress gives
// m_ipStaticAddress_0 to m_ipStaticAddress_3, each at the offset of its own element, so an address
// is stored as four separate numbers.
#define OLVANE_OCTETS(R, field)                                                                               \
    ConfigKey{#field "_0", offsetof(R, field[0]), 1, ConfigValue::Unsigned},                                  \
        ConfigKey{#field "_1", offsetof(R, field[1]), 1, ConfigValue::Unsigned},                              \
        ConfigKey{#field "_2", offsetof(R, field[2]), 1, ConfigValue::Unsigned},                              \
        ConfigKey{#field "_3", offsetof(R, field[3]), 1, ConfigValue::Unsigned}

#define M(field, enc) OLVANE_KEY(MAIN_CONFIGURATION, field, enc)
// The table order is the order keys are written to a new file and the order in which
// CheckConfigFileKind looks for the first missing key. m_timeZoneIndex is Signed so that a
// negative index comes back negative.
constexpr ConfigKey kMainConfiguration[] = {
    M(m_configurationFlags, Unsigned),
    OLVANE_OCTETS(MAIN_CONFIGURATION, m_ipStaticAddress),
    OLVANE_OCTETS(MAIN_CONFIGURATION, m_ipSubnetMask),
    OLVANE_OCTETS(MAIN_CONFIGURATION, m_ipGatewayAddress),
    OLVANE_OCTETS(MAIN_CONFIGURATION, m_ipDnsAddress),
    M(m_masterModBusBaudRate, Unsigned),
    M(m_masterModBusParity, Unsigned),
    M(m_slaveModBusID, Unsigned),
    M(m_slaveModBusBaudRate, Unsigned),
    M(m_slaveModBusParity, Unsigned),
    M(m_strobeInstalled, Unsigned),
    M(m_buzzerSilence, Unsigned),
    M(m_relayStatesNormal, Unsigned),
    M(m_dataLogOverwrite, Unsigned),
    M(m_timeoutSettings, Unsigned),
    M(m_timeoutCalibration, Unsigned),
    M(m_splashScreenTime, Unsigned),
    M(m_removeCalGasTime, Unsigned),
    M(m_dateTimeFormat, Unsigned),
    M(m_timeZoneIndex, Signed),
    M(m_mainRelaysMode, Unsigned),
    M(m_relaysDeactivateMode, Unsigned),
};
#undef M

// The relay configuration file holds this one key.
constexpr ConfigKey kRelayConfiguration[] = {
    OLVANE_KEY(RELAY_CONFIGURATION, m_relayNormalState, Unsigned),
};

#define S(field) OLVANE_KEY(SENSOR_CONFIGURATION, field, Unsigned)
// Every sensor configuration key is read and written as an unsigned number.
constexpr ConfigKey kSensorConfiguration[] = {
    S(m_configurationFlags),
    S(m_lelO2OffsetOxygenHead),
    S(m_lelO2OffsetRwgbHead),
    S(m_calibrationAdcMinimumZeroPreAmp),
    S(m_calibrationAdcMinimumZeroOxygen),
    S(m_calibrationAdcMinimumZeroRwgb),
    S(m_calibrationAdcDefaultZeroPreAmp),
    S(m_calibrationAdcDefaultZeroOxygen),
    S(m_calibrationAdcDefaultZeroRwgb),
    S(m_calibrationAdcMaximumZeroPreAmp),
    S(m_calibrationAdcMaximumZeroOxygen),
    S(m_calibrationAdcMaximumZeroRwgb),
    S(m_calibrationAdcMinimumSpanPreAmp),
    S(m_calibrationAdcMinimumSpanOxygen),
    S(m_calibrationAdcMinimumSpanRwgb),
    S(m_calibrationAdcDefaultSpanPreAmp),
    S(m_calibrationAdcDefaultSpanOxygen),
    S(m_calibrationAdcDefaultSpanRwgb),
    S(m_calibrationAdcMaximumSpanPreAmp),
    S(m_calibrationAdcMaximumSpanOxygen),
    S(m_calibrationAdcMaximumSpanRwgb),
    S(m_calibrationAdcMinimumSpreadPreAmp),
    S(m_calibrationAdcMinimumSpreadOxygen),
    S(m_calibrationAdcMinimumSpreadRwgb),
    S(m_sensorMissingAdcMinimumPreAmp),
    S(m_sensorMissingAdcMinimumOxygen),
    S(m_sensorMissingAdcMinimumRwgb),
    S(m_sensorMissingAdcMinimum420),
    S(m_sensorMissingAdcMaximumPreAmp),
    S(m_sensorMissingAdcMaximumOxygen),
    S(m_sensorMissingAdcMaximumRwgb),
    S(m_sensorMissingAdcMaximum420),
    S(m_adcNoiseToleranceReading420),
    S(m_adcNoiseToleranceReadingPreamp),
    S(m_adcNoiseToleranceReadingOxygen),
    S(m_adcNoiseToleranceReadingRwgb),
    S(m_adcTrendLimitReading420),
    S(m_adcTrendLimitReadingPreamp),
    S(m_adcTrendLimitReadingOxygen),
    S(m_adcTrendLimitReadingRwgb),
    S(m_adcFilterLengthReading),
    S(m_adcStableSecondsReading),
    S(m_adcSamplesPerSecondReading),
    S(m_adcFilterLengthLelCurrentSense),
    S(m_adcStableSecondsLelCurrentSense),
    S(m_adcSamplesPerSecondLelCurrentSense),
    S(m_adcNoiseToleranceLelCurrentSense),
    S(m_adcTrendLimitLelCurrentSense),
    S(m_warmupSeconds),
    S(m_zeroFollowerMinutes),
    S(m_zeroCorrectionMinutes),
};
#undef S

#define H(field, enc) OLVANE_KEY(MAIN_HARDWARE_SETTINGS, field, enc)
// The touch screen calibration members are listed one by one, so each is its own key and keeps its
// sign.
constexpr ConfigKey kMainHardwareSettings[] = {
    H(m_hardwareSettingsFlags, Unsigned),
    H(m_vddMinimumMillivolts, Signed),
    H(m_vddMaximumMillivolts, Signed),
    H(m_v24MinimumMillivolts, Signed),
    H(m_v24MaximumMillivolts, Signed),
    H(m_lowPowerEnterMillivolts, Signed),
    H(m_lowPowerExitMillivolts, Signed),
    H(m_vinMillivoltsOffsetAC, Signed),
    H(m_vinMillivoltsOffsetDC, Signed),
    H(m_vinMillivoltsOffsetBattery, Signed),
    H(m_temperatureMaximumDegreesC, Unsigned),
    H(m_temperatureDeltaDegreesC, Unsigned),
    H(m_touchScreenCalibration.m_slopeX, Signed),
    H(m_touchScreenCalibration.m_offsetX, Signed),
    H(m_touchScreenCalibration.m_slopeY, Signed),
    H(m_touchScreenCalibration.m_offsetY, Signed),
    H(m_keyClickFrequency, Unsigned),
    H(m_keyClickDuration, Unsigned),
    H(m_batteryCheckMilliseconds, Unsigned),
    H(m_batteryChargingReduceVoltage, Signed),
    H(m_batteryChargingStopVoltage, Signed),
    H(m_batteryChargingMinimumFrequency, Signed),
    H(m_batteryStopDelayWhenFullSeconds, Unsigned),
    H(m_batteryCheckDelayAfterFullSeconds, Unsigned),
    H(m_batteryCheckSamplesInAverage, Unsigned),
    H(m_sdcardId, Signed),
};
#undef H

#define R(field) OLVANE_KEY(RELAY_HARDWARE_SETTINGS, field, Unsigned)
// Unlike the main board's table, every relay hardware key is unsigned, including the millivolt
// limits.
constexpr ConfigKey kRelayHardwareSettings[] = {
    R(m_hardwareSettingsFlags),      R(m_vddMinimumMillivolts),       R(m_vddMaximumMillivolts),
    R(m_v24MinimumMillivolts),       R(m_v24MaximumMillivolts),       R(m_temperatureMaximumDegreesC),
    R(m_temperatureDeltaDegreesC),
};
#undef R

#define SH(field, enc) OLVANE_KEY(SENSOR_HARDWARE_SETTINGS, field, enc)
// The PID gains and limits are Signed; the voltage and temperature limits are Unsigned here.
constexpr ConfigKey kSensorHardwareSettings[] = {
    SH(m_hardwareSettingsFlags, Unsigned),
    SH(m_vddMinimumMillivolts, Unsigned),
    SH(m_vddMaximumMillivolts, Unsigned),
    SH(m_v24MinimumMillivolts, Unsigned),
    SH(m_v24MaximumMillivolts, Unsigned),
    SH(m_temperatureMaximumDegreesC, Unsigned),
    SH(m_temperatureDeltaDegreesC, Unsigned),
    SH(m_pidSampleRateLelCurrent, Unsigned),
    SH(m_pidProportionalGainLelCurrent, Signed),
    SH(m_pidIntegralGainLelCurrent, Signed),
    SH(m_pidDerivativeGainLelCurrent, Signed),
    SH(m_pidProportionalLimitLelCurrent, Signed),
    SH(m_pidIntegralLimitLelCurrent, Signed),
    SH(m_pidDerivativeLimitLelCurrent, Signed),
};
#undef SH

// The alarm keys count from 0: s_alarm0_ is alarm 1.
#define ALARM(n)                                                                                              \
    ConfigKey{"s_alarm" #n "_s_setpoint", offsetof(CHANNEL_SETTINGS, s_alarm[n].s_setpoint), 4, ConfigValue::Signed}, \
        ConfigKey{"s_alarm" #n "_s_onDelay", offsetof(CHANNEL_SETTINGS, s_alarm[n].s_onDelay), 2, ConfigValue::Signed}, \
        ConfigKey{"s_alarm" #n "_s_offDelay", offsetof(CHANNEL_SETTINGS, s_alarm[n].s_offDelay), 2,             \
                  ConfigValue::Signed},                                                                       \
        ConfigKey{"s_alarm" #n "_s_trigger", offsetof(CHANNEL_SETTINGS, s_alarm[n].s_trigger), 1, ConfigValue::Signed}, \
        ConfigKey{"s_alarm" #n "_s_type", offsetof(CHANNEL_SETTINGS, s_alarm[n].s_type), 1, ConfigValue::Signed}, \
        ConfigKey{"s_alarm" #n "_s_strobe", offsetof(CHANNEL_SETTINGS, s_alarm[n].s_strobe), 1, ConfigValue::Signed}
// The alarm keys come first, then the channel's own fields; s_location, s_sensorGasName and
// s_sensorUnitName are Text, so they are stored as strings rather than numbers.
#define C(field, enc) OLVANE_KEY(CHANNEL_SETTINGS, field, enc)
constexpr ConfigKey kChannelSettings[] = {
    ALARM(0),
    ALARM(1),
    ALARM(2),
    C(s_sensorDeadBand, Signed),
    C(s_location, Text),
    C(s_sensorGasName, Text),
    C(s_sensorUnitName, Text),
    C(s_sensorRange, Signed),
    C(s_channelState, Signed),
    C(s_sensorHead, Signed),
    C(s_sensorFormat, Signed),
    C(s_sensorNoiseFilter, Signed),
    C(s_sensorZeroCorrection, Signed),
    C(s_sensorZeroFollower, Signed),
    C(s_channelStrobe, Signed),
    C(s_modbusAddress, Unsigned),
};
#undef C
#undef ALARM

// Bytes 42 to 45 (reason, status and the calibrated flags) have no key: a loaded file shows
// them as zero.
#define K(field, enc) OLVANE_KEY(CHANNEL_CALIBRATION, field, enc)
// These sizes come from sizeof, unlike the alarm keys above, whose sizes 4, 2, 2, 1, 1 and 1 are
// written out and must match the alarm members.
constexpr ConfigKey kChannelCalibration[] = {
    K(s_calibratedMinimumSensorReading, Signed),
    K(s_calibratedMaximumSensorReading, Signed),
    K(s_calibratedZeroSensorReading, Signed),
    K(s_calibratedSpanSensorReading, Signed),
    K(s_calibratedAutoCal, Signed),
    K(s_lelCurrent, Unsigned),
    K(s_calibratedAdcZero, Unsigned),
    K(s_calibratedAdcSpan, Unsigned),
    K(s_calibratedAdcOffset, Signed),
    K(s_installDate, Signed),
    K(s_calibrateDate, Signed),
};
#undef K
#undef OLVANE_OCTETS
#undef OLVANE_KEY

// Shared by the sensor configuration and channel settings kinds, which also share their extension,
// default base name and dialog titles. Both records can therefore sit in one file, told apart by
// their key names.
#define SENSOR_CONFIG_FILTER "QEL Sensor Config (*.QelSensorConfig)|*.QelSensorConfig|All Files (*.*)|*.*||"
// ConfigFileKindAt indexes this array with the kind's numeric value, so the entries must stay in
// the order of ConfigFileKind's values, and the kind stored in each entry must match its position.
const std::array<ConfigFileKindInfo, kConfigFileKindCount> kKinds{{
    {ConfigFileKind::MainConfiguration, "main configuration", "QelMainConfig", "QelMainConfig1",
     "Open QEL Main Configuration", "Save QEL Main Configuration",
     "QEL Main Config (*.QelMainConfig)|*.QelMainConfig|All Files (*.*)|*.*||", sizeof(MAIN_CONFIGURATION),
     kMainConfiguration},
    {ConfigFileKind::RelayConfiguration, "relay configuration", "QelRelayConfig", "QelRelayConfig1",
     "Open QEL Relay Configuration", "Save QELRelay Configuration",
     "QEL Relay Config (*.QelRelayConfig)|*.QelRelayConfig|All Files (*.*)|*.*||", sizeof(RELAY_CONFIGURATION),
     kRelayConfiguration},
    {ConfigFileKind::SensorConfiguration, "sensor configuration", "QelSensorConfig", "QelSensorConfig1",
     "Open QEL Sensor Configuration", "Save QEL Sensor Configuration", SENSOR_CONFIG_FILTER,
     sizeof(SENSOR_CONFIGURATION), kSensorConfiguration},
    {ConfigFileKind::ChannelSettings, "channel settings", "QelSensorConfig", "QelSensorConfig1",
     "Open QEL Sensor Configuration", "Save QEL Sensor Configuration", SENSOR_CONFIG_FILTER,
     sizeof(CHANNEL_SETTINGS), kChannelSettings},
    {ConfigFileKind::MainHardwareSettings, "main hardware settings", "QelMainHW", "QelMainHardwareSettings",
     "Open QEL Main Hardware Settings", "Save QEL Main Hardware Settings",
     "QEL Main HW (*.QelMainHW)|*.QelMainHW|All Files (*.*)|*.*||", sizeof(MAIN_HARDWARE_SETTINGS),
     kMainHardwareSettings},
    {ConfigFileKind::RelayHardwareSettings, "relay hardware settings", "QelRelayHW", "QelRelayHardwareSettings",
     "Open QEL Relay Hardware Settings", "Save QEL Relay Hardware Settings",
     "QEL Relay HW (*.QelRelayHW)|*.QelRelayHW|All Files (*.*)|*.*||", sizeof(RELAY_HARDWARE_SETTINGS),
     kRelayHardwareSettings},
    {ConfigFileKind::SensorHardwareSettings, "sensor hardware settings", "QelSensorHW", "QelSensorHardwareSettings",
     "Open QEL Sensor Hardware Settings", "Save QEL Sensor Hardware Settings",
     "QEL Sensor HW (*.QelSensorHW)|*.QelSensorHW|All Files (*.*)|*.*||", sizeof(SENSOR_HARDWARE_SETTINGS),
     kSensorHardwareSettings},
    {ConfigFileKind::ChannelCalibration, "channel calibration", "QelSensorCalib", "QelSensorCalib1",
     "Open QEL Sensor Calibration", "Save QEL Sensor Calibration",
     "QEL Sensor Calib (*.QelSensorCalib)|*.QelSensorCalib|All Files (*.*)|*.*||", sizeof(CHANNEL_CALIBRATION),
     kChannelCalibration},
}};
#undef SENSOR_CONFIG_FILTER

// Reads from the last byte back to the first, so byte 0 ends up lowest. For example, {0x34, 0x12}
// gives 0x1234. Spans longer than eight bytes lose their upper bytes.
uint64_t LoadLittleEndian(std::span<const uint8_t> bytes)
{
    uint64_t v = 0;
    for (std::size_t i = bytes.size(); i-- > 0;)
        v = (v << 8) | bytes[i];
    return v;
}

// Writes the lowest byte first and drops whatever does not fit. For example, 0x1234 into a
// one-byte field stores 0x34.
void StoreLittleEndian(std::span<uint8_t> bytes, uint64_t v)
{
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

} // namespace

// Signed values are sign-extended from the key's size. For a two-byte key, the shift is 48: raw
// 0xFFFE moves to the top of the word and shifts back arithmetically to -2. For an eight-byte key
// the shift is 0.
int64_t ConfigKeyNumber(const ConfigKey& key, const uint8_t* record)
{
    const uint64_t raw = LoadLittleEndian({record + key.offset, key.size});
    if (key.encoding == ConfigValue::Unsigned)
        return static_cast<int64_t>(raw);
    const unsigned shift = 64 - 8 * key.size;
    return static_cast<int64_t>(raw << shift) >> shift;
}

namespace {

// Unsigned values are cast back to uint64_t before printing, so an eight-byte value above the
// int64_t range prints as its unsigned number rather than as a negative one.
std::string FormatValue(const ConfigKey& key, std::span<const uint8_t> record)
{
    if (key.encoding == ConfigValue::Text)
        return FixedText(reinterpret_cast<const char*>(record.data() + key.offset), key.size);
    if (key.encoding == ConfigValue::Unsigned)
        return std::to_string(static_cast<uint64_t>(ConfigKeyNumber(key, record.data())));
    return std::to_string(ConfigKeyNumber(key, record.data()));
}

} // namespace

// The returned reference points into the static table and stays valid for the life of the program.
const ConfigFileKindInfo& ConfigFileKindAt(ConfigFileKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// Linear search by exact, case-sensitive name. The pointer refers to a static table entry; nullptr
// means the kind has no key of that name.
const ConfigKey* FindConfigKey(ConfigFileKind kind, std::string_view name)
{
    for (const ConfigKey& key : ConfigFileKindAt(kind).keys)
        if (name == key.name)
            return &key;
    return nullptr;
}

// A record whose size differs from the kind's record size writes nothing. Otherwise, every key of
// the kind is set in kConfigSection, replacing any value already held under that name.
void WriteConfigRecord(CIniFile& file, ConfigFileKind kind, std::span<const uint8_t> record)
{
    const ConfigFileKindInfo& info = ConfigFileKindAt(kind);
    if (record.size() != info.recordSize)
        return;
    for (const ConfigKey& key : info.keys)
        file.Set(kConfigSection, key.name, FormatValue(key, record));
}

// A record of the wrong size is left untouched.
void ReadConfigRecord(const CIniFile& file, ConfigFileKind kind, std::span<uint8_t> record)
{
    const ConfigFileKindInfo& info = ConfigFileKindAt(kind);
    if (record.size() != info.recordSize)
        return;
    // The record is zeroed first, so bytes that no key covers read as zero and a shorter text
    // leaves the rest of its field zero.
    std::fill(record.begin(), record.end(), uint8_t{0});
    for (const ConfigKey& key : info.keys) {
        const std::span<uint8_t> field = record.subspan(key.offset, key.size);
        if (key.encoding == ConfigValue::Text) {
            const std::string text = file.String(kConfigSection, key.name);
            // Text longer than the field is cut to the field's size, and a text that fills the
            // field has no terminating zero.
            std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
        } else {
            // Whatever Integer returns is converted to uint64_t and cut to the field's bytes. A
            // negative value therefore keeps its two's-complement low bytes, which ConfigKeyNumber
            // sign-extends again for Signed keys.
            StoreLittleEndian(field, file.Integer(kConfigSection, key.name));
        }
    }
}

// With complete false, one key of the kind is enough to pass. With complete true, every key must
// be present, and the error names the first missing key in table order.
std::optional<CError> CheckConfigFileKind(const CIniFile& file, ConfigFileKind kind, const std::string& path,
                                          bool complete)
{
    const ConfigFileKindInfo& info = ConfigFileKindAt(kind);
    std::string missing;
    std::size_t found = 0;
    for (const ConfigKey& key : info.keys) {
        if (file.HasKey(kConfigSection, key.name))
            ++found;
        else if (missing.empty())
            missing = key.name;
    }
    // No key at all means the file belongs to another kind, or to none; this case is reported even
    // when complete is false.
    if (found == 0)
        return CError(path + " is not a " + std::string(info.name) + " file: none of its keys is in section [" +
                      kConfigSection + "].");
    if (complete && !missing.empty())
        return CError(path + " is not a complete " + std::string(info.name) + " file: key " + missing + " is missing.");
    return std::nullopt;
}

// The existing file is loaded first so that keys of other kinds in the same file, such as sensor
// configuration beside channel settings, are kept. A record of the wrong size writes no keys, but
// the loaded file is still saved.
std::optional<CError> SaveConfigFile(const std::string& path, ConfigFileKind kind, std::span<const uint8_t> record)
{
    CIniFile file;
    // An existing file that cannot be read is not replaced: its other keys would be lost.
    if (auto error = file.Load(path))
        return CError("Could not save data in " + path + ".", error->Reason(), error->Code());
    WriteConfigRecord(file, kind, record);
    return file.Save(path);
}

std::optional<CError> LoadConfigFile(const std::string& path, ConfigFileKind kind, std::span<uint8_t> record,
                                     ConfigFileCheck check)
{
    CIniFile file;
    bool existed = false;
    // A file that exists but cannot be read returns Load's own error unchanged.
    if (auto error = file.Load(path, &existed))
        return error;
    // A missing file is an error here, reported as ENOENT, whereas SaveConfigFile goes on and
    // creates it.
    if (!existed)
        return CError::FromErrno("Could not read " + path + ".", ENOENT);
    // ConfigFileCheck::None skips the key check, WholeKind requires every key, and any other value
    // requires at least one key.
    if (check != ConfigFileCheck::None)
        if (auto error = CheckConfigFileKind(file, kind, path, check == ConfigFileCheck::WholeKind))
            return error;
    ReadConfigRecord(file, kind, record);
    return std::nullopt;
}

// Adds a slash only when the folder does not already end in one. For example, "cfg" and "cfg/"
// both give "cfg/" followed by the base name, a dot and the extension; an empty folder gives a
// bare file name.
std::string DefaultConfigFilePath(const std::string& folder, ConfigFileKind kind)
{
    const ConfigFileKindInfo& info = ConfigFileKindAt(kind);
    const bool separated = folder.empty() || folder.back() == '/';
    return folder + (separated ? "" : "/") + info.defaultBaseName + "." + info.extension;
}

// Integer division truncates, so a length of 25 at 10 samples per second gives 2. A rate of zero
// gives 0 instead of dividing by zero.
int FilterDurationSeconds(int shownLength, int samplesPerSecond)
{
    return samplesPerSecond == 0 ? 0 : shownLength / samplesPerSecond;
}
