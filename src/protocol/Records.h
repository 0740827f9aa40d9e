/*
 * Defines the byte-packed records the board and the PC exchange, plus the constants and flag enums
 * that give their fields meaning. Each record with named fields sits inside pack(1) and is
 * followed by a static_assert on its size. Adding, removing or resizing a field therefore fails
 * the build instead of silently shifting the wire layout. Most reserved fields carry their byte
 * offset in their name and hold later fields at their wire offsets. The RecordText helpers read
 * these fields through the codes and bit positions declared here.
 */
#pragma once
// Every record the board and the PC exchange, byte-packed and little-endian exactly as on the
// wire. The device image copies payloads into these by their own size, never more.
#include <cstdint>

#include "protocol/ClockRecords.h"

// A board time stamp: milliseconds since 1970-01-01 00:00 UTC.
using BOARD_TIME = uint64_t;
inline constexpr BOARD_TIME kBoardTimeFirst = 946684800000ULL; // 2000-01-01 00:00:00 UTC
inline constexpr BOARD_TIME kBoardTimeLast = 4102473599000ULL; // 2100-01-01 07:59:59 UTC
// Inclusive at both ends, so exactly kBoardTimeFirst and kBoardTimeLast pass, while zero fails.
inline constexpr bool BoardTimeInRange(BOARD_TIME t) { return t >= kBoardTimeFirst && t <= kBoardTimeLast; }

// Values of DEVICE_IDENTITY::m_deviceType; Calibration420Size only tells DEVICE_TYPE_MAIN apart
// from the rest.
enum DeviceType : uint32_t {
    DEVICE_TYPE_UNKNOWN = 0,
    DEVICE_TYPE_RELAY = 1,
    DEVICE_TYPE_SENSOR = 2,
    DEVICE_TYPE_MAIN = 3,
    DEVICE_TYPE_WIRELESS = 4,
};

// Sizes the per-channel arrays of MAIN_DIAGNOSTICS, CALIBRATION_COMMAND, CALIBRATION_420 and
// OPERATING_MODE. Changing it changes those wire sizes and trips their static_asserts.
inline constexpr int kMaxChannels = 32;
inline constexpr int kSensorCardChannels = 4;
// Compare CHANNEL_STATUS::m_reading against this before scaling or printing it.
inline constexpr int32_t kScaledNoValue = INT32_MIN; // "N/A"

#pragma pack(push, 1)

// ---- identity and status ----

struct DEVICE_IDENTITY {
    uint64_t m_bootTime;
    uint32_t m_firmwareVersion;
    // UnpackDate splits this layout back into year, month and day.
    uint32_t m_firmwareDate;    // packed date: year << 16 | month << 8 | day
    uint32_t m_manufactureDate; // packed date
    uint32_t m_uuid[3];
    // Read with FixedText, so a full 16-byte field without a NUL is taken whole.
    char m_serialNumber[16]; // NUL-padded, no terminator when full
    char m_modelNumber[16];
    // Holds a DeviceType value.
    uint32_t m_deviceType;
    // Bit n selects entry n of the reset-cause texts; ResetCausesText joins the set ones.
    uint8_t m_resetCauses;
    // ShutdownModeText code: 1..5 have texts, 0 reads empty.
    uint8_t m_shutdownMode;
    uint8_t m_identityFlags; // bit 0: the real-time clock holds a valid time
    uint8_t m_reserved71;
    uint64_t m_shutdownTime;
    uint8_t m_reserved80[40];
};
static_assert(sizeof(DEVICE_IDENTITY) == 120);

// The common first eight bytes of MAIN_STATUS, RELAY_STATUS and SENSOR_STATUS; its three state
// bytes feed RunStateText.
struct STATUS_HEADER {
    uint32_t m_reserved0;
    uint8_t m_runState;
    // RunStateText reads this only while m_runState is RUN_STATE_INITIALIZE, and reads m_testState
    // only while it is RUN_STATE_TESTING.
    uint8_t m_initializeState;
    uint8_t m_testState;
    uint8_t m_reserved7;
};
static_assert(sizeof(STATUS_HEADER) == 8);

