#include "config/ConfigRecordCheck.h"

#include <cstdio>

namespace {

// How the dialog shows the field, which decides what its range applies to and the message.
enum class Shown {
    Integer,      // as stored
    Volts,        // millivolts shown as volts, a number
    Degrees,      // tenths of a degree shown as whole degrees
    FilterLength, // a stored 0 shows as 256
    OnDelay,      // alarm on delay: 0 to 59 s or whole minutes up to 15
    OffDelay,     // alarm off delay: as on, and 30, 45 or 60 minutes
};

struct FieldRule {
    const char* label;
    const char* key;
    Shown shown;
    int64_t min = 0;
    int64_t max = 0;
    int alarm = 0; // the delays' alarm, 0..2
};

constexpr FieldRule kMainConfiguration[] = {
    {"Settings", "m_timeoutSettings", Shown::Integer, 1, 10},
    {"Calibrations", "m_timeoutCalibration", Shown::Integer, 1, 240},
    {"Splash Screen", "m_splashScreenTime", Shown::Integer, 5, 255},
    {"Remove Cal Gas", "m_removeCalGasTime", Shown::Integer, 5, 255},
};

constexpr FieldRule kSensorConfiguration[] = {
    {"ADC Noise Tolerance 4-20 Head", "m_adcNoiseToleranceReading420", Shown::Integer, 1, 255},
    {"ADC Noise Tolerance PreAmp Head", "m_adcNoiseToleranceReadingPreamp", Shown::Integer, 1, 255},
    {"ADC Noise Tolerance Oxygen Head", "m_adcNoiseToleranceReadingOxygen", Shown::Integer, 1, 255},
    {"ADC Noise Tolerance RWGB Head", "m_adcNoiseToleranceReadingRwgb", Shown::Integer, 1, 255},
    {"ADC Trend Limit 4-20 Head", "m_adcTrendLimitReading420", Shown::Integer, 1, 255},
    {"ADC Trend Limit PreAmp Head", "m_adcTrendLimitReadingPreamp", Shown::Integer, 1, 255},
    {"ADC Trend Limit Oxygen Head", "m_adcTrendLimitReadingOxygen", Shown::Integer, 1, 255},
    {"ADC Trend Limit RWGB Head", "m_adcTrendLimitReadingRwgb", Shown::Integer, 1, 255},
    {"Sensor Reading ADC Filter Length", "m_adcFilterLengthReading", Shown::FilterLength, 1, 128},
    {"Sensor Reading ADC Filter Stable Minimum", "m_adcStableSecondsReading", Shown::Integer, 1, 255},
    {"Sensor Reading ADC Filter Samples", "m_adcSamplesPerSecondReading", Shown::Integer, 1, 12},
    {"LEL Current Sense ADC Filter Length", "m_adcFilterLengthLelCurrentSense", Shown::FilterLength, 1, 128},
    {"LEL Current Sense ADC Filter Stable Minimum", "m_adcStableSecondsLelCurrentSense", Shown::Integer, 1, 255},
    {"LEL Current Sense ADC Filter Samples", "m_adcSamplesPerSecondLelCurrentSense", Shown::Integer, 1, 12},
    {"ADC Noise Tolerance LEL Current Sense", "m_adcNoiseToleranceLelCurrentSense", Shown::Integer, 1, 255},
    {"ADC Trend Limit LEL Current Sense", "m_adcTrendLimitLelCurrentSense", Shown::Integer, 1, 255},
    {"LEL O2 Offset Oxygen", "m_lelO2OffsetOxygenHead", Shown::Integer, 1, 16383},
    {"LEL O2 Offset RWGB", "m_lelO2OffsetRwgbHead", Shown::Integer, 1, 16383},
};

constexpr FieldRule kMainHardwareSettings[] = {
    {"Vdd Minimum", "m_vddMinimumMillivolts", Shown::Volts, 1, 4},
    {"Vdd Maximum", "m_vddMaximumMillivolts", Shown::Volts, 1, 4},
    {"V24 Minimum", "m_v24MinimumMillivolts", Shown::Volts, 1, 30},
    {"V24 Maximum", "m_v24MaximumMillivolts", Shown::Volts, 1, 30},
    {"Max Temperature", "m_temperatureMaximumDegreesC", Shown::Degrees, 1, 100},
    {"Temperature Delta", "m_temperatureDeltaDegreesC", Shown::Degrees, 1, 50},
    {"Stop Charging Voltage", "m_batteryChargingStopVoltage", Shown::Volts, 1, 40},
    {"Reduce Charging Voltage", "m_batteryChargingReduceVoltage", Shown::Volts, 1, 40},
    {"Check Delay After Full", "m_batteryCheckDelayAfterFullSeconds", Shown::Integer, 1, 2147483647},
    {"Voltage Check Time", "m_batteryCheckMilliseconds", Shown::Integer, 10, 60000},
    {"Minimum Charge Frequency", "m_batteryChargingMinimumFrequency", Shown::Integer, 1, 10000},
    {"Stop Delay When Full", "m_batteryStopDelayWhenFullSeconds", Shown::Integer, 1, 54000},
    {"Voltage Samples In Average", "m_batteryCheckSamplesInAverage", Shown::Integer, 1, 20},
    {"Low Power Enter", "m_lowPowerEnterMillivolts", Shown::Volts, 0, 30},
    {"AC Power", "m_vinMillivoltsOffsetAC", Shown::Integer, -10000, 10000},
    {"DC Power", "m_vinMillivoltsOffsetDC", Shown::Integer, -10000, 10000},
    {"Battery Power", "m_vinMillivoltsOffsetBattery", Shown::Integer, -10000, 10000},
};

// The cards' tolerances; the sensor card adds its LEL current loop's sample interval.
constexpr FieldRule kCardHardwareSettings[] = {
    {"Vdd Minimum", "m_vddMinimumMillivolts", Shown::Volts, 2, 4},
    {"Vdd Maximum", "m_vddMaximumMillivolts", Shown::Volts, 2, 4},
    {"V24 Minimum", "m_v24MinimumMillivolts", Shown::Volts, 2, 30},
    {"V24 Maximum", "m_v24MaximumMillivolts", Shown::Volts, 2, 30},
    {"Max Temperature", "m_temperatureMaximumDegreesC", Shown::Degrees, 2, 100},
    {"Temperature Delta", "m_temperatureDeltaDegreesC", Shown::Degrees, 1, 50},
    {"PID Sample Interval", "m_pidSampleRateLelCurrent", Shown::Integer, 1, 65535},
};

constexpr FieldRule kChannelSettings[] = {
    {"Alarm 1 On Delay", "s_alarm0_s_onDelay", Shown::OnDelay, 0, 0, 0},
    {"Alarm 1 Off Delay", "s_alarm0_s_offDelay", Shown::OffDelay, 0, 0, 0},
    {"Alarm 2 On Delay", "s_alarm1_s_onDelay", Shown::OnDelay, 0, 0, 1},
    {"Alarm 2 Off Delay", "s_alarm1_s_offDelay", Shown::OffDelay, 0, 0, 1},
    {"Alarm 3 On Delay", "s_alarm2_s_onDelay", Shown::OnDelay, 0, 0, 2},
    {"Alarm 3 Off Delay", "s_alarm2_s_offDelay", Shown::OffDelay, 0, 0, 2},
};

std::span<const FieldRule> RulesOf(ConfigFileKind kind)
{
    switch (kind) {
    case ConfigFileKind::MainConfiguration: return kMainConfiguration;
    case ConfigFileKind::SensorConfiguration: return kSensorConfiguration;
    case ConfigFileKind::MainHardwareSettings: return kMainHardwareSettings;
    case ConfigFileKind::RelayHardwareSettings: return std::span(kCardHardwareSettings).first(6);
    case ConfigFileKind::SensorHardwareSettings: return kCardHardwareSettings;
    case ConfigFileKind::ChannelSettings: return kChannelSettings;
    // The relay configuration is all choices; the calibration dialog's checks concern texts
    // and a status the file does not carry.
    case ConfigFileKind::RelayConfiguration:
    case ConfigFileKind::ChannelCalibration: return {};
    }
    return {};
}

std::string Between(const char* form, double min, double max)
{
    char text[96];
    std::snprintf(text, sizeof text, form, min, max);
    return text;
}

// The dialog's message for the stored value, empty when the dialog takes it.
std::string Check(const FieldRule& rule, int64_t value)
{
    switch (rule.shown) {
    case Shown::Integer:
    case Shown::Degrees:
    case Shown::FilterLength: {
        const int64_t shown = rule.shown == Shown::Degrees        ? value / 10
                              : rule.shown == Shown::FilterLength ? (value == 0 ? 256 : value)
                                                                  : value;
        if (shown >= rule.min && shown <= rule.max)
            return {};
        return Between("Enter an integer between %.0f and %.0f.", static_cast<double>(rule.min),
                       static_cast<double>(rule.max));
    }
    case Shown::Volts: {
        const double volts = static_cast<double>(value) / 1000.0;
        if (volts >= static_cast<double>(rule.min) && volts <= static_cast<double>(rule.max))
            return {};
        return Between("Enter a number between %.6g and %.6g.", static_cast<double>(rule.min),
                       static_cast<double>(rule.max));
    }
    case Shown::OnDelay:
    case Shown::OffDelay: return AlarmDelayProblem(rule.alarm, rule.shown == Shown::OffDelay, value).value_or("");
    }
    return {};
}

} // namespace

std::optional<std::string> AlarmDelayProblem(int alarm, bool off, int64_t seconds)
{
    if (seconds >= 0 && seconds <= 59)
        return std::nullopt;
    if (seconds >= 60 && seconds <= 900 && seconds % 60 == 0)
        return std::nullopt;
    if (off && (seconds == 1800 || seconds == 2700 || seconds == 3600))
        return std::nullopt;
    const std::string what = "Enter a valid Alarm " + std::to_string(alarm + 1) + (off ? " Off" : " On");
    return off ? what + " Delay of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds)."
               : what + " Delay of 0 to 59 seconds or 1 to 15 minutes (in seconds).";
}

std::optional<ConfigRecordProblem> CheckConfigRecord(ConfigFileKind kind, std::span<const uint8_t> record)
{
    if (record.size() != ConfigFileKindAt(kind).recordSize)
        return std::nullopt;
    for (const FieldRule& rule : RulesOf(kind)) {
        const ConfigKey* key = FindConfigKey(kind, rule.key);
        if (!key)
            continue;
        std::string message = Check(rule, ConfigKeyNumber(*key, record.data()));
        if (!message.empty())
            return ConfigRecordProblem{rule.label, rule.key, std::move(message)};
    }
    return std::nullopt;
}
