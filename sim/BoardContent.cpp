/*
 * Builds the fixed factory content of the simulated boards: an identity per board kind,
 * configuration and hardware-settings records, 4-20 mA calibration points, the main board's card
 * slots and the demo gas channels. Gas channels come from a small table of gas profiles passed
 * through GasChannel, which fills the settings and starts the calibration from
 * FactoryCalibrationDefaults before marking it calibrated. It also derives the live base reading,
 * wobble and base ADC that the board model animates. Every record is value-initialized before its
 * fields are set, so any field not named here is zero.
 */
#include "sim/BoardContent.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Year goes in the high 16 bits, month in bits 8 to 15 and day in the low byte; for example (1, 2,
// 3) packs to 0x00010203.
constexpr uint32_t PackedDate(uint32_t year, uint32_t month, uint32_t day) { return year << 16 | month << 8 | day; }

// Zero-fills the whole field, then copies at most N bytes. A text shorter than N ends with zero
// bytes, while a text of N or more characters fills the field with no zero byte and is cut at N.
template <std::size_t N> void SetText(char (&field)[N], std::string_view text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// 2023-05-10 and 2024-02-20, 09:00 UTC: when the demo channels were installed and last calibrated.
constexpr int64_t kInstallDateMs = 1683709200000LL;
constexpr int64_t kCalibrateDateMs = 1708419600000LL;

// Head numbers as stored in CHANNEL_SETTINGS::s_sensorHead. BoardModel tests heads 1 (oxygen), 2
// (RWGB LEL bridge) and 3 (4-20 mA input) by these numbers.
enum Head : uint8_t { HEAD_PREAMP = 0, HEAD_OXYGEN = 1, HEAD_RWGB = 2, HEAD_420 = 3, HEAD_M2A = 4 };
// Settings states and live states use different numbers for the same idea: offline is 1 in the
// settings but 10 in the live state.
enum : uint8_t { SETTINGS_NOT_USED = 0, SETTINGS_OFFLINE = 1, SETTINGS_ONLINE = 2 };
// BoardModel keeps its own copies of 0, 2, 4 and 10, so these values must not change on one side
// only.
enum : uint8_t { LIVE_NOT_USED = 0, LIVE_ONLINE = 2, LIVE_WARMING_UP = 3, LIVE_FAIL = 4, LIVE_OFFLINE = 10 };

// One demo gas profile; range, base, wobble and the alarm setpoints are in the same scaled units
// as the channel reading.
struct Gas {
    std::string_view name;
    std::string_view unit;
    int32_t range;
    uint8_t format;
    uint8_t head;
    // The live reading's centre, copied into ChannelContent::baseReading.
    int32_t base;
    // Half-width of the reading's movement; the model picks readings in base - wobble to base +
    // wobble.
    int32_t wobble;
    // Setpoints of alarms 1 to 3 in order; GasChannel copies them one-to-one into s_alarm.
    int32_t alarms[3];
    bool falling; // oxygen: alarms 1 and 2 trip on a falling reading
};

constexpr Gas kMethane{"Methane", "%LEL", 100000, 2, HEAD_RWGB, 0, 300, {10000, 20000, 50000}, false};
constexpr Gas kCarbonMonoxide{"Carbon Monoxide", "ppm", 300000, 1, HEAD_PREAMP, 2000, 1000, {35000, 100000, 200000}, false};
constexpr Gas kHydrogenSulfide{"Hydrogen Sulfide", "ppm", 50000, 2, HEAD_PREAMP, 0, 200, {5000, 10000, 20000}, false};
constexpr Gas kOxygen{"Oxygen", "%Vol", 25000, 2, HEAD_OXYGEN, 20900, 100, {19500, 18000, 23500}, true};
constexpr Gas kAmmonia{"Ammonia", "ppm", 100000, 1, HEAD_420, 5000, 2000, {25000, 35000, 50000}, false};
constexpr Gas kNitrogenDioxide{"Nitrogen Dioxide", "ppm", 10000, 3, HEAD_PREAMP, 120, 30, {1000, 2000, 5000}, false};
constexpr Gas kChlorine{"Chlorine", "ppm", 5000, 3, HEAD_PREAMP, 0, 20, {500, 1000, 2500}, false};
constexpr Gas kHydrogen{"Hydrogen", "ppm", 1000000, 0, HEAD_PREAMP, 20000, 10000, {250000, 500000, 750000}, false};
constexpr Gas kCarbonDioxide{"Carbon Dioxide", "%Vol", 5000, 4, HEAD_M2A, 450, 30, {500, 1500, 3000}, false};
// Propane's base of 22000 with wobble 300 stays between 21700 and 22300, above its first setpoint
// of 20000 and below its second, so on the main board this channel keeps alarm 1 on. Every other
// profile stays clear of its setpoints on both sides.
constexpr Gas kPropane{"Propane", "%LEL", 100000, 2, HEAD_RWGB, 22000, 300, {20000, 40000, 60000}, false};

// The supply and temperature limits both cards share: factory tested, 3.3 V +/- 5 %, 20 to 28 V,
// at most 70 degrees.
template <class T> void SetCardTolerances(T& h)
{
    // Bit 0 is also set on the main board, where FactoryMainHardwareSettings adds the charging
    // flag. Used by FactoryRelayHardwareSettings and FactorySensorHardwareSettings.
    h.m_hardwareSettingsFlags = 0x0001;
    h.m_vddMinimumMillivolts = 3135;
    h.m_vddMaximumMillivolts = 3465;
    h.m_v24MinimumMillivolts = 20000;
    h.m_v24MaximumMillivolts = 28000;
    h.m_temperatureMaximumDegreesC = 700;
    h.m_temperatureDeltaDegreesC = 50;
}

// A channel slot nobody uses. The all-ones ADC and LEL values mark them as absent. baseReading
// stays kScaledNoValue and wobble 0, so the model's Reading returns no value for it.
ChannelContent UnusedChannel()
{
    ChannelContent c;
    c.settings.s_channelState = SETTINGS_NOT_USED;
    c.settings.s_sensorFormat = 2;
    c.calibration.s_lelCurrent = 0xFFFF;
    c.calibration.s_calibratedAdcZero = 0xFFFF;
    c.calibration.s_calibratedAdcSpan = 0xFFFF;
    c.calibration.s_calibrationStatus = 2; // not calibrated
    return c;
}

// Builds one in-use channel from a profile. The location, gas and unit texts are cut to their
// field sizes by SetText. modbusAddress defaults to 0.
ChannelContent GasChannel(const Gas& gas, std::string_view location, uint8_t liveState, uint8_t modbusAddress = 0)
{
    ChannelContent c;
    CHANNEL_SETTINGS& s = c.settings;
    for (int i = 0; i < 3; ++i) {
        s.s_alarm[i].s_setpoint = gas.alarms[i];
        // Only alarm 1 has an on-delay; every alarm gets the same off-delay.
        s.s_alarm[i].s_onDelay = static_cast<int16_t>(i == 0 ? 5 : 0);
        s.s_alarm[i].s_offDelay = 10;
        // A trigger of 1 makes ChannelStatus trip when the reading is at or below the setpoint.
        // Only oxygen's first two alarms use it; its third alarm still trips on a rising reading.
        s.s_alarm[i].s_trigger = gas.falling && i < 2 ? 1 : 0;
        s.s_alarm[i].s_type = i == 2 ? 1 : 0; // the third alarm latches
        s.s_alarm[i].s_strobe = i == 2 ? 1 : 0;
    }
    // One percent of the range; for methane, 100000 / 100 = 1000.
    s.s_sensorDeadBand = gas.range / 100;
    SetText(s.s_location, location);
    SetText(s.s_sensorGasName, gas.name);
    SetText(s.s_sensorUnitName, gas.unit);
    s.s_sensorRange = gas.range;
    // Only an offline live state is written as offline in the settings; warming-up and failed
    // channels stay online, so ChannelStatus keeps showing their live state.
    s.s_channelState = liveState == LIVE_OFFLINE ? SETTINGS_OFFLINE : SETTINGS_ONLINE;
    s.s_sensorHead = gas.head;
    s.s_sensorFormat = gas.format;
    s.s_sensorNoiseFilter = 2;
    s.s_sensorZeroCorrection = 1;
    // The zero follower is off for the oxygen head only.
    s.s_sensorZeroFollower = gas.head == HEAD_OXYGEN ? 0 : 1;
    s.s_channelStrobe = 3;
    s.s_modbusAddress = modbusAddress;

    // Starts from the same record CMD_READ_CALIBRATION_DEFAULTS would return for this head and
    // range, then overrides the dates, reason and status to look like a finished calibration.
    c.calibration = FactoryCalibrationDefaults(s);
    c.calibration.s_installDate = kInstallDateMs;
    c.calibration.s_calibrateDate = kCalibrateDateMs;
    c.calibration.s_calibrationReason = 9; // "Gas Adjust: passed"
    c.calibration.s_calibrationStatus = 1;
    c.calibration.s_freshAirCalibrated = 1;
    c.calibration.s_calibratedGasCalibrated = 1;

    c.baseReading = gas.base;
    c.wobble = gas.wobble;
    c.liveState = liveState;
    // Uses the same 6500 + reading * 16000 / range mapping as ChannelStatus. For carbon monoxide,
    // 2000 * 16000 / 300000 truncates to 106, giving 6606; for oxygen, 20900 * 16000 / 25000 =
    // 13376, giving 19876. std::max keeps a zero range from dividing by zero.
    c.baseAdc = static_cast<uint16_t>(6500 + static_cast<int64_t>(gas.base) * 16000 / std::max(gas.range, 1));
    return c;
}

} // namespace