// Status bits shared by the three status records.
enum : uint16_t {
    STATUS_FLAG_RESTARTED = 1u << 2,
    STATUS_FLAG_SERVICE_ACCESS = 1u << 3, // main board
    STATUS_FLAG_TEST_SCREEN = 1u << 8,    // main board
    STATUS_FLAG_SAVE_LOGS = 1u << 10,     // main board
    STATUS_FLAG_CLOCK_NOT_SET = 1u << 11, // relay and sensor cards
};

enum : uint8_t { RUN_STATE_INITIALIZE = 0, RUN_STATE_TESTING = 1, RUN_STATE_RUNNING = 2, RUN_STATE_SETUP = 3,
                 RUN_STATE_CALIBRATE = 4, RUN_STATE_LOW_POWER = 5, RUN_STATE_ERROR = 6 };
// Index of the last initialize-state text, "Finished Initialize".
enum : uint8_t { INITIALIZE_STATE_FINISHED = 6 };

struct MAIN_STATUS {
    STATUS_HEADER m_header;
    uint64_t m_systemRelayStates;
    // MainOutputPinLabel names bits 0..20.
    uint32_t m_outputPins;
    uint16_t m_statusFlags;
    // ErrorFlagTexts with mainBoard true lists bits 1..15 of this word.
    uint16_t m_errorFlags;
    uint16_t m_adcBatteryCharge;
    uint16_t m_adc24V;
    uint16_t m_adcInternalReference;
    uint16_t m_adcTemperature;
    uint8_t m_leds;
    uint8_t m_reserved33;
    // MainInputPinLabel names bits 0..6.
    uint8_t m_inputPins;
    uint8_t m_mainRelayStates;
    // Example: 235 is 23.5 degC, as TemperatureText shows it.
    int16_t m_temperature; // 0.1 degC
    int16_t m_vddMillivolts;
    int16_t m_v24Millivolts;
    // Bits follow the MAIN_CHANGED_ masks below.
    uint16_t m_changedFlags;
    uint32_t m_channelSettingsChanged;
    uint32_t m_channelCalibrationChanged;
    int16_t m_chargingMillivolts;
    // PowerSourceText code 0..3.
    uint8_t m_powerSource;
    // ChargingStateText code; state 0 reads "Off" or "Disabled" depending on
    // kHardwareFlagChargingEnabled in MAIN_HARDWARE_SETTINGS.
    uint8_t m_chargingState;
    // FrequencyText prints it in kHz.
    uint16_t m_frequency; // Hz
    int16_t m_vinMillivolts;
    uint16_t m_reserved60;
};
// Main and relay status are both 62 bytes, so size alone does not tell them apart.
static_assert(sizeof(MAIN_STATUS) == 62);

// MAIN_STATUS::m_changedFlags
enum : uint16_t {
    MAIN_CHANGED_CLOCK = 1u << 0,
    MAIN_CHANGED_CONFIGURATION = 1u << 1,
    MAIN_CHANGED_HARDWARE_SETTINGS = 1u << 2,
    MAIN_CHANGED_INPUT_420 = 1u << 6,
    MAIN_CHANGED_OUTPUT_420 = 1u << 7,
    MAIN_CHANGED_CALIBRATION_DEFAULTS = 1u << 8,
};

struct RELAY_STATUS {
    STATUS_HEADER m_header;
    uint16_t m_statusFlags;
    // ErrorFlagTexts with mainBoard false lists only bits 1..9.
    uint16_t m_errorFlags;
    // RelayInputPinLabel names bits 0..8.
    uint16_t m_inputPins;
    // RelayOutputPinLabel names bits 0..10.
    uint16_t m_outputPins;
    uint8_t m_leds;
    uint8_t m_reserved17;
    uint8_t m_relayStates;
    uint8_t m_reserved19;
    uint8_t m_changedFlags; // bit 0 configuration, bit 1 hardware settings
    uint8_t m_reserved21;
    int16_t m_temperature;
    int16_t m_vddMillivolts;
    int16_t m_v24Millivolts;
    uint8_t m_reserved28[34];
};
static_assert(sizeof(RELAY_STATUS) == 62);

