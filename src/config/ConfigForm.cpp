/*
 * Describes each dialog's controls as tables of ConfigField and converts between record bytes and
 * what the controls show. kForms ties each kind that has a dialog to its read and write commands,
 * its defaults action and its field table. ConfigFieldText and ConfigFieldChoice fill the controls
 * from a record. TakeConfigForm rebuilds a record from the controls' entries in table order, and
 * CheckConfigFormRecord applies the same ranges to a record that came from elsewhere. Each field
 * reaches its bytes through KeyOf, so offsets and sizes come only from the configuration-file key
 * tables, never from these tables.
 */
#include "config/ConfigForm.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/DataExchange.h"
#include "protocol/CommandSet.h"
#include "protocol/DateTime.h"
#include "protocol/Device.h"

namespace {

using S = ConfigShown;

// The widths of fields whose controls the dialogs do not range-check.
constexpr double kU16 = 65535;
// The 32-bit limits are exact in a double, so InRange compares the boundaries exactly; the PID
// fields use the signed pair as their range.
constexpr double kS32Min = std::numeric_limits<int32_t>::min();
constexpr double kS32Max = std::numeric_limits<int32_t>::max();
// The range of the SD card ID. Any u32 value survives the round trip, because ShownValue returns
// the raw bits as a double and RangeText prints the limits as integers.
constexpr double kU32Max = std::numeric_limits<uint32_t>::max();

// ---- main configuration ----

constexpr const char* kBaudRates[] = {"9600", "14400", "19200", "38400"};
// In each list, an item's position is the value stored in the field: a parity of "Even" is stored
// as 2, and a stored value beyond the list shows as no selection.
constexpr const char* kParities[] = {"None", "Odd", "Even"};
constexpr const char* kStrobe[] = {"Uninstalled", "Installed"};
constexpr const char* kBuzzer[] = {"Can't Silence", "Can Silence"};
constexpr const char* kRelayStates[] = {"Normally De-Engerized", "Normally Engerized"};
constexpr const char* kDataLog[] = {"Don't Overwrite", "Overwrite"};
constexpr const char* kDateTimeFormat[] = {"AM/PM", "24 Hour"};
constexpr const char* kMainRelays[] = {"Channel", "Common"};
// This list has four items, so this mode's field takes the values 0 to 3.
constexpr const char* kRelaysDeactivate[] = {"Never", "Setup Mode", "Calibrate Mode", " Setup and Calibrate"};

// Expands to four consecutive controls, one per byte of an address, each range-checked 0 to 255.
// OCTETS(1636, ...) gives controls 1636 to 1639 with keys m_ipStaticAddress_0 to
// m_ipStaticAddress_3.
#define OCTETS(first, label, field)                                                                           \
    ConfigField{first, label, field "_0", S::Integer, 0, 255}, ConfigField{first + 1, label, field "_1", S::Integer, 0, 255}, \
        ConfigField{first + 2, label, field "_2", S::Integer, 0, 255},                                        \
        ConfigField{first + 3, label, field "_3", S::Integer, 0, 255}

// The order of the entries, not their control ids, is the order TakeConfigForm takes and checks
// them, so 1831 is checked before 1822. The five Check entries on m_configurationFlags each set
// one bit, and TakeConfigForm ORs them into the same field.
const ConfigField kMainConfiguration[] = {
    OCTETS(1636, "IP Address", "m_ipStaticAddress"),
    OCTETS(1640, "Subnet Mask", "m_ipSubnetMask"),
    OCTETS(1644, "Gateway Address", "m_ipGatewayAddress"),
    OCTETS(1648, "DNS Address", "m_ipDnsAddress"),
    {1672, "Use DHCP", "m_configurationFlags", S::Check, 0, 0, 1u << 2},
    {1820, "Modbus Master Baud Rate", "m_masterModBusBaudRate", S::Choice, 0, 0, 0, kBaudRates},
    {1821, "Modbus Master Parity", "m_masterModBusParity", S::Choice, 0, 0, 0, kParities},
    {1831, "Slave ID", "m_slaveModBusID", S::Integer, 0, 255},
    {1822, "Modbus Slave Baud Rate", "m_slaveModBusBaudRate", S::Choice, 0, 0, 0, kBaudRates},
    {1823, "Modbus Slave Parity", "m_slaveModBusParity", S::Choice, 0, 0, 0, kParities},
    {1824, "Settings", "m_timeoutSettings", S::Integer, 1, 10},
    {1828, "Calibrations", "m_timeoutCalibration", S::Integer, 1, 240},
    {1816, "Strobe", "m_strobeInstalled", S::Choice, 0, 0, 0, kStrobe},
    {1817, "Buzzer", "m_buzzerSilence", S::Choice, 0, 0, 0, kBuzzer},
    {1818, "Relays", "m_relayStatesNormal", S::Choice, 0, 0, 0, kRelayStates},
    {1819, "Data Log", "m_dataLogOverwrite", S::Choice, 0, 0, 0, kDataLog},
    {1814, "Format", "m_dateTimeFormat", S::Choice, 0, 0, 0, kDateTimeFormat},
    // The board's own zone table: the index is the contract with the firmware.
    {1815, "Zone", "m_timeZoneIndex", S::Choice, 0, 0, 0, CDateTime::m_timeZoneStrings},
    {1833, "Splash Screen", "m_splashScreenTime", S::Integer, 5, 255},
    {1825, "Remove Cal Gas", "m_removeCalGasTime", S::Integer, 5, 255},
    {1715, "Check Settings Password", "m_configurationFlags", S::Check, 0, 0, 1u << 0},
    {1716, "Check Calibrate Password", "m_configurationFlags", S::Check, 0, 0, 1u << 1},
    {1717, "Perform Settings Timeout", "m_configurationFlags", S::Check, 0, 0, 1u << 3},
    {1718, "Perform Calibrate Timeout", "m_configurationFlags", S::Check, 0, 0, 1u << 4},
    {1827, "Main Relays", "m_mainRelaysMode", S::Choice, 0, 0, 0, kMainRelays},
    {1830, "Relays Deact", "m_relaysDeactivateMode", S::Choice, 0, 0, 0, kRelaysDeactivate},
};
#undef OCTETS

// ---- relay configuration: one combo per relay, bit i of the byte ----

constexpr const char* kRelayNormalState[] = {"Normally Open", "Normally Closed"};

// One Check entry per relay, shown as a two-item combo. Relay i is control 1516 + i and owns bit i
// - 1: RELAY(3) is control 1520 with bit 1u << 2 = 4. ConfigFieldChoice's 0 or 1 is then the combo
// index, "Normally Open" or "Normally Closed".
#define RELAY(i) ConfigField{1517 + (i), "Relay States " #i, "m_relayNormalState", S::Check, 0, 0, 1u << ((i) - 1), kRelayNormalState}
// The eight entries fill bits 0 to 7 of m_relayNormalState in turn, and bits the table does not
// name are left zero.
const ConfigField kRelayConfiguration[] = {RELAY(1), RELAY(2), RELAY(3), RELAY(4), RELAY(5), RELAY(6), RELAY(7), RELAY(8)};
#undef RELAY

// ---- sensor configuration ----

#define ADC(control, label, key) ConfigField{control, label, key, S::Integer, 0, 65535}
// The FilterLength fields accept 1 to 128 as typed. The ADC entries take the full 0 to 65535 of a
// 16-bit field, so StoreBits never drops a high bit of an accepted value.
const ConfigField kSensorConfiguration[] = {
    {1636, "ADC Noise Tolerance 4-20 Head", "m_adcNoiseToleranceReading420", S::Integer, 1, 255},
    {1637, "ADC Noise Tolerance PreAmp Head", "m_adcNoiseToleranceReadingPreamp", S::Integer, 1, 255},
    {1638, "ADC Noise Tolerance Oxygen Head", "m_adcNoiseToleranceReadingOxygen", S::Integer, 1, 255},
    {1639, "ADC Noise Tolerance RWGB Head", "m_adcNoiseToleranceReadingRwgb", S::Integer, 1, 255},
    {1641, "ADC Trend Limit 4-20 Head", "m_adcTrendLimitReading420", S::Integer, 1, 255},
    {1642, "ADC Trend Limit PreAmp Head", "m_adcTrendLimitReadingPreamp", S::Integer, 1, 255},
    {1643, "ADC Trend Limit Oxygen Head", "m_adcTrendLimitReadingOxygen", S::Integer, 1, 255},
    {1644, "ADC Trend Limit RWGB Head", "m_adcTrendLimitReadingRwgb", S::Integer, 1, 255},
    {1647, "Sensor Reading ADC Filter Length", "m_adcFilterLengthReading", S::FilterLength, 1, 128},
    {1648, "Sensor Reading ADC Filter Stable Minimum", "m_adcStableSecondsReading", S::Integer, 1, 255},
    {1649, "Sensor Reading ADC Filter Samples", "m_adcSamplesPerSecondReading", S::Integer, 1, 12},
    {1650, "LEL Current Sense ADC Filter Length", "m_adcFilterLengthLelCurrentSense", S::FilterLength, 1, 128},
    {1651, "LEL Current Sense ADC Filter Stable Minimum", "m_adcStableSecondsLelCurrentSense", S::Integer, 1, 255},
    {1652, "LEL Current Sense ADC Filter Samples", "m_adcSamplesPerSecondLelCurrentSense", S::Integer, 1, 12},
    {1646, "ADC Noise Tolerance LEL Current Sense", "m_adcNoiseToleranceLelCurrentSense", S::Integer, 1, 255},
    {1653, "ADC Trend Limit LEL Current Sense", "m_adcTrendLimitLelCurrentSense", S::Integer, 1, 255},
    {1668, "LEL O2 Offset Oxygen", "m_lelO2OffsetOxygenHead", S::Integer, 1, 16383},
    {1669, "LEL O2 Offset RWGB", "m_lelO2OffsetRwgbHead", S::Integer, 1, 16383},
    ADC(1660, "Fresh Air ADC Default PreAmp", "m_calibrationAdcDefaultZeroPreAmp"),
    ADC(1661, "Fresh Air ADC Default Oxygen", "m_calibrationAdcDefaultZeroOxygen"),
    ADC(1662, "Fresh Air ADC Default RWGB", "m_calibrationAdcDefaultZeroRwgb"),
    // Checked like its neighbours: a larger value would otherwise keep only its low 16 bits.
    ADC(1664, "Calibrated Gas ADC Default PreAmp", "m_calibrationAdcDefaultSpanPreAmp"),
    ADC(1665, "Calibrated Gas ADC Default Oxygen", "m_calibrationAdcDefaultSpanOxygen"),
    ADC(1666, "Calibrated Gas ADC Default RWGB", "m_calibrationAdcDefaultSpanRwgb"),
    {1670, "Warm Up", "m_warmupSeconds", S::Integer, 0, 255},
    {1671, "Zero Follower", "m_zeroFollowerMinutes", S::Integer, 0, 255},
    {1672, "Zero Correction", "m_zeroCorrectionMinutes", S::Integer, 0, 255},
    ADC(1673, "Fresh Air ADC Minimum PreAmp", "m_calibrationAdcMinimumZeroPreAmp"),
    ADC(1674, "Fresh Air ADC Minimum Oxygen", "m_calibrationAdcMinimumZeroOxygen"),
    ADC(1675, "Fresh Air ADC Minimum RWGB", "m_calibrationAdcMinimumZeroRwgb"),
    ADC(1682, "Fresh Air ADC Maximum PreAmp", "m_calibrationAdcMaximumZeroPreAmp"),
    ADC(1683, "Fresh Air ADC Maximum Oxygen", "m_calibrationAdcMaximumZeroOxygen"),
    ADC(1684, "Fresh Air ADC Maximum RWGB", "m_calibrationAdcMaximumZeroRwgb"),
    ADC(1685, "Calibrated Gas ADC Minimum PreAmp", "m_calibrationAdcMinimumSpanPreAmp"),
    ADC(1686, "Calibrated Gas ADC Minimum Oxygen", "m_calibrationAdcMinimumSpanOxygen"),
    ADC(1687, "Calibrated Gas ADC Minimum RWGB", "m_calibrationAdcMinimumSpanRwgb"),
    ADC(1688, "Calibrated Gas ADC Maximum PreAmp", "m_calibrationAdcMaximumSpanPreAmp"),
    ADC(1689, "Calibrated Gas ADC Maximum Oxygen", "m_calibrationAdcMaximumSpanOxygen"),
    ADC(1690, "Calibrated Gas ADC Maximum RWGB", "m_calibrationAdcMaximumSpanRwgb"),
    ADC(1694, "Sensor Missing ADC Minimum PreAmp", "m_sensorMissingAdcMinimumPreAmp"),
    ADC(1695, "Sensor Missing ADC Minimum Oxygen", "m_sensorMissingAdcMinimumOxygen"),
    ADC(1696, "Sensor Missing ADC Minimum RWGB", "m_sensorMissingAdcMinimumRwgb"),
    ADC(1691, "Sensor Missing ADC Maximum PreAmp", "m_sensorMissingAdcMaximumPreAmp"),
    ADC(1692, "Sensor Missing ADC Maximum Oxygen", "m_sensorMissingAdcMaximumOxygen"),
    ADC(1693, "Sensor Missing ADC Maximum RWGB", "m_sensorMissingAdcMaximumRwgb"),
    // Checked like its neighbours, as 1664 is.
    ADC(1702, "Sensor Missing ADC Minimum 4-20", "m_sensorMissingAdcMinimum420"),
    ADC(1703, "Sensor Missing ADC Maximum 4-20", "m_sensorMissingAdcMaximum420"),
    ADC(1700, "Minimum ADC Spread PreAmp", "m_calibrationAdcMinimumSpreadPreAmp"),
    ADC(1705, "Minimum ADC Spread Oxygen", "m_calibrationAdcMinimumSpreadOxygen"),
    ADC(1707, "Minimum ADC Spread RWGB", "m_calibrationAdcMinimumSpreadRwgb"),
};
#undef ADC

// ---- main hardware settings ----

// The millivolt fields are s16: 32.767 V is the most they hold.
constexpr double kS16VoltsMin = -32.768;
constexpr double kS16VoltsMax = 32.767;

// The ±FLT_MAX range lets every finite float through while refusing a typed double beyond it
// before the cast to float. Infinities and NaN are caught in CheckConfigFormRecord by the isfinite
// test.
#define FLOAT(control, label, key) ConfigField{control, label, key, S::Number, -FLT_MAX, FLT_MAX}
// Degrees fields hold tenths, so a Max Temperature of 100 is stored as 1000. The three Check
// entries share m_hardwareSettingsFlags as bits 0 to 2.
const ConfigField kMainHardwareSettings[] = {
    {1005, "Factory Tested", "m_hardwareSettingsFlags", S::Check, 0, 0, 1u << 0},
    {1006, "Enable Battery Charging", "m_hardwareSettingsFlags", S::Check, 0, 0, 1u << 1},
    {1715, "Disable Watchdog", "m_hardwareSettingsFlags", S::Check, 0, 0, 1u << 2},
    {1539, "Vdd Minimum", "m_vddMinimumMillivolts", S::Volts, 1, 4},
    {1540, "Vdd Maximum", "m_vddMaximumMillivolts", S::Volts, 1, 4},
    {1541, "V24 Minimum", "m_v24MinimumMillivolts", S::Volts, 1, 30},
    {1542, "V24 Maximum", "m_v24MaximumMillivolts", S::Volts, 1, 30},
    {1543, "Max Temperature", "m_temperatureMaximumDegreesC", S::Degrees, 1, 100},
    {1544, "Temperature Delta", "m_temperatureDeltaDegreesC", S::Degrees, 1, 50},
    FLOAT(1038, "X Slope", "m_touchScreenCalibration.m_slopeX"),
    FLOAT(1039, "X Offset", "m_touchScreenCalibration.m_offsetX"),
    FLOAT(1040, "Y Slope", "m_touchScreenCalibration.m_slopeY"),
    FLOAT(1041, "Y Offset", "m_touchScreenCalibration.m_offsetY"),
    {1027, "Click Frquency", "m_keyClickFrequency", S::Integer, 0, kU16},
    {1028, "Click Duration", "m_keyClickDuration", S::Integer, 0, kU16},
    {1042, "Stop Charging Voltage", "m_batteryChargingStopVoltage", S::Volts, 1, kS16VoltsMax},
    {1046, "Reduce Charging Voltage", "m_batteryChargingReduceVoltage", S::Volts, 1, kS16VoltsMax},
    {1031, "Check Delay After Full", "m_batteryCheckDelayAfterFullSeconds", S::Integer, 1, kU16},
    {1032, "Voltage Check Time", "m_batteryCheckMilliseconds", S::Integer, 10, 60000},
    {1033, "Minimum Charge Frequency", "m_batteryChargingMinimumFrequency", S::Integer, 1, 10000},
    {1034, "Stop Delay When Full", "m_batteryStopDelayWhenFullSeconds", S::Integer, 1, 54000},
    {1047, "Voltage Samples In Average", "m_batteryCheckSamplesInAverage", S::Integer, 1, 20},
    {1030, "Low Power Enter", "m_lowPowerEnterMillivolts", S::Volts, 0, 30},
    {1035, "Low Power Exit", "m_lowPowerExitMillivolts", S::Volts, kS16VoltsMin, kS16VoltsMax},
    {1036, "SD Card ID", "m_sdcardId", S::Unsigned, 0, kU32Max},
    {1037, "AC Power", "m_vinMillivoltsOffsetAC", S::Integer, -10000, 10000},
    {1043, "DC Power", "m_vinMillivoltsOffsetDC", S::Integer, -10000, 10000},
    {1044, "Battery Power", "m_vinMillivoltsOffsetBattery", S::Integer, -10000, 10000},
};
#undef FLOAT

// ---- the cards' hardware settings: the relay card has the first seven controls ----

#define PID(control, label, key) ConfigField{control, label, key, S::Integer, kS32Min, kS32Max}
// Shared by the relay and sensor hardware forms. The relay form takes only the leading entries, so
// anything inserted before the PID entries changes what the relay dialog takes.
const ConfigField kCardHardwareSettings[] = {
    {1005, "Factory Tested", "m_hardwareSettingsFlags", S::Check, 0, 0, 1u << 0},
    {1539, "Vdd Minimum", "m_vddMinimumMillivolts", S::Volts, 2, 4},
    {1540, "Vdd Maximum", "m_vddMaximumMillivolts", S::Volts, 2, 4},
    {1541, "V24 Minimum", "m_v24MinimumMillivolts", S::Volts, 2, 30},
    {1542, "V24 Maximum", "m_v24MaximumMillivolts", S::Volts, 2, 30},
    {1543, "Max Temperature", "m_temperatureMaximumDegreesC", S::Degrees, 2, 100},
    {1544, "Temperature Delta", "m_temperatureDeltaDegreesC", S::Degrees, 1, 50},
    {1837, "PID Sample Interval", "m_pidSampleRateLelCurrent", S::Integer, 1, 65535},
    PID(1832, "PID Gain Proportional", "m_pidProportionalGainLelCurrent"),
    PID(1834, "PID Gain Intergral", "m_pidIntegralGainLelCurrent"),
    PID(1836, "PID Gain Derivative", "m_pidDerivativeGainLelCurrent"),
    PID(1844, "PID Limit Proportional", "m_pidProportionalLimitLelCurrent"),
    PID(1845, "PID Limit Intergral", "m_pidIntegralLimitLelCurrent"),
    PID(1846, "PID Limit Derivative", "m_pidDerivativeLimitLelCurrent"),
};
#undef PID
// The count of leading kCardHardwareSettings entries in the relay form: Factory Tested through
// Temperature Delta.
constexpr std::size_t kRelayHardwareControls = 7;

// Six forms. ChannelSettings and ChannelCalibration have none, so ConfigFormOf returns nullptr for
// them and IncomingConfigRecord returns an empty vector. Configuration kinds use the configuration
// defaults action and hardware kinds the hardware one.
const ConfigForm kForms[] = {
    {ConfigFileKind::MainConfiguration, CMD_READ_MAIN_CONFIGURATION, CMD_WRITE_MAIN_CONFIGURATION,
     DEVICE_ACTION_CONFIGURATION_DEFAULTS, kMainConfiguration},
    {ConfigFileKind::RelayConfiguration, CMD_READ_RELAY_CONFIGURATION, CMD_WRITE_RELAY_CONFIGURATION,
     DEVICE_ACTION_CONFIGURATION_DEFAULTS, kRelayConfiguration},
    {ConfigFileKind::SensorConfiguration, CMD_READ_SENSOR_CONFIGURATION, CMD_WRITE_SENSOR_CONFIGURATION,
     DEVICE_ACTION_CONFIGURATION_DEFAULTS, kSensorConfiguration},
    {ConfigFileKind::MainHardwareSettings, CMD_READ_MAIN_HARDWARE_SETTINGS, CMD_WRITE_MAIN_HARDWARE_SETTINGS,
     DEVICE_ACTION_HARDWARE_DEFAULTS, kMainHardwareSettings},
    {ConfigFileKind::RelayHardwareSettings, CMD_READ_RELAY_HARDWARE_SETTINGS, CMD_WRITE_RELAY_HARDWARE_SETTINGS,
     DEVICE_ACTION_HARDWARE_DEFAULTS, std::span(kCardHardwareSettings).first(kRelayHardwareControls)},
    {ConfigFileKind::SensorHardwareSettings, CMD_READ_SENSOR_HARDWARE_SETTINGS, CMD_WRITE_SENSOR_HARDWARE_SETTINGS,
     DEVICE_ACTION_HARDWARE_DEFAULTS, kCardHardwareSettings},
};

// Precondition: field.key must be a key of form.kind, because the pointer FindConfigKey returns is
// dereferenced unchecked.
const ConfigKey& KeyOf(const ConfigForm& form, const ConfigField& field)
{
    // The tables above name keys of their own kind only; a test walks every one.
    return *FindConfigKey(form.kind, field.key);
}

// Assembles the field's bytes little-endian, from the highest byte down, without sign extension.
// For a size of 2 with bytes 0x34 0x12, the first pass gives 0x12 and the second 0x1234.
// ConfigKeyNumber is used where a sign matters.
uint64_t RawBits(const ConfigKey& key, std::span<const uint8_t> record)
{
    uint64_t v = 0;
    for (std::size_t i = key.size; i-- > 0;)
        v = (v << 8) | record[key.offset + i];
    return v;
}

// Writes the low key.size bytes of `value`, least significant first, and drops the rest: 0x10005
// in a 2-byte field stores 0x0005. A negative value cast to uint64_t keeps its two's-complement
// low bytes, so -1 stores 0xFFFF.
void StoreBits(const ConfigKey& key, std::span<uint8_t> record, uint64_t value)
{
    for (std::size_t i = 0; i < key.size; ++i)
        record[key.offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The shown value of an edit's field, as the dialog would show it.
double ShownValue(const ConfigForm& form, const ConfigField& field, std::span<const uint8_t> record)
{
    const ConfigKey& key = KeyOf(form, field);
    switch (field.shown) {
    case S::Unsigned: return static_cast<double>(RawBits(key, record));
    // The division is on the integer, so the tenths are cut before the conversion: a stored 1005
    // shows as 100.
    case S::Degrees: return static_cast<double>(RawBits(key, record) / 10);
    // Sign-extended millivolts, so a stored -500 shows as -0.5.
    case S::Volts: return static_cast<double>(ConfigKeyNumber(key, record.data())) / 1000.0;
    // Reinterprets the low 32 bits as the float they hold, so a NaN or infinity stored in the
    // record reaches the caller as it is.
    case S::Number: return std::bit_cast<float>(static_cast<uint32_t>(RawBits(key, record)));
    case S::FilterLength: {
        const int64_t length = ConfigKeyNumber(key, record.data());
        return static_cast<double>(length == 0 ? 256 : length);
    }
    // Integer fields and any other case are sign-extended by ConfigKeyNumber.
    default: return static_cast<double>(ConfigKeyNumber(key, record.data()));
    }
}

// Both ends are inclusive. A NaN fails both comparisons and so is never in range.
bool InRange(const ConfigField& field, double value) { return value >= field.min && value <= field.max; }

std::string RangeText(const ConfigField& field)
{
    // Volts and Number ranges are printed as decimals. Every other range is truncated to integers,
    // which is exact for the whole-number limits the tables use.
    if (field.shown == S::Volts || field.shown == S::Number)
        return DdxNumberRangeText(field.min, field.max);
    return DdxIntegerRangeText(static_cast<int64_t>(field.min), static_cast<int64_t>(field.max));
}

// Volts typed by the user into millivolts, the fraction of a millivolt cut off. Taken from the
// decimal value rather than its float, which misses by one for many values (1.004 V would
// become 1003 mV); microvolts are rounded first to shed the double's own error.
int64_t Millivolts(double volts) { return std::llround(volts * 1e6) / 1000; }

// The problem carries the field's label, key and control id with the message, so the caller can
// name or focus the refused control.
ConfigRecordProblem Problem(const ConfigField& field, std::string message)
{
    return ConfigRecordProblem{field.label, field.key, std::move(message), field.control};
}

} // namespace

// Every shown kind except Check and Choice is an edit, and only edits are range-checked by
// CheckConfigFormRecord.
bool IsConfigEdit(const ConfigField& field) { return field.shown != S::Check && field.shown != S::Choice; }

// Linear search over kForms; it returns the first form of that kind.
const ConfigForm* ConfigFormOf(ConfigFileKind kind)
{
    for (const ConfigForm& form : kForms)
        if (form.kind == kind)
            return &form;
    return nullptr;
}

// Returns the first field with that control id in the form, or nullptr. Ids repeat across forms
// (1005, 1715), so the lookup is only meaningful within one form.
const ConfigField* FindConfigField(const ConfigForm& form, int control)
{
    for (const ConfigField& field : form.fields)
        if (field.control == control)
            return &field;
    return nullptr;
}

// Copies the bytes of the device image's incoming record of that kind, sized by its record type.
std::vector<uint8_t> IncomingConfigRecord(const CDevice& device, ConfigFileKind kind)
{
    // Copies the object representation byte for byte, so the vector matches what the span
    // overloads of the file functions read and write.
    const auto bytes = [](const auto& record) {
        const auto* p = reinterpret_cast<const uint8_t*>(&record);
        return std::vector<uint8_t>(p, p + sizeof record);
    };
    switch (kind) {
    case ConfigFileKind::MainConfiguration: return bytes(device.Read(&DeviceImage::mainConfiguration));
    case ConfigFileKind::RelayConfiguration: return bytes(device.Read(&DeviceImage::relayConfiguration));
    case ConfigFileKind::SensorConfiguration: return bytes(device.Read(&DeviceImage::sensorConfiguration));
    case ConfigFileKind::MainHardwareSettings: return bytes(device.Read(&DeviceImage::mainHardwareSettings));
    case ConfigFileKind::RelayHardwareSettings: return bytes(device.Read(&DeviceImage::relayHardwareSettings));
    case ConfigFileKind::SensorHardwareSettings: return bytes(device.Read(&DeviceImage::sensorHardwareSettings));
    default: return {};
    }
}

// Edits of every other kind hold whole numbers at this point, including Degrees after its
// division, so the int64_t conversion drops nothing.
std::string ConfigFieldText(const ConfigForm& form, const ConfigField& field, std::span<const uint8_t> record)
{
    const double value = ShownValue(form, field, record);
    if (field.shown == S::Volts || field.shown == S::Number)
        return DdxFormatNumber(value);
    return std::to_string(static_cast<int64_t>(value));
}

// A Check gives 1 when its bit is set and 0 otherwise. A Choice gives its stored index only when
// it names an item of the list. The 255 that TakeConfigForm stores for "nothing selected" lies
// beyond every list here, so it comes back as -1.
int ConfigFieldChoice(const ConfigForm& form, const ConfigField& field, std::span<const uint8_t> record)
{
    const ConfigKey& key = KeyOf(form, field);
    if (field.shown == S::Check)
        return (RawBits(key, record) & field.bit) != 0 ? 1 : 0;
    const int64_t index = ConfigKeyNumber(key, record.data());
    return index >= 0 && index < static_cast<int64_t>(field.choices.size()) ? static_cast<int>(index) : -1;
}

std::optional<ConfigRecordProblem> TakeConfigForm(const ConfigForm& form, std::span<const ConfigFormEntry> entries,
                                                  std::span<const uint8_t> shown, std::span<uint8_t> record)
{
    const std::size_t size = ConfigFileKindAt(form.kind).recordSize;
    // A wrong entry count or record size is refused before anything is read, with an empty label
    // and key and control 0.
    if (entries.size() != form.fields.size() || record.size() != size)
        return ConfigRecordProblem{"", "", "The form does not match its record.", 0};
    // The record is built from zero bytes, so every byte no field covers ends up zero, and the
    // caller's record is untouched until every field has passed.
    std::vector<uint8_t> built(size, 0);
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        const ConfigField& field = form.fields[i];
        const ConfigFormEntry& entry = entries[i];
        const ConfigKey& key = KeyOf(form, field);
        switch (field.shown) {
        case S::Check:
            // Only a choice of exactly 1 sets the bit. Any other value leaves it clear, since
            // `built` started at zero.
            if (entry.choice == 1)
                StoreBits(key, built, RawBits(key, built) | field.bit);
            break;
        // Any negative index, meaning no selection, is stored as 255. The index is not checked
        // against the list.
        case S::Choice: StoreBits(key, built, static_cast<uint64_t>(entry.choice < 0 ? 255 : entry.choice)); break;
        case S::Integer:
        case S::FilterLength:
        case S::Unsigned:
        case S::Degrees: {
            // Integer and FilterLength fields are scanned as signed and Unsigned and Degrees
            // fields as unsigned, each failure with its own message.
            const bool isSigned = field.shown == S::Integer || field.shown == S::FilterLength;
            const std::optional<int64_t> value = isSigned ? DdxScanInteger(entry.text) : DdxScanUnsigned(entry.text);
            if (!value)
                return Problem(field, isSigned ? kDdxEnterInteger : kDdxEnterPositiveInteger);
            if (!InRange(field, static_cast<double>(*value)))
                return Problem(field, RangeText(field));
            // Degrees are typed whole and stored as tenths: 100 is stored as 1000.
            StoreBits(key, built, static_cast<uint64_t>(field.shown == S::Degrees ? *value * 10 : *value));
            break;
        }
        case S::Volts:
        case S::Number: {
            const std::optional<double> value = DdxScanNumber(entry.text);
            if (!value)
                return Problem(field, kDdxEnterNumber);
            if (!InRange(field, *value))
                return Problem(field, RangeText(field));
            // Volts go through Millivolts. A Number whose text is unchanged from what `shown`
            // displayed keeps the shown record's exact bits. Otherwise the typed value is rounded
            // to a float and its bits are stored.
            if (field.shown == S::Volts)
                StoreBits(key, built, static_cast<uint64_t>(Millivolts(*value)));
            else if (shown.size() == size && entry.text == ConfigFieldText(form, field, shown))
                StoreBits(key, built, RawBits(key, shown));
            else
                StoreBits(key, built, std::bit_cast<uint32_t>(static_cast<float>(*value)));
            break;
        }
        }
    }
    // Copied only once all fields have passed, so an early return leaves `record` as it was.
    std::memcpy(record.data(), built.data(), size);
    return std::nullopt;
}

// A record of the wrong size yields no problem at all. Otherwise the first edit out of range, in
// table order, is reported.
std::optional<ConfigRecordProblem> CheckConfigFormRecord(const ConfigForm& form, std::span<const uint8_t> record)
{
    if (record.size() != ConfigFileKindAt(form.kind).recordSize)
        return std::nullopt;
    for (const ConfigField& field : form.fields) {
        if (!IsConfigEdit(field))
            continue;
        const double value = ShownValue(form, field, record);
        // An infinity or a NaN shows as a text the dialog does not read as a number.
        if (!std::isfinite(value))
            return Problem(field, kDdxEnterNumber);
        // Uses the same range and message as TakeConfigForm, so a record refused here is one the
        // dialog would also refuse when its text is taken back.
        if (!InRange(field, value))
            return Problem(field, RangeText(field));
    }
    return std::nullopt;
}