// Returns the identity of one board kind from three fixed tables; boot time, shutdown time and the
// clock flag are filled in later by the board model.
DEVICE_IDENTITY FactoryIdentity(BoardKind kind)
{
    struct Content {
        uint32_t firmwareVersion, firmwareDate, manufactureDate, uuid[3];
        std::string_view serialNumber, modelNumber;
    };
    static constexpr Content kMain{0x02030110, PackedDate(2024, 3, 18), PackedDate(2023, 4, 27),
                                   {0x0032001F, 0x31385114, 0x33363538}, "OLM2304270117", "OLV-MAIN-32"};
    static constexpr Content kRelay{0x01040002, PackedDate(2023, 11, 6), PackedDate(2023, 5, 2),
                                    {0x00470023, 0x3233470B, 0x30373931}, "OLR2305020042", "OLV-RELAY-8"};
    static constexpr Content kSensor{0x01060105, PackedDate(2024, 1, 22), PackedDate(2023, 5, 9),
                                     {0x00290041, 0x3238510D, 0x34323836}, "OLS2305090233", "OLV-SENSOR-4"};
    // Any kind other than Main or Relay gets the sensor card's content.
    const Content& c = kind == BoardKind::Main ? kMain : kind == BoardKind::Relay ? kRelay : kSensor;
    // Zero-initialized, so the identity flags, boot and shutdown times start at zero.
    DEVICE_IDENTITY id{};
    id.m_firmwareVersion = c.firmwareVersion;
    id.m_firmwareDate = c.firmwareDate;
    id.m_manufactureDate = c.manufactureDate;
    std::copy(std::begin(c.uuid), std::end(c.uuid), id.m_uuid);
    SetText(id.m_serialNumber, c.serialNumber);
    SetText(id.m_modelNumber, c.modelNumber);
    id.m_deviceType = DeviceTypeOf(kind);
    id.m_resetCauses = 1u << 4; // Power On
    id.m_shutdownMode = 2;      // Power Down
    return id;
}