// One channel's live state, 40 bytes, repeated four times in SENSOR_STATUS and 32 times in
// MAIN_DIAGNOSTICS.
struct CHANNEL_STATUS {
    int32_t m_reading; // scaled; kScaledNoValue = no reading
    uint32_t m_reserved4;
    int32_t m_calibrationReading;
    uint16_t m_adc;
    uint16_t m_stableAdc;
    uint16_t m_lelAdc;
    uint16_t m_calibrationAdc;
    uint16_t m_inputAdc;
    uint16_t m_inputMicroamps;
    uint16_t m_pwm;
    uint16_t m_outputMicroamps;
    uint16_t m_quality;
    uint8_t m_alarms;
    uint8_t m_buzzer;
    uint8_t m_strobe;
    // ChannelStatusText code 0..10.
    uint8_t m_channelState;
    uint8_t m_calibrationState;
    uint8_t m_noise;
    uint8_t m_lelNoise;
    uint8_t m_freshAirResult; // main board only
    uint8_t m_gasAdjustResult; // main board only
    uint8_t m_reserved39;
};
static_assert(sizeof(CHANNEL_STATUS) == 40);

struct SENSOR_STATUS {
    STATUS_HEADER m_header;
    CHANNEL_STATUS m_channels[kSensorCardChannels];
    // SensorOutputPinLabel names bits 0..30.
    uint32_t m_outputPins;
    uint16_t m_statusFlags;
    uint16_t m_errorFlags;
    uint32_t m_changedFlags;
    uint8_t m_leds;
    uint8_t m_reserved181;
    int16_t m_temperature;
    int16_t m_vddMillivolts;
    int16_t m_vbatMillivolts;
    uint32_t m_reserved188;
};
static_assert(sizeof(SENSOR_STATUS) == 192);

// SENSOR_STATUS::m_changedFlags; bits 8..11 and 12..15 name channels 0..3
enum : uint32_t {
    SENSOR_CHANGED_CONFIGURATION = 1u << 0,
    SENSOR_CHANGED_HARDWARE_SETTINGS = 1u << 1,
    SENSOR_CHANGED_INPUT_420 = 1u << 2,
    SENSOR_CHANGED_OUTPUT_420 = 1u << 3,
    SENSOR_CHANGED_CALIBRATION_DEFAULTS = 1u << 4,
};
// Channel c's settings bit is 1u << (kSensorChangedSettingsShift + c), so channel 2 gives bit 10,
// 0x400. Its calibration bit is 1u << (12 + 2), 0x4000.
inline constexpr int kSensorChangedSettingsShift = 8;
inline constexpr int kSensorChangedCalibrationShift = 12;

struct MAIN_DIAGNOSTICS {
    uint64_t m_systemRelaysPresent;
    // One CardSlotTypeText code per slot.
    uint8_t m_cardSlotTypes[8];
    // NetworkModeText code 0..2.
    uint8_t m_networkMode;
    uint8_t m_backlightLevel;
    uint8_t m_speakerVolume;
    // ModbusTestStateText code 0..5.
    uint8_t m_modbusTestState;
    uint32_t m_reserved20;
    uint16_t m_speakerFrequency;
    uint16_t m_chargerFrequency;
    uint16_t m_touchAdcX;
    uint16_t m_touchAdcY;
    uint16_t m_touchX;
    uint16_t m_touchY;
    uint16_t m_modbusMaxMessageSize;
    uint16_t m_modbusMessageSize;
    uint32_t m_modbusIterationsDone;
    uint32_t m_modbusIterations;
    // Printed by MacAddressText; the three addresses below are printed by Ipv4Text.
    uint8_t m_macAddress[6];
    uint16_t m_hardwareTestFlags;
    uint8_t m_ipAddress[4];
    uint8_t m_subnetMask[4];
    uint8_t m_gatewayAddress[4];
    // Pads the channel array out to offset 760; 760 + 32 × 40 = 2040 bytes.
    uint8_t m_reserved68[692];
    CHANNEL_STATUS m_channels[kMaxChannels];
};
static_assert(sizeof(MAIN_DIAGNOSTICS) == 2040);

