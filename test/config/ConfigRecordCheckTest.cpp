// The dialogs' checks on whole records: what an unattended write must pass.
#include <gtest/gtest.h>

#include <vector>

#include "config/ConfigRecordCheck.h"

namespace {

// Sets the field of key `name` in a record of the kind, little-endian.
void SetKey(std::vector<uint8_t>& record, ConfigFileKind kind, const char* name, int64_t value)
{
    // A fatal assertion in a void helper returns only from SetKey, so an unknown name fails the
    // test while the caller goes on with the record unchanged.
    const ConfigKey* key = FindConfigKey(kind, name);
    ASSERT_TRUE(key) << name;
    // Byte i takes bits 8i to 8i+7 of the value widened to 64 bits. For example, 1009 in a 2-byte
    // key is stored as F1 03, and -1 in a 4-byte key becomes FF FF FF FF. A value wider than the
    // key loses its high bytes.
    for (std::size_t i = 0; i < key->size; ++i)
        record[key->offset + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

// A record of the kind with every key set from `values` (key name -> number), the rest 0.
std::vector<uint8_t> Record(ConfigFileKind kind, std::initializer_list<std::pair<const char*, int64_t>> values)
{
    // The vector starts zero-filled, so every key the caller does not list stays 0.
    std::vector<uint8_t> record(ConfigFileKindAt(kind).recordSize);
    for (auto [name, value] : values)
        SetKey(record, kind, name, value);
    return record;
}

// Records a technician could have entered in each dialog.
std::vector<uint8_t> Valid(ConfigFileKind kind)
{
    // Several values sit exactly on a bound that the rows of the next test cross by one step.
    // Timeout 10 and splash 5 are the ends of 1..10 and 5..255. Filter length 128, samples 12 and
    // offset 16383 are upper ends. Vdd minimum 1000 mV is the "1" volt floor, and the offsets are
    // ±10000.
    switch (kind) {
    case ConfigFileKind::MainConfiguration:
        return Record(kind, {{"m_timeoutSettings", 10}, {"m_timeoutCalibration", 1}, {"m_splashScreenTime", 5},
                             {"m_removeCalGasTime", 255}});
    // Each ADC field is set to 1 or to its largest allowed value, because a zero here would be
    // refused. For example, a filter length of 0 stands for 256.
    case ConfigFileKind::SensorConfiguration: {
        return Record(kind, {{"m_adcNoiseToleranceReading420", 1},      {"m_adcNoiseToleranceReadingPreamp", 1},
                             {"m_adcNoiseToleranceReadingOxygen", 1},   {"m_adcNoiseToleranceReadingRwgb", 255},
                             {"m_adcTrendLimitReading420", 1},          {"m_adcTrendLimitReadingPreamp", 1},
                             {"m_adcTrendLimitReadingOxygen", 1},       {"m_adcTrendLimitReadingRwgb", 1},
                             {"m_adcFilterLengthReading", 128},         {"m_adcStableSecondsReading", 1},
                             {"m_adcSamplesPerSecondReading", 12},      {"m_adcFilterLengthLelCurrentSense", 1},
                             {"m_adcStableSecondsLelCurrentSense", 1},  {"m_adcSamplesPerSecondLelCurrentSense", 1},
                             {"m_adcNoiseToleranceLelCurrentSense", 1}, {"m_adcTrendLimitLelCurrentSense", 1},
                             {"m_lelO2OffsetOxygenHead", 16383},        {"m_lelO2OffsetRwgbHead", 1}});
    }
    // The voltage keys are stored in millivolts while the dialog's messages speak in volts. So
    // 1000 passes as "1" and 999 is refused, and 30000 passes as "30" while 31000 is refused.
    case ConfigFileKind::MainHardwareSettings:
        return Record(kind, {{"m_vddMinimumMillivolts", 1000},
                             {"m_vddMaximumMillivolts", 4000},
                             {"m_v24MinimumMillivolts", 1000},
                             {"m_v24MaximumMillivolts", 30000},
                             {"m_temperatureMaximumDegreesC", 1009}, // shows as 100
                             {"m_temperatureDeltaDegreesC", 10},
                             {"m_batteryChargingStopVoltage", 28000},
                             {"m_batteryChargingReduceVoltage", 27000},
                             {"m_batteryCheckDelayAfterFullSeconds", 65535},
                             {"m_batteryCheckMilliseconds", 10},
                             {"m_batteryChargingMinimumFrequency", 10000},
                             {"m_batteryStopDelayWhenFullSeconds", 54000},
                             {"m_batteryCheckSamplesInAverage", 20},
                             {"m_lowPowerEnterMillivolts", 0},
                             {"m_vinMillivoltsOffsetAC", -10000},
                             {"m_vinMillivoltsOffsetDC", 10000},
                             {"m_vinMillivoltsOffsetBattery", 0}});
    // Both kinds share these keys, and 2000 mV is the "2" floor that 1500 falls under. Only the
    // sensor record has the PID key added below.
    case ConfigFileKind::RelayHardwareSettings:
    case ConfigFileKind::SensorHardwareSettings: {
        auto r = Record(kind, {{"m_vddMinimumMillivolts", 2000},
                               {"m_vddMaximumMillivolts", 4000},
                               {"m_v24MinimumMillivolts", 2000},
                               {"m_v24MaximumMillivolts", 30000},
                               {"m_temperatureMaximumDegreesC", 20},
                               {"m_temperatureDeltaDegreesC", 500}});
        // The PID key is set only for the sensor kind, at 65535, the top of 1..65535.
        if (kind == ConfigFileKind::SensorHardwareSettings)
            SetKey(r, kind, "m_pidSampleRateLelCurrent", 65535);
        return r;
    }
    // Delays are in seconds. 59 is the last seconds value, and 900 is 15 minutes. 2700 and 3600
    // are 45 and 60 minutes, and 0 is allowed too. The rows below show 61 and 1800 refused as an
    // on delay.
    case ConfigFileKind::ChannelSettings:
        return Record(kind, {{"s_alarm0_s_onDelay", 59},
                             {"s_alarm0_s_offDelay", 3600},
                             {"s_alarm1_s_onDelay", 900},
                             {"s_alarm1_s_offDelay", 2700},
                             {"s_alarm2_s_onDelay", 60},
                             {"s_alarm2_s_offDelay", 0}});
    // Every other kind is checked as an all-zero record, and the first test needs that record to
    // pass as well.
    default: return std::vector<uint8_t>(ConfigFileKindAt(kind).recordSize);
    }
}

// Every kind from 0 to kConfigFileKindCount - 1 must pass with its Valid record. SCOPED_TRACE
// names the kind in any failure.
TEST(ConfigRecordCheck, RecordsADialogWouldSendPass)
{
    for (int k = 0; k < kConfigFileKindCount; ++k) {
        const auto kind = static_cast<ConfigFileKind>(k);
        SCOPED_TRACE(ConfigFileKindAt(kind).name);
        const auto problem = CheckConfigRecord(kind, Valid(kind));
        // gtest evaluates the streamed message only when the expectation fails. That happens only
        // when problem holds a value, so the dereference happens only when there is a value.
        EXPECT_FALSE(problem) << problem->label << ": " << problem->message;
    }
}

// Each row starts from a passing record and changes one key, so the refused field can only be that
// key. The test then checks the label, the key and the dialog's exact message.
TEST(ConfigRecordCheck, TheFirstFieldTheDialogWouldRefuseIsNamedWithTheDialogsText)
{
    const struct {
        ConfigFileKind kind;
        const char* key;
        int64_t value;
        const char* label;
        const char* message;
    } rows[] = {
        {ConfigFileKind::MainConfiguration, "m_timeoutSettings", 0, "Settings", "Enter an integer between 1 and 10."},
        {ConfigFileKind::MainConfiguration, "m_splashScreenTime", 4, "Splash Screen",
         "Enter an integer between 5 and 255."},
        // A stored filter length of 0 means 256, which the dialog refuses.
        {ConfigFileKind::SensorConfiguration, "m_adcFilterLengthReading", 0, "Sensor Reading ADC Filter Length",
         "Enter an integer between 1 and 128."},
        {ConfigFileKind::SensorConfiguration, "m_adcSamplesPerSecondLelCurrentSense", 13,
         "LEL Current Sense ADC Filter Samples", "Enter an integer between 1 and 12."},
        {ConfigFileKind::SensorConfiguration, "m_lelO2OffsetRwgbHead", 16384, "LEL O2 Offset RWGB",
         "Enter an integer between 1 and 16383."},
        {ConfigFileKind::MainHardwareSettings, "m_vddMinimumMillivolts", 999, "Vdd Minimum",
         "Enter a number between 1 and 4."},
        {ConfigFileKind::MainHardwareSettings, "m_v24MaximumMillivolts", 31000, "V24 Maximum",
         "Enter a number between 1 and 30."},
        {ConfigFileKind::MainHardwareSettings, "m_temperatureMaximumDegreesC", 1010, "Max Temperature",
         "Enter an integer between 1 and 100."},
        {ConfigFileKind::MainHardwareSettings, "m_vinMillivoltsOffsetDC", -10001, "DC Power",
         "Enter an integer between -10000 and 10000."},
        {ConfigFileKind::RelayHardwareSettings, "m_vddMinimumMillivolts", 1500, "Vdd Minimum",
         "Enter a number between 2 and 4."},
        {ConfigFileKind::SensorHardwareSettings, "m_pidSampleRateLelCurrent", 0, "PID Sample Interval",
         "Enter an integer between 1 and 65535."},
        {ConfigFileKind::ChannelSettings, "s_alarm0_s_onDelay", 61, "Alarm 1 On Delay",
         "Enter a valid Alarm 1 On Delay of 0 to 59 seconds or 1 to 15 minutes (in seconds)."},
        {ConfigFileKind::ChannelSettings, "s_alarm0_s_onDelay", 1800, "Alarm 1 On Delay",
         "Enter a valid Alarm 1 On Delay of 0 to 59 seconds or 1 to 15 minutes (in seconds)."},
        {ConfigFileKind::ChannelSettings, "s_alarm2_s_offDelay", -1, "Alarm 3 Off Delay",
         "Enter a valid Alarm 3 Off Delay of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds)."},
    };
    // Each row gets a fresh Valid record, so a change from an earlier row never carries over.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key + std::string("=") + std::to_string(row.value));
        auto record = Valid(row.kind);
        SetKey(record, row.kind, row.key, row.value);
        const auto problem = CheckConfigRecord(row.kind, record);
        // ASSERT ends the test at the first row that passes unexpectedly, because the checks below
        // dereference problem.
        ASSERT_TRUE(problem);
        // Label and key are compared with EXPECT_STREQ, which compares C strings by content rather
        // than by pointer.
        EXPECT_STREQ(problem->label, row.label);
        EXPECT_STREQ(problem->key, row.key);
        EXPECT_EQ(problem->message, row.message);
    }
    // The order is the dialog's: a record of zeros stops at its first check.
    const std::vector<uint8_t> zeros(sizeof(MAIN_HARDWARE_SETTINGS));
    const auto problem = CheckConfigRecord(ConfigFileKind::MainHardwareSettings, zeros);
    ASSERT_TRUE(problem);
    EXPECT_STREQ(problem->label, "Vdd Minimum");
}

} // namespace