// Main board configuration as shipped: a static network address, Modbus master and slave settings,
// and the time-outs and screen times.
MAIN_CONFIGURATION FactoryMainConfiguration()
{
    MAIN_CONFIGURATION c{};
    const uint8_t ip[4] = {192, 168, 1, 50}, mask[4] = {255, 255, 255, 0}, gw[4] = {192, 168, 1, 1};
    std::copy(ip, ip + 4, c.m_ipStaticAddress);
    std::copy(mask, mask + 4, c.m_ipSubnetMask);
    std::copy(gw, gw + 4, c.m_ipGatewayAddress);
    // The DNS server is given the gateway's address.
    std::copy(gw, gw + 4, c.m_ipDnsAddress);
    // Flag 0x0004 stays clear, so MainDiagnostics reports network mode 2 until a write sets it.
    c.m_configurationFlags = 0x0001 | 0x0002 | 0x0008 | 0x0010; // passwords and both time-outs
    c.m_masterModBusBaudRate = 2; // 19200
    c.m_masterModBusParity = 0;
    c.m_slaveModBusID = 1;
    c.m_slaveModBusBaudRate = 2;
    c.m_slaveModBusParity = 2; // even
    c.m_strobeInstalled = 1;
    c.m_buzzerSilence = 1;
    c.m_relayStatesNormal = 0;
    c.m_dataLogOverwrite = 1;
    c.m_timeoutSettings = 5;
    c.m_timeoutCalibration = 30;
    c.m_splashScreenTime = 10;
    c.m_removeCalGasTime = 60;
    c.m_dateTimeFormat = 1;
    c.m_timeZoneIndex = 5;
    c.m_mainRelaysMode = 0;
    c.m_relaysDeactivateMode = 3;
    return c;
}