struct SENSOR_READINGS {
    uint16_t m_signals[16];
    uint16_t m_boardAdc[3];
    uint8_t m_switches[12];
    uint16_t m_dacValues[12];
    uint8_t m_ovpReset;
    uint8_t m_reserved75[13];
};
static_assert(sizeof(SENSOR_READINGS) == 88);

// ---- configuration and settings ----

struct MAIN_CONFIGURATION {
    uint8_t m_ipStaticAddress[4];
    uint8_t m_ipSubnetMask[4];
    uint8_t m_ipGatewayAddress[4];
    uint8_t m_ipDnsAddress[4];
    uint16_t m_configurationFlags;
    uint8_t m_masterModBusBaudRate;
    uint8_t m_masterModBusParity;
    uint8_t m_slaveModBusID;
    uint8_t m_slaveModBusBaudRate;
    uint8_t m_slaveModBusParity;
    uint8_t m_strobeInstalled;
    uint8_t m_buzzerSilence;
    uint8_t m_relayStatesNormal;
    uint8_t m_dataLogOverwrite;
    uint8_t m_timeoutSettings;
    uint8_t m_timeoutCalibration;
    uint8_t m_splashScreenTime;
    uint8_t m_removeCalGasTime;
    uint8_t m_dateTimeFormat;
    int8_t m_timeZoneIndex;
    uint8_t m_mainRelaysMode;
    uint8_t m_relaysDeactivateMode; // 0 never, 1 setup, 2 calibrate, 3 setup and calibrate
    uint8_t m_reserved35[25];
};
static_assert(sizeof(MAIN_CONFIGURATION) == 60);

struct RELAY_CONFIGURATION {
    uint8_t m_relayNormalState;
    uint8_t m_reserved1[59];
};
static_assert(sizeof(RELAY_CONFIGURATION) == 60);