// Main board hardware settings: the supply and temperature limits (a lower temperature limit than
// the cards'), low-power thresholds, input offsets, key click, battery charging and the
// touch-screen calibration.
MAIN_HARDWARE_SETTINGS FactoryMainHardwareSettings()
{
    MAIN_HARDWARE_SETTINGS h{};
    h.m_hardwareSettingsFlags = 0x0001 | kHardwareFlagChargingEnabled;
    h.m_vddMinimumMillivolts = 3135;
    h.m_vddMaximumMillivolts = 3465;
    h.m_v24MinimumMillivolts = 20000;
    h.m_v24MaximumMillivolts = 28000;
    h.m_temperatureMaximumDegreesC = 650;
    h.m_temperatureDeltaDegreesC = 50;
    h.m_lowPowerEnterMillivolts = 11500;
    h.m_lowPowerExitMillivolts = 12500;
    h.m_vinMillivoltsOffsetAC = 120;
    h.m_vinMillivoltsOffsetDC = 80;
    h.m_vinMillivoltsOffsetBattery = -40;
    h.m_keyClickFrequency = 2000;
    h.m_keyClickDuration = 20;
    h.m_batteryCheckMilliseconds = 1000;
    h.m_batteryChargingReduceVoltage = 13500;
    h.m_batteryChargingStopVoltage = 13800;
    h.m_batteryChargingMinimumFrequency = 500;
    h.m_batteryStopDelayWhenFullSeconds = 600;
    h.m_batteryCheckDelayAfterFullSeconds = 3600;
    h.m_batteryCheckSamplesInAverage = 16;
    // MainDiagnostics turns touch ADC counts into pixels as count times slope plus offset, using
    // these four values.
    h.m_touchScreenCalibration = {0.0625f, -12.5f, 0.0469f, -9.75f};
    h.m_sdcardId = 0x5344C0DE;
    return h;
}

RELAY_CONFIGURATION FactoryRelayConfiguration()
{
    RELAY_CONFIGURATION c{};
    c.m_relayNormalState = 0x81; // relays 1 and 8 normally closed
    return c;
}

// The relay card has no settings beyond the limits both cards share.
RELAY_HARDWARE_SETTINGS FactoryRelayHardwareSettings()
{
    RELAY_HARDWARE_SETTINGS h{};
    SetCardTolerances(h);
    return h;
}