struct SENSOR_CONFIGURATION {
    uint16_t m_configurationFlags;
    uint16_t m_lelO2OffsetOxygenHead;
    uint16_t m_lelO2OffsetRwgbHead;
    uint16_t m_calibrationAdcMinimumZeroPreAmp;
    uint16_t m_calibrationAdcMinimumZeroOxygen;
    uint16_t m_calibrationAdcMinimumZeroRwgb;
    uint16_t m_calibrationAdcDefaultZeroPreAmp;
    uint16_t m_calibrationAdcDefaultZeroOxygen;
    uint16_t m_calibrationAdcDefaultZeroRwgb;
    uint16_t m_calibrationAdcMaximumZeroPreAmp;
    uint16_t m_calibrationAdcMaximumZeroOxygen;
    uint16_t m_calibrationAdcMaximumZeroRwgb;
    uint16_t m_calibrationAdcMinimumSpanPreAmp;
    uint16_t m_calibrationAdcMinimumSpanOxygen;
    uint16_t m_calibrationAdcMinimumSpanRwgb;
    uint16_t m_calibrationAdcDefaultSpanPreAmp;
    uint16_t m_calibrationAdcDefaultSpanOxygen;
    uint16_t m_calibrationAdcDefaultSpanRwgb;
    uint16_t m_calibrationAdcMaximumSpanPreAmp;
    uint16_t m_calibrationAdcMaximumSpanOxygen;
    uint16_t m_calibrationAdcMaximumSpanRwgb;
    uint16_t m_calibrationAdcMinimumSpreadPreAmp;
    uint16_t m_calibrationAdcMinimumSpreadOxygen;
    uint16_t m_calibrationAdcMinimumSpreadRwgb;
    uint16_t m_sensorMissingAdcMinimumPreAmp;
    uint16_t m_sensorMissingAdcMinimumOxygen;
    uint16_t m_sensorMissingAdcMinimumRwgb;
    uint16_t m_sensorMissingAdcMinimum420;
    uint16_t m_sensorMissingAdcMaximumPreAmp;
    uint16_t m_sensorMissingAdcMaximumOxygen;
    uint16_t m_sensorMissingAdcMaximumRwgb;
    uint16_t m_sensorMissingAdcMaximum420;
    uint8_t m_adcNoiseToleranceReadingPreamp;
    uint8_t m_adcNoiseToleranceReadingOxygen;
    uint8_t m_adcNoiseToleranceReadingRwgb;
    uint8_t m_adcNoiseToleranceReading420;
    uint8_t m_adcTrendLimitReadingPreamp;
    uint8_t m_adcTrendLimitReadingOxygen;
    uint8_t m_adcTrendLimitReadingRwgb;
    uint8_t m_adcTrendLimitReading420;
    uint8_t m_adcStableSecondsReading;
    // A byte cannot hold 256, so 0 is used for it; a reader must map 0 to 256 before using it as a
    // length.
    uint8_t m_adcFilterLengthReading; // 0 stands for 256
    uint8_t m_adcSamplesPerSecondReading;
    uint8_t m_adcNoiseToleranceLelCurrentSense;
    uint8_t m_adcTrendLimitLelCurrentSense;
    uint8_t m_adcStableSecondsLelCurrentSense;
    uint8_t m_adcFilterLengthLelCurrentSense; // 0 stands for 256
    uint8_t m_adcSamplesPerSecondLelCurrentSense;
    uint8_t m_warmupSeconds;
    uint8_t m_zeroFollowerMinutes;
    uint8_t m_zeroCorrectionMinutes;
    uint8_t m_reserved83[45];
};
static_assert(sizeof(SENSOR_CONFIGURATION) == 128);

struct TOUCH_SCREEN_CALIBRATION {
    float m_slopeX;
    float m_offsetX;
    float m_slopeY;
    float m_offsetY;
};
static_assert(sizeof(TOUCH_SCREEN_CALIBRATION) == 16);

struct MAIN_HARDWARE_SETTINGS {
    uint16_t m_hardwareSettingsFlags; // bit 0 factory tested, bit 1 charging enabled, bit 2 watchdog disabled
    int16_t m_vddMinimumMillivolts;
    int16_t m_vddMaximumMillivolts;
    int16_t m_v24MinimumMillivolts;
    int16_t m_v24MaximumMillivolts;
    uint16_t m_temperatureMaximumDegreesC;
    uint16_t m_temperatureDeltaDegreesC;
    uint8_t m_reserved14[2];
    int16_t m_lowPowerEnterMillivolts;
    int16_t m_lowPowerExitMillivolts;
    int16_t m_vinMillivoltsOffsetAC;
    int16_t m_vinMillivoltsOffsetDC;
    int16_t m_vinMillivoltsOffsetBattery;
    uint8_t m_reserved26[4];
    uint16_t m_keyClickFrequency;
    uint16_t m_keyClickDuration;
    uint16_t m_batteryCheckMilliseconds;
    int16_t m_batteryChargingReduceVoltage;
    int16_t m_batteryChargingStopVoltage;
    int16_t m_batteryChargingMinimumFrequency;
    uint16_t m_batteryStopDelayWhenFullSeconds;
    uint16_t m_batteryCheckDelayAfterFullSeconds;
    uint8_t m_batteryCheckSamplesInAverage;
    uint8_t m_reserved47;
    TOUCH_SCREEN_CALIBRATION m_touchScreenCalibration;
    uint32_t m_sdcardId;
    uint8_t m_reserved68[52];
};
static_assert(sizeof(MAIN_HARDWARE_SETTINGS) == 120);
// The same bit as in the m_hardwareSettingsFlags comment; the charging-state text depends on it.
inline constexpr uint16_t kHardwareFlagChargingEnabled = 1u << 1;

// Two reserved bytes follow the flags, so the voltage limits start at offset 4 here but at 2 in
// SENSOR_HARDWARE_SETTINGS. The limits are unsigned here but signed in MAIN_HARDWARE_SETTINGS.
struct RELAY_HARDWARE_SETTINGS {
    uint16_t m_hardwareSettingsFlags;
    uint8_t m_reserved2[2];
    uint16_t m_vddMinimumMillivolts;
    uint16_t m_vddMaximumMillivolts;
    uint16_t m_v24MinimumMillivolts;
    uint16_t m_v24MaximumMillivolts;
    uint16_t m_temperatureMaximumDegreesC;
    uint16_t m_temperatureDeltaDegreesC;
    uint8_t m_reserved16[44];
};
static_assert(sizeof(RELAY_HARDWARE_SETTINGS) == 60);

struct SENSOR_HARDWARE_SETTINGS {
    uint16_t m_hardwareSettingsFlags;
    uint16_t m_vddMinimumMillivolts;
    uint16_t m_vddMaximumMillivolts;
    uint16_t m_v24MinimumMillivolts;
    uint16_t m_v24MaximumMillivolts;
    uint16_t m_temperatureMaximumDegreesC;
    uint16_t m_temperatureDeltaDegreesC;
    uint16_t m_pidSampleRateLelCurrent;
    // Six signed 32-bit PID terms, starting at offset 16.
    int32_t m_pidProportionalGainLelCurrent;
    int32_t m_pidIntegralGainLelCurrent;
    int32_t m_pidDerivativeGainLelCurrent;
    int32_t m_pidProportionalLimitLelCurrent;
    int32_t m_pidIntegralLimitLelCurrent;
    int32_t m_pidDerivativeLimitLelCurrent;
    uint8_t m_reserved40[24];
};
static_assert(sizeof(SENSOR_HARDWARE_SETTINGS) == 64);

// Three per channel, in CHANNEL_SETTINGS::s_alarm.
struct ALARM_SETTINGS {
    int32_t s_setpoint;
    int16_t s_onDelay;
    int16_t s_offDelay;
    uint8_t s_trigger;
    uint8_t s_type;
    uint8_t s_strobe;
    uint8_t s_reserved;
};
static_assert(sizeof(ALARM_SETTINGS) == 12);

struct CHANNEL_SETTINGS {
    ALARM_SETTINGS s_alarm[3];
    int32_t s_sensorDeadBand;
    // Fixed text fields, read with FixedText; a full field has no NUL.
    char s_location[20];
    char s_sensorGasName[20];
    char s_sensorUnitName[6];
    // Sits at offset 86, off 4-byte alignment; only the packing keeps it at its wire position.
    int32_t s_sensorRange;
    // ChannelSettingsStateText code 0..3.
    uint8_t s_channelState;
    // Indexes HeadTypeShortName and HeadTypeLongName, codes 0..6.
    uint8_t s_sensorHead;
    uint8_t s_sensorFormat;
    uint8_t s_sensorNoiseFilter;
    uint8_t s_sensorZeroCorrection;
    uint8_t s_sensorZeroFollower;
    uint8_t s_channelStrobe;
    uint8_t s_reserved97;
    uint8_t s_modbusAddress;
    uint8_t s_reserved99[5];
};
static_assert(sizeof(CHANNEL_SETTINGS) == 104);