// Sensor card configuration: per head, the minimum, default and maximum ADC counts accepted for
// zero and span, the levels that mean a missing sensor, and the ADC filter and timing settings.
SENSOR_CONFIGURATION FactorySensorConfiguration()
{
    SENSOR_CONFIGURATION c{};
    c.m_lelO2OffsetOxygenHead = 2048;
    c.m_lelO2OffsetRwgbHead = 1024;
    c.m_calibrationAdcMinimumZeroPreAmp = 4000;
    c.m_calibrationAdcMinimumZeroOxygen = 12000;
    c.m_calibrationAdcMinimumZeroRwgb = 5000;
    // The pre-amp default zero 6500 and span 22500, and the oxygen default zero 19000 and span
    // 6500, match the ADC values FactoryCalibrationDefaults gives those heads.
    c.m_calibrationAdcDefaultZeroPreAmp = 6500;
    c.m_calibrationAdcDefaultZeroOxygen = 19000;
    c.m_calibrationAdcDefaultZeroRwgb = 6500;
    c.m_calibrationAdcMaximumZeroPreAmp = 9000;
    c.m_calibrationAdcMaximumZeroOxygen = 26000;
    c.m_calibrationAdcMaximumZeroRwgb = 8000;
    c.m_calibrationAdcMinimumSpanPreAmp = 10000;
    c.m_calibrationAdcMinimumSpanOxygen = 2000;
    c.m_calibrationAdcMinimumSpanRwgb = 9000;
    c.m_calibrationAdcDefaultSpanPreAmp = 22500;
    c.m_calibrationAdcDefaultSpanOxygen = 6500;
    c.m_calibrationAdcDefaultSpanRwgb = 14500;
    c.m_calibrationAdcMaximumSpanPreAmp = 32000;
    c.m_calibrationAdcMaximumSpanOxygen = 11000;
    c.m_calibrationAdcMaximumSpanRwgb = 30000;
    c.m_calibrationAdcMinimumSpreadPreAmp = 1500;
    c.m_calibrationAdcMinimumSpreadOxygen = 3000;
    c.m_calibrationAdcMinimumSpreadRwgb = 1000;
    c.m_sensorMissingAdcMinimumPreAmp = 500;
    c.m_sensorMissingAdcMinimumOxygen = 800;
    c.m_sensorMissingAdcMinimumRwgb = 500;
    c.m_sensorMissingAdcMinimum420 = 2500;
    c.m_sensorMissingAdcMaximumPreAmp = 64000;
    c.m_sensorMissingAdcMaximumOxygen = 60000;
    c.m_sensorMissingAdcMaximumRwgb = 64000;
    c.m_sensorMissingAdcMaximum420 = 62000;
    c.m_adcNoiseToleranceReadingPreamp = 8;
    c.m_adcNoiseToleranceReadingOxygen = 6;
    c.m_adcNoiseToleranceReadingRwgb = 10;
    c.m_adcNoiseToleranceReading420 = 4;
    c.m_adcTrendLimitReadingPreamp = 20;
    c.m_adcTrendLimitReadingOxygen = 15;
    c.m_adcTrendLimitReadingRwgb = 25;
    c.m_adcTrendLimitReading420 = 10;
    c.m_adcStableSecondsReading = 5;
    c.m_adcFilterLengthReading = 32;
    c.m_adcSamplesPerSecondReading = 10;
    c.m_adcNoiseToleranceLelCurrentSense = 6;
    c.m_adcTrendLimitLelCurrentSense = 12;
    c.m_adcStableSecondsLelCurrentSense = 3;
    c.m_adcFilterLengthLelCurrentSense = 0; // 256 samples
    c.m_adcSamplesPerSecondLelCurrentSense = 12;
    c.m_warmupSeconds = 60;
    c.m_zeroFollowerMinutes = 30;
    c.m_zeroCorrectionMinutes = 10;
    return c;
}

// Sensor hardware settings: the shared limits plus the LEL current PID loop. SetLelCurrent code 3
// copies exactly these seven PID fields back from here.
SENSOR_HARDWARE_SETTINGS FactorySensorHardwareSettings()
{
    SENSOR_HARDWARE_SETTINGS h{};
    SetCardTolerances(h);
    h.m_pidSampleRateLelCurrent = 100;
    h.m_pidProportionalGainLelCurrent = 1200;
    h.m_pidIntegralGainLelCurrent = 80;
    h.m_pidDerivativeGainLelCurrent = 5;
    h.m_pidProportionalLimitLelCurrent = 4000;
    h.m_pidIntegralLimitLelCurrent = 8000;
    h.m_pidDerivativeLimitLelCurrent = 1000;
    return h;
}

// Entries past `channels`, or past kMaxChannels, stay zero.
CALIBRATION_420 Factory420Calibration(int channels, bool output)
{
    CALIBRATION_420 c{};
    for (int i = 0; i < channels && i < kMaxChannels; ++i) {
        // Output points a little off the output stage's ideal 2979 and 14895, as a board set up
        // at the factory has them.
        const uint32_t at4 = output ? 2979u + static_cast<uint32_t>(i) : 3277u + static_cast<uint32_t>(i);
        const uint32_t at20 = output ? 14895u - static_cast<uint32_t>(i) : 16384u - static_cast<uint32_t>(i);
        // Packs 20 mA above 4 mA. For the input table, channel 2 gives at4 = 3279 and at20 =
        // 16382, so the entry is 16382 << 16 | 3279; Points420 in the board model splits it back
        // the same way.
        c.m_entries[i] = at20 << 16 | at4;
    }
    return c;
}

// Slots 0, 1, 3 and 5 hold sensor cards, 2 and 6 relay cards, and 4 and 7 are empty.
// FactoryChannels fills the channels of exactly the four sensor slots.
std::array<uint8_t, kCardSlots> MainCardSlots()
{
    return {CARD_SLOT_SENSOR, CARD_SLOT_SENSOR, CARD_SLOT_RELAY, CARD_SLOT_SENSOR,
            CARD_SLOT_EMPTY,  CARD_SLOT_SENSOR, CARD_SLOT_RELAY, CARD_SLOT_EMPTY};
}

// A sensor card's four channels sit at one location, with hydrogen sulfide still warming up.
std::vector<ChannelContent> FactoryChannels(BoardKind kind)
{
    if (kind == BoardKind::Relay)
        return {};
    if (kind == BoardKind::Sensor)
        return {GasChannel(kMethane, "Tank Farm North", LIVE_ONLINE),
                GasChannel(kCarbonMonoxide, "Tank Farm North", LIVE_ONLINE),
                GasChannel(kHydrogenSulfide, "Tank Farm North", LIVE_WARMING_UP),
                GasChannel(kOxygen, "Tank Farm North", LIVE_ONLINE)};

    // Every main board channel starts unused; the slot lambda then overwrites four consecutive
    // channels, s * 4 to s * 4 + 3, per sensor slot.
    std::vector<ChannelContent> channels(kMaxChannels, UnusedChannel());
    auto slot = [&](int s, std::initializer_list<ChannelContent> four) {
        std::copy(four.begin(), four.end(), channels.begin() + s * 4);
    };
    slot(0, {GasChannel(kMethane, "Boiler Room", LIVE_ONLINE), GasChannel(kCarbonMonoxide, "Boiler Room", LIVE_ONLINE),
             GasChannel(kHydrogenSulfide, "Pump House", LIVE_ONLINE), GasChannel(kOxygen, "Pump House", LIVE_ONLINE)});
    slot(1, {GasChannel(kAmmonia, "Cold Store", LIVE_ONLINE), GasChannel(kNitrogenDioxide, "Loading Bay", LIVE_ONLINE),
             GasChannel(kChlorine, "Water Treatment", LIVE_FAIL), GasChannel(kHydrogen, "Battery Room", LIVE_WARMING_UP)});
    // Carbon dioxide is the one channel given a Modbus address (1). The kitchen methane is
    // offline, so its settings state is offline too.
    slot(3, {GasChannel(kCarbonDioxide, "Brewhouse", LIVE_ONLINE, 1), GasChannel(kPropane, "Forklift Bay", LIVE_ONLINE),
             GasChannel(kMethane, "Kitchen", LIVE_OFFLINE), UnusedChannel()});
    slot(5, {GasChannel(kMethane, "Compressor Hall", LIVE_ONLINE), GasChannel(kOxygen, "Compressor Hall", LIVE_ONLINE),
             GasChannel(kCarbonMonoxide, "Car Park", LIVE_OFFLINE), UnusedChannel()});
    return channels;
}

// Oxygen's zero sits at 20900 with a span reading of 0. Any other head zeroes at 0 and spans at
// half the range, so methane's range of 100000 gives a span and auto-cal of 50000. Only the RWGB
// head gets an LEL current (250); the rest get 0xFFFF.
CHANNEL_CALIBRATION FactoryCalibrationDefaults(const CHANNEL_SETTINGS& s)
{
    CHANNEL_CALIBRATION c{};
    const bool oxygen = s.s_sensorHead == HEAD_OXYGEN;
    c.s_calibratedMinimumSensorReading = 0;
    c.s_calibratedMaximumSensorReading = s.s_sensorRange;
    c.s_calibratedZeroSensorReading = oxygen ? 20900 : 0;
    c.s_calibratedSpanSensorReading = oxygen ? 0 : s.s_sensorRange / 2;
    c.s_calibratedAutoCal = c.s_calibratedSpanSensorReading;
    c.s_lelCurrent = s.s_sensorHead == HEAD_RWGB ? 250 : 0xFFFF;
    c.s_calibratedAdcZero = oxygen ? 19000 : 6500;
    c.s_calibratedAdcSpan = oxygen ? 6500 : 22500;
    c.s_calibrationReason = 0x80; // minimum and maximum set
    c.s_calibrationStatus = 2;
    return c;
}