struct CHANNEL_CALIBRATION {
    // Both no-date values fail BoardTimeInRange once converted to BOARD_TIME: 0 is below the first
    // time, and -1 becomes the largest uint64_t.
    int64_t s_installDate; // ms since 1970 UTC; 0 or -1 = no date
    int64_t s_calibrateDate;
    int32_t s_calibratedMinimumSensorReading;
    int32_t s_calibratedMaximumSensorReading;
    int32_t s_calibratedZeroSensorReading;
    int32_t s_calibratedSpanSensorReading;
    int32_t s_calibratedAutoCal;
    uint16_t s_lelCurrent;
    uint16_t s_calibratedAdcZero;
    uint16_t s_calibratedAdcSpan;
    // CalibrationReasonText masks bit 7 off before looking up the code.
    uint8_t s_calibrationReason; // bits 0..6 reason code, bit 7 minimum and maximum set
    uint8_t s_calibrationStatus; // 0 old version, 1 fully calibrated, 2 not calibrated
    uint8_t s_freshAirCalibrated;
    uint8_t s_calibratedGasCalibrated;
    int16_t s_calibratedAdcOffset;
    uint8_t s_reserved48[24];
};
static_assert(sizeof(CHANNEL_CALIBRATION) == 72);

// ---- records whose fields belong to the test, calibration and storage dialogs ----
// The device image carries them whole; the dialogs that own them give their fields.

struct MAIN_TEST_COMMAND { uint8_t m_bytes[60]; };
struct SENSOR_TEST_COMMAND { uint8_t m_bytes[16]; };
struct MEMORY_TEST_COMMAND { uint8_t m_bytes[19]; };
struct MEMORY_TEST_RESULT { uint8_t m_bytes[44]; };
struct USB_DRIVE_STATUS { uint8_t m_bytes[60]; };
struct SDCARD_STATUS { uint8_t m_bytes[120]; };
struct LEL_CURRENT_STATUS { uint8_t m_bytes[176]; };
struct LEL_CURRENT_COMMAND { uint8_t m_bytes[28]; };
struct CALIBRATION_DEFAULTS_REQUEST { uint8_t m_bytes[64]; };
struct MCU_PINS_COMMAND { uint8_t m_bytes[8]; };
struct LEDS_COMMAND { uint8_t m_bytes[4]; };
struct SYSTEM_RELAYS_COMMAND { uint8_t m_bytes[9]; };
struct RELAYS_COMMAND { uint8_t m_bytes[4]; };

// The payload of CMD_CALIBRATE: one operation for the channels marked in m_channels.
struct CALIBRATION_COMMAND {
    uint32_t m_operation;
    uint32_t m_parameter;
    uint32_t m_reserved8;
    int32_t m_values[kMaxChannels]; // per channel: an auto-calibration value (scaled) or a PWM value
    uint8_t m_channels[kMaxChannels]; // 1: the operation applies to the channel
};
// 12 header bytes, 32 × 4 value bytes and 32 flag bytes make 172.
static_assert(sizeof(CALIBRATION_COMMAND) == 172);

// 32 entries on the main board, 4 on a card; the size on the wire follows the device type. Each
// entry holds the point at 4 mA in its low half and the point at 20 mA in its high half (input
// converter counts or output PWM values).
struct CALIBRATION_420 { uint32_t m_entries[kMaxChannels]; };
// Example: entry 0x0FA00320 holds the 4 mA point 0x0320 (800) and the 20 mA point 0x0FA0 (4000).
static_assert(sizeof(CALIBRATION_420) == 128);
// A card's record is 16 bytes, four entries; the main board's is 128 bytes, all 32.
inline constexpr uint16_t Calibration420Size(uint32_t deviceType) { return deviceType == DEVICE_TYPE_MAIN ? 128 : 16; }

// The 36-byte payload of CMD_SET_OPERATING_MODE.
struct OPERATING_MODE {
    uint32_t m_mode;
    // One mode byte per channel after the 4-byte mode, 36 bytes in all.
    uint8_t m_channelModes[kMaxChannels];
};
static_assert(sizeof(OPERATING_MODE) == 36);

#pragma pack(pop)
