/*
 * Checks the configuration files that hold one board record per kind as key=value lines under
 * [General], ended by CR LF. Each golden pairs a record, first filled with 0xEE and then given
 * values at the edges of their types, with the exact lines a save must produce; loading those
 * lines must restore the keyed bytes and zero everything else. Further tests cover how numbers
 * that overflow their fields and long texts are cut, and saving into a file that already holds
 * other keys, sections and comments. They also cover refusing a file of another kind when the
 * whole kind is required, failed saves, and Python's configparser reading every kind.
 */
#include "config/ConfigFile.h"

#include <bit>
#include <cstring>
#include <vector>

#include "config/Cp1252.h"
#include "config/FixedText.h"
#include "protocol/RecordText.h"
#include "protocol/ScaledValue.h"
#include "test/config/ConfigTestSupport.h"

namespace {

// Fills every byte, padding and reserved fields included, so that bytes no key covers have a known
// value; a non-zero filler lets the read-back comparison tell copied bytes from cleared ones.
template <class R> R Filled(uint8_t reserved)
{
    R r;
    std::memset(&r, reserved, sizeof r);
    return r;
}

// Copies the object's raw bytes in host layout, padding included, which is the form SaveConfigFile
// takes for a record of a given kind.
template <class R> std::vector<uint8_t> BytesOf(const R& r)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    return {p, p + sizeof r};
}

MAIN_CONFIGURATION MainConfiguration()
{
    auto m = Filled<MAIN_CONFIGURATION>(0xEE);
    // The first 16 bytes of the record are taken as the four address arrays, four bytes each, in
    // the order the golden lists them: static address, subnet mask, gateway, DNS.
    const uint8_t ip[16] = {192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1, 8, 8, 4, 4};
    std::memcpy(&m, ip, sizeof ip);
    // m_configurationFlags comes first in the file although the address arrays come first in
    // memory, so a kind's key order is its own list, not byte order.
    m.m_configurationFlags = 29;
    m.m_masterModBusBaudRate = 2;
    m.m_masterModBusParity = 1;
    m.m_slaveModBusID = 247;
    m.m_slaveModBusBaudRate = 3;
    m.m_slaveModBusParity = 2;
    m.m_strobeInstalled = 1;
    m.m_buzzerSilence = 0;
    m.m_relayStatesNormal = 1;
    m.m_dataLogOverwrite = 1;
    m.m_timeoutSettings = 5;
    m.m_timeoutCalibration = 240;
    m.m_splashScreenTime = 255;
    m.m_removeCalGasTime = 30;
    m.m_dateTimeFormat = 1;
    // -1 comes out as "-1" in the golden, so this field is written as a signed number.
    m.m_timeZoneIndex = -1;
    m.m_mainRelaysMode = 1;
    m.m_relaysDeactivateMode = 3;
    return m;
}

SENSOR_CONFIGURATION SensorConfiguration()
{
    auto s = Filled<SENSOR_CONFIGURATION>(0xEE);
    auto* bytes = reinterpret_cast<uint8_t*>(&s);
    // Writes the first 64 bytes as 32 distinct 16-bit values from 60000 up, through memcpy since a
    // byte offset need not suit a uint16_t pointer; values above 32767 show that these keys are
    // read as unsigned.
    for (int o = 0; o < 64; o += 2) {
        const uint16_t v = static_cast<uint16_t>(60000 + o / 2);
        std::memcpy(bytes + o, &v, 2);
    }
    // Bytes 64 to 82 get 200 to 218, one distinct value each, so the golden shows which byte each
    // key maps to; m_adcNoiseToleranceReading420 is listed first yet holds 203, so here too the
    // file order is not the byte order.
    for (int o = 64; o <= 82; ++o)
        bytes[o] = static_cast<uint8_t>(200 + o - 64);
    return s;
}

MAIN_HARDWARE_SETTINGS MainHardwareSettings()
{
    auto h = Filled<MAIN_HARDWARE_SETTINGS>(0xEE);
    h.m_hardwareSettingsFlags = 0x8003;
    h.m_vddMinimumMillivolts = 3000;
    h.m_vddMaximumMillivolts = 3600;
    h.m_v24MinimumMillivolts = -100;
    h.m_v24MaximumMillivolts = 26000;
    h.m_temperatureMaximumDegreesC = 65535;
    h.m_temperatureDeltaDegreesC = 50;
    h.m_lowPowerEnterMillivolts = 10500;
    h.m_lowPowerExitMillivolts = 11500;
    h.m_vinMillivoltsOffsetAC = -250;
    h.m_vinMillivoltsOffsetDC = 0;
    h.m_vinMillivoltsOffsetBattery = -32768;
    h.m_keyClickFrequency = 4000;
    h.m_keyClickDuration = 40;
    h.m_batteryCheckMilliseconds = 60000;
    h.m_batteryChargingReduceVoltage = 13600;
    h.m_batteryChargingStopVoltage = 13800;
    h.m_batteryChargingMinimumFrequency = -1;
    h.m_batteryStopDelayWhenFullSeconds = 40000;
    h.m_batteryCheckDelayAfterFullSeconds = 3600;
    h.m_batteryCheckSamplesInAverage = 255;
    // The floats are written as their 32-bit patterns read as signed integers, so a load gives
    // back the exact float; the NumbersAndTextsAsTheyTravel test reads 1065353216 back as 1.0f.
    h.m_touchScreenCalibration = {1.0f, -1.0f, 0.5f, -2.5f};
    // The golden shows this unsigned id as a negative number: a 32-bit field with its top bit set
    // is written signed.
    h.m_sdcardId = 0xDEADBEEF;
    return h;
}

RELAY_HARDWARE_SETTINGS RelayHardwareSettings()
{
    auto h = Filled<RELAY_HARDWARE_SETTINGS>(0xEE);
    h.m_hardwareSettingsFlags = 1;
    h.m_vddMinimumMillivolts = 3000;
    h.m_vddMaximumMillivolts = 65535;
    // A minimum above its maximum is written as given; saving does not refuse values that
    // contradict each other.
    h.m_v24MinimumMillivolts = 40000;
    h.m_v24MaximumMillivolts = 26000;
    h.m_temperatureMaximumDegreesC = 700;
    h.m_temperatureDeltaDegreesC = 33000;
    return h;
}

SENSOR_HARDWARE_SETTINGS SensorHardwareSettings()
{
    auto h = Filled<SENSOR_HARDWARE_SETTINGS>(0xEE);
    h.m_hardwareSettingsFlags = 1;
    h.m_vddMinimumMillivolts = 3000;
    h.m_vddMaximumMillivolts = 3600;
    h.m_v24MinimumMillivolts = 20000;
    h.m_v24MaximumMillivolts = 50000;
    h.m_temperatureMaximumDegreesC = 700;
    h.m_temperatureDeltaDegreesC = 20;
    h.m_pidSampleRateLelCurrent = 65535;
    h.m_pidProportionalGainLelCurrent = -1000;
    // The gains take both 32-bit extremes, which the golden spells as 2147483647 and -2147483648.
    h.m_pidIntegralGainLelCurrent = 2147483647;
    h.m_pidDerivativeGainLelCurrent = INT32_MIN;
    h.m_pidProportionalLimitLelCurrent = 1;
    h.m_pidIntegralLimitLelCurrent = 0;
    h.m_pidDerivativeLimitLelCurrent = -7;
    return h;
}

CHANNEL_SETTINGS ChannelSettings()
{
    auto c = Filled<CHANNEL_SETTINGS>(0xEE);
    // Alarm members go in the order setpoint, on delay, off delay, trigger, type, strobe and a
    // reserved byte. The golden shows type 255 and trigger 255 as -1 but the Modbus address 255 as
    // 255, so those bytes differ in signedness.
    c.s_alarm[0] = {-250, 900, 3600, 1, 255, 2, 0xEE};
    c.s_alarm[1] = {17000, 59, 1800, 0, 1, 0, 0xEE};
    c.s_alarm[2] = {2147483647, -1, 0, 255, 0, 1, 0xEE};
    c.s_sensorDeadBand = 500;
    // The non-ASCII byte is written into the file as that single byte; only the Python test
    // converts it, from Windows-1252 to UTF-8.
    SetFixedText(c.s_location, "Caf\xE9 Boiler Room 1");
    SetFixedText(c.s_sensorGasName, "ABCDEFGHIJKLMNOPQRST"); // fills the field: no terminator
    SetFixedText(c.s_sensorUnitName, "% VOL");
    c.s_sensorRange = 25000;
    c.s_channelState = 2;
    c.s_sensorHead = 1;
    c.s_sensorFormat = 2;
    c.s_sensorNoiseFilter = 4;
    c.s_sensorZeroCorrection = 0;
    c.s_sensorZeroFollower = 255;
    c.s_channelStrobe = 3;
    c.s_modbusAddress = 255;
    return c;
}

CHANNEL_CALIBRATION ChannelCalibration()
{
    auto k = Filled<CHANNEL_CALIBRATION>(0xEE);
    k.s_installDate = 1704067200000; // 2024-01-01 00:00 UTC
    // -1 in the 64-bit calibrate date and INT32_MIN in the auto-cal field are written as plain
    // signed numbers.
    k.s_calibrateDate = -1;
    k.s_calibratedMinimumSensorReading = -5000;
    k.s_calibratedMaximumSensorReading = 100000;
    k.s_calibratedZeroSensorReading = 0;
    k.s_calibratedSpanSensorReading = 50000;
    k.s_calibratedAutoCal = INT32_MIN;
    k.s_lelCurrent = 65535;
    k.s_calibratedAdcZero = 40000;
    k.s_calibratedAdcSpan = 1234;
    k.s_calibratedAdcOffset = -5;
    return k;
}

struct Golden {
    ConfigFileKind kind;
    std::vector<uint8_t> record;
    // These are the lines in the order the file must hold them; GoldenText adds the section header
    // and the line ends.
    std::vector<const char*> lines; // after "[General]"
};

std::vector<Golden> Goldens()
{
    // The relay configuration has a single key, so it is built inline; 0xA5 shows as 165.
    auto relay = Filled<RELAY_CONFIGURATION>(0xEE);
    relay.m_relayNormalState = 0xA5;
    return {
        {ConfigFileKind::MainConfiguration,
         BytesOf(MainConfiguration()),
         {"m_configurationFlags=29", "m_ipStaticAddress_0=192", "m_ipStaticAddress_1=168", "m_ipStaticAddress_2=1",
          "m_ipStaticAddress_3=10", "m_ipSubnetMask_0=255", "m_ipSubnetMask_1=255", "m_ipSubnetMask_2=255",
          "m_ipSubnetMask_3=0", "m_ipGatewayAddress_0=192", "m_ipGatewayAddress_1=168", "m_ipGatewayAddress_2=1",
          "m_ipGatewayAddress_3=1", "m_ipDnsAddress_0=8", "m_ipDnsAddress_1=8", "m_ipDnsAddress_2=4",
          "m_ipDnsAddress_3=4", "m_masterModBusBaudRate=2", "m_masterModBusParity=1", "m_slaveModBusID=247",
          "m_slaveModBusBaudRate=3", "m_slaveModBusParity=2", "m_strobeInstalled=1", "m_buzzerSilence=0",
          "m_relayStatesNormal=1", "m_dataLogOverwrite=1", "m_timeoutSettings=5", "m_timeoutCalibration=240",
          "m_splashScreenTime=255", "m_removeCalGasTime=30", "m_dateTimeFormat=1", "m_timeZoneIndex=-1",
          "m_mainRelaysMode=1", "m_relaysDeactivateMode=3"}},
        {ConfigFileKind::RelayConfiguration, BytesOf(relay), {"m_relayNormalState=165"}},
        {ConfigFileKind::SensorConfiguration,
         BytesOf(SensorConfiguration()),
         {"m_configurationFlags=60000",
          "m_lelO2OffsetOxygenHead=60001",
          "m_lelO2OffsetRwgbHead=60002",
          "m_calibrationAdcMinimumZeroPreAmp=60003",
          "m_calibrationAdcMinimumZeroOxygen=60004",
          "m_calibrationAdcMinimumZeroRwgb=60005",
          "m_calibrationAdcDefaultZeroPreAmp=60006",
          "m_calibrationAdcDefaultZeroOxygen=60007",
          "m_calibrationAdcDefaultZeroRwgb=60008",
          "m_calibrationAdcMaximumZeroPreAmp=60009",
          "m_calibrationAdcMaximumZeroOxygen=60010",
          "m_calibrationAdcMaximumZeroRwgb=60011",
          "m_calibrationAdcMinimumSpanPreAmp=60012",
          "m_calibrationAdcMinimumSpanOxygen=60013",
          "m_calibrationAdcMinimumSpanRwgb=60014",
          "m_calibrationAdcDefaultSpanPreAmp=60015",
          "m_calibrationAdcDefaultSpanOxygen=60016",
          "m_calibrationAdcDefaultSpanRwgb=60017",
          "m_calibrationAdcMaximumSpanPreAmp=60018",
          "m_calibrationAdcMaximumSpanOxygen=60019",
          "m_calibrationAdcMaximumSpanRwgb=60020",
          "m_calibrationAdcMinimumSpreadPreAmp=60021",
          "m_calibrationAdcMinimumSpreadOxygen=60022",
          "m_calibrationAdcMinimumSpreadRwgb=60023",
          "m_sensorMissingAdcMinimumPreAmp=60024",
          "m_sensorMissingAdcMinimumOxygen=60025",
          "m_sensorMissingAdcMinimumRwgb=60026",
          "m_sensorMissingAdcMinimum420=60027",
          "m_sensorMissingAdcMaximumPreAmp=60028",
          "m_sensorMissingAdcMaximumOxygen=60029",
          "m_sensorMissingAdcMaximumRwgb=60030",
          "m_sensorMissingAdcMaximum420=60031",
          "m_adcNoiseToleranceReading420=203",
          "m_adcNoiseToleranceReadingPreamp=200",
          "m_adcNoiseToleranceReadingOxygen=201",
          "m_adcNoiseToleranceReadingRwgb=202",
          "m_adcTrendLimitReading420=207",
          "m_adcTrendLimitReadingPreamp=204",
          "m_adcTrendLimitReadingOxygen=205",
          "m_adcTrendLimitReadingRwgb=206",
          "m_adcFilterLengthReading=209",
          "m_adcStableSecondsReading=208",
          "m_adcSamplesPerSecondReading=210",
          "m_adcFilterLengthLelCurrentSense=214",
          "m_adcStableSecondsLelCurrentSense=213",
          "m_adcSamplesPerSecondLelCurrentSense=215",
          "m_adcNoiseToleranceLelCurrentSense=211",
          "m_adcTrendLimitLelCurrentSense=212",
          "m_warmupSeconds=216",
          "m_zeroFollowerMinutes=217",
          "m_zeroCorrectionMinutes=218"}},
        {ConfigFileKind::ChannelSettings,
         BytesOf(ChannelSettings()),
         {"s_alarm0_s_setpoint=-250", "s_alarm0_s_onDelay=900", "s_alarm0_s_offDelay=3600", "s_alarm0_s_trigger=1",
          "s_alarm0_s_type=-1", "s_alarm0_s_strobe=2", "s_alarm1_s_setpoint=17000", "s_alarm1_s_onDelay=59",
          "s_alarm1_s_offDelay=1800", "s_alarm1_s_trigger=0", "s_alarm1_s_type=1", "s_alarm1_s_strobe=0",
          "s_alarm2_s_setpoint=2147483647", "s_alarm2_s_onDelay=-1", "s_alarm2_s_offDelay=0", "s_alarm2_s_trigger=-1",
          "s_alarm2_s_type=0", "s_alarm2_s_strobe=1", "s_sensorDeadBand=500", "s_location=Caf\xE9 Boiler Room 1",
          "s_sensorGasName=ABCDEFGHIJKLMNOPQRST", "s_sensorUnitName=% VOL", "s_sensorRange=25000", "s_channelState=2",
          "s_sensorHead=1", "s_sensorFormat=2", "s_sensorNoiseFilter=4", "s_sensorZeroCorrection=0",
          "s_sensorZeroFollower=-1", "s_channelStrobe=3", "s_modbusAddress=255"}},
        {ConfigFileKind::MainHardwareSettings,
         BytesOf(MainHardwareSettings()),
         {"m_hardwareSettingsFlags=32771", "m_vddMinimumMillivolts=3000", "m_vddMaximumMillivolts=3600",
          "m_v24MinimumMillivolts=-100", "m_v24MaximumMillivolts=26000", "m_lowPowerEnterMillivolts=10500",
          "m_lowPowerExitMillivolts=11500", "m_vinMillivoltsOffsetAC=-250", "m_vinMillivoltsOffsetDC=0",
          "m_vinMillivoltsOffsetBattery=-32768", "m_temperatureMaximumDegreesC=65535", "m_temperatureDeltaDegreesC=50",
          "m_touchScreenCalibration.m_slopeX=1065353216", "m_touchScreenCalibration.m_offsetX=-1082130432",
          "m_touchScreenCalibration.m_slopeY=1056964608", "m_touchScreenCalibration.m_offsetY=-1071644672",
          "m_keyClickFrequency=4000", "m_keyClickDuration=40", "m_batteryCheckMilliseconds=60000",
          "m_batteryChargingReduceVoltage=13600", "m_batteryChargingStopVoltage=13800",
          "m_batteryChargingMinimumFrequency=-1", "m_batteryStopDelayWhenFullSeconds=40000",
          "m_batteryCheckDelayAfterFullSeconds=3600", "m_batteryCheckSamplesInAverage=255",
          "m_sdcardId=-559038737"}},
        {ConfigFileKind::RelayHardwareSettings,
         BytesOf(RelayHardwareSettings()),
         {"m_hardwareSettingsFlags=1", "m_vddMinimumMillivolts=3000", "m_vddMaximumMillivolts=65535",
          "m_v24MinimumMillivolts=40000", "m_v24MaximumMillivolts=26000", "m_temperatureMaximumDegreesC=700",
          "m_temperatureDeltaDegreesC=33000"}},
        {ConfigFileKind::SensorHardwareSettings,
         BytesOf(SensorHardwareSettings()),
         {"m_hardwareSettingsFlags=1", "m_vddMinimumMillivolts=3000", "m_vddMaximumMillivolts=3600",
          "m_v24MinimumMillivolts=20000", "m_v24MaximumMillivolts=50000", "m_temperatureMaximumDegreesC=700",
          "m_temperatureDeltaDegreesC=20", "m_pidSampleRateLelCurrent=65535", "m_pidProportionalGainLelCurrent=-1000",
          "m_pidIntegralGainLelCurrent=2147483647", "m_pidDerivativeGainLelCurrent=-2147483648",
          "m_pidProportionalLimitLelCurrent=1", "m_pidIntegralLimitLelCurrent=0", "m_pidDerivativeLimitLelCurrent=-7"}},
        {ConfigFileKind::ChannelCalibration,
         BytesOf(ChannelCalibration()),
         {"s_calibratedMinimumSensorReading=-5000", "s_calibratedMaximumSensorReading=100000",
          "s_calibratedZeroSensorReading=0", "s_calibratedSpanSensorReading=50000",
          "s_calibratedAutoCal=-2147483648", "s_lelCurrent=65535", "s_calibratedAdcZero=40000",
          "s_calibratedAdcSpan=1234", "s_calibratedAdcOffset=-5", "s_installDate=1704067200000",
          "s_calibrateDate=-1"}},
    };
}

std::string GoldenText(const Golden& g)
{
    // The exact text a save must produce: the header and each line ended by CR LF, with no blank
    // line at the end.
    std::string text = "[General]\r\n";
    for (const char* line : g.lines)
        text += std::string(line) + "\r\n";
    return text;
}

// What a read-back must equal: the written record with every byte no key covers zeroed.
std::vector<uint8_t> KeyedBytesOnly(const Golden& g)
{
    std::vector<uint8_t> expected(g.record.size(), 0);
    // Each key's span, taken from the kind's table by offset and size, is copied from the written
    // record; the 0xEE reserved and padding bytes therefore differ from the expected zero unless
    // the load clears them.
    for (const ConfigKey& key : ConfigFileKindAt(g.kind).keys)
        std::memcpy(expected.data() + key.offset, g.record.data() + key.offset, key.size);
    return expected;
}

TEST(ConfigFile, EachKindIsWrittenByteExact)
{
    CTestFolder folder;
    for (const Golden& g : Goldens()) {
        const ConfigFileKindInfo& info = ConfigFileKindAt(g.kind);
        const std::string path = folder / (std::string(info.defaultBaseName) + "." + info.extension);
        // Removing the file first makes the save write a new file; a save into an existing file
        // keeps what it already held, as the foreign-file test shows, and would not match the
        // golden. SaveConfigFile returns an error that is empty on success, hence ASSERT_FALSE.
        std::filesystem::remove(path);
        ASSERT_FALSE(SaveConfigFile(path, g.kind, g.record)) << info.name;
        EXPECT_EQ(ReadBytes(path), GoldenText(g)) << info.name;
    }
}

TEST(ConfigFile, ReadingBackRestoresEveryKeyedFieldAndZeroesTheRest)
{
    CTestFolder folder;
    for (const Golden& g : Goldens()) {
        const std::string path = folder / "file";
        WriteBytes(path, GoldenText(g));
        // 0x55 in every byte of the target shows that the load clears bytes no key covers instead
        // of leaving them; WholeKind would refuse the file if one of the kind's keys were missing.
        std::vector<uint8_t> read(g.record.size(), 0x55);
        ASSERT_FALSE(LoadConfigFile(path, g.kind, read, ConfigFileCheck::WholeKind)) << ConfigFileKindAt(g.kind).name;
        EXPECT_EQ(read, KeyedBytesOnly(g)) << ConfigFileKindAt(g.kind).name;
    }
}

TEST(ConfigFile, NumbersAndTextsAsTheyTravel)
{
    MAIN_HARDWARE_SETTINGS h{};
    // Float keys carry the bit pattern, -1 into the 32-bit id gives all ones, and 300 and 70000
    // overflow their fields and keep only their low bits.
    CIniFile ini("[General]\r\nm_touchScreenCalibration.m_slopeX=1065353216\r\n"
                 "m_touchScreenCalibration.m_offsetX=-1082130432\r\nm_sdcardId=-1\r\n"
                 "m_batteryCheckSamplesInAverage=300\r\nm_vddMinimumMillivolts=70000\r\n");
    ReadConfigRecord(ini, ConfigFileKind::MainHardwareSettings, std::span(reinterpret_cast<uint8_t*>(&h), sizeof h));
    EXPECT_EQ(h.m_touchScreenCalibration.m_slopeX, 1.0f);
    EXPECT_EQ(h.m_touchScreenCalibration.m_offsetX, -1.0f);
    EXPECT_EQ(h.m_sdcardId, 0xFFFFFFFFu);
    EXPECT_EQ(h.m_batteryCheckSamplesInAverage, 44); // 300 keeps its low 8 bits
    // 70000 keeps its low 16 bits, 70000 - 65536 = 4464, read as int16.
    EXPECT_EQ(h.m_vddMinimumMillivolts, static_cast<int16_t>(70000 & 0xFFFF));

    CHANNEL_SETTINGS c{};
    // The location takes at most 20 characters and the unit name 6, so the 30 L's come back as 20
    // and "ppm-long" as "ppm-lo"; -1 for an alarm type is stored as 255.
    CIniFile texts(std::string("[General]\r\ns_alarm0_s_type=-1\r\ns_location=") + std::string(30, 'L') +
                   "\r\ns_sensorUnitName=ppm-long\r\ns_sensorGasName=Ammonia\r\n");
    ReadConfigRecord(texts, ConfigFileKind::ChannelSettings, std::span(reinterpret_cast<uint8_t*>(&c), sizeof c));
    EXPECT_EQ(c.s_alarm[0].s_type, 255);
    EXPECT_EQ(FixedText(c.s_location), std::string(20, 'L'));
    EXPECT_EQ(FixedText(c.s_sensorGasName), "Ammonia");
    EXPECT_EQ(FixedText(c.s_sensorUnitName), "ppm-lo");

    // A full 20-character location comes back alone, nothing of the gas name after it.
    CHANNEL_SETTINGS full{};
    SetFixedText(full.s_location, "12345678901234567890");
    SetFixedText(full.s_sensorGasName, "Methane");
    CIniFile written;
    // The location fills its field with no terminator, so the write must stop at the field's size
    // instead of reading on to the next zero byte.
    WriteConfigRecord(written, ConfigFileKind::ChannelSettings, std::span(reinterpret_cast<const uint8_t*>(&full), sizeof full));
    EXPECT_EQ(written.String("General", "s_location"), "12345678901234567890");
}

TEST(ConfigFile, SavingIntoAForeignFileKeepsItsKeysAndComments)
{
    CTestFolder folder;
    const std::string path = folder / "QelSensorConfig1.QelSensorConfig";
    const auto sensor = SensorConfiguration();
    // This overload takes the kind from the record's type.
    ASSERT_FALSE(SaveConfigFile(path, sensor));
    std::string text = ReadBytes(path);
    // A leading comment line and a second section are put around the saved text to see that a
    // later save keeps both.
    text = "; site 4\r\n" + text + "\r\n[Notes]\r\nwho=tech\r\n";
    WriteBytes(path, text);

    const auto channel = ChannelSettings();
    ASSERT_FALSE(SaveConfigFile(path, channel));
    const std::string after = ReadBytes(path);
    // The channel keys go after the m_ keys, in the same section, before the blank line.
    const std::string general = after.substr(0, after.find("\r\n\r\n[Notes]"));
    // rfind at position 0 tests that the text still starts with the comment, the header and the
    // first sensor key, unchanged.
    EXPECT_EQ(general.rfind("; site 4\r\n[General]\r\nm_configurationFlags=60000\r\n", 0), 0u);
    EXPECT_LT(general.find("m_zeroCorrectionMinutes=218"), general.find("s_alarm0_s_setpoint=-250"));
    EXPECT_NE(general.find("s_modbusAddress=255"), std::string::npos);
    EXPECT_NE(after.find("\r\n\r\n[Notes]\r\nwho=tech\r\n"), std::string::npos);

    // Both records read back from the shared file; saving again changes nothing.
    SENSOR_CONFIGURATION s2{};
    CHANNEL_SETTINGS c2{};
    ASSERT_FALSE(LoadConfigFile(path, s2, ConfigFileCheck::WholeKind));
    ASSERT_FALSE(LoadConfigFile(path, c2, ConfigFileCheck::WholeKind));
    EXPECT_EQ(s2.m_zeroCorrectionMinutes, 218);
    EXPECT_EQ(c2.s_alarm[0].s_setpoint, -250);
    // Saving the same channel values into a file that already holds their keys must reproduce the
    // file byte for byte: nothing is added or moved.
    ASSERT_FALSE(SaveConfigFile(path, c2));
    EXPECT_EQ(ReadBytes(path), after);
}

TEST(ConfigFile, AFileOfAnotherKindIsRefusedForUnattendedUse)
{
    CTestFolder folder;
    // A channel settings file is saved under a sensor configuration name, so the sensor loads
    // below meet only keys of another kind.
    const std::string path = folder / "channel.QelSensorConfig";
    ASSERT_FALSE(SaveConfigFile(path, ChannelSettings()));

    // A dialog shows what the file holds: zeros.
    auto sensor = Filled<SENSOR_CONFIGURATION>(0x55);
    // Without WholeKind the load succeeds and every byte is zero, because no sensor key is found
    // and bytes no key covers are cleared.
    ASSERT_FALSE(LoadConfigFile(path, sensor));
    EXPECT_EQ(BytesOf(sensor), std::vector<uint8_t>(sizeof sensor, 0));

    // A board write refuses it and leaves the record alone.
    sensor = Filled<SENSOR_CONFIGURATION>(0x55);
    // With WholeKind the same file is an error, and the 0x55 bytes show the record was left as it
    // was.
    auto error = LoadConfigFile(path, sensor, ConfigFileCheck::WholeKind);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), path + " is not a sensor configuration file: none of its keys is in section [General].");
    EXPECT_EQ(BytesOf(sensor), BytesOf(Filled<SENSOR_CONFIGURATION>(0x55)));

    // One relay key and only the first sensor key: the error names the first sensor key that is
    // missing in the kind's order, not the key of the other kind.
    WriteBytes(path, "[General]\r\nm_relayNormalState=1\r\nm_configurationFlags=1\r\n");
    error = LoadConfigFile(path, sensor, ConfigFileCheck::WholeKind);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), path + " is not a complete sensor configuration file: key m_lelO2OffsetOxygenHead is missing.");

    // A file that does not exist fails even without WholeKind.
    error = LoadConfigFile(folder / "none.QelMainConfig", sensor);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), "Could not read " + (folder / "none.QelMainConfig") + ".");
}

TEST(ConfigFile, AFailedSaveLeavesTheOldFile)
{
    CTestFolder folder;
    // The missing folder is not created, so the save fails with the path in its message.
    const std::string path = folder / "missing/a.QelMainConfig";
    auto error = SaveConfigFile(path, MainConfiguration());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), "Could not save data in " + path + ".");

    // An existing file that cannot be read is not overwritten with only our keys.
    const std::string dir = folder / "dir.QelMainConfig";
    std::filesystem::create_directory(dir);
    // The path is an existing folder that cannot be read as a file; the save returns an error
    // instead of replacing it with a file holding only the record's keys.
    EXPECT_TRUE(SaveConfigFile(dir, MainConfiguration()));
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(ConfigFile, PythonConfigparserReadsEveryKind)
{
    CTestFolder folder;
    std::string args, expected;
    int n = 0;
    // Every golden is saved to its own file; expected collects a header line per file and that
    // golden's lines turned into UTF-8, the form the script prints.
    for (const Golden& g : Goldens()) {
        const std::string path = folder / ("kind" + std::to_string(n++));
        ASSERT_FALSE(SaveConfigFile(path, g.kind, g.record));
        args += " " + path;
        expected += "== " + path + "\n";
        for (const char* line : g.lines)
            expected += Cp1252ToUtf8(line) + "\n";
    }
    bool ok = false;
    // The script reads each file as Windows-1252 without newline translation, keeps key case
    // through optionxform, and in strict mode rejects duplicate keys or sections. It asserts that
    // General is the only section, then prints each key and value as UTF-8.
    const std::string peer = RunPython("import configparser, sys\n"
                                       "for path in sys.argv[1:]:\n"
                                       "    p = configparser.ConfigParser(interpolation=None, strict=True)\n"
                                       "    p.optionxform = str\n"
                                       "    with open(path, encoding='cp1252', newline='') as f:\n"
                                       "        p.read_file(f)\n"
                                       "    assert p.sections() == ['General'], p.sections()\n"
                                       "    sys.stdout.buffer.write(('== ' + path + '\\n').encode())\n"
                                       "    for k, v in p['General'].items():\n"
                                       "        sys.stdout.buffer.write((k + '=' + v + '\\n').encode('utf-8'))\n",
                                       args, &ok);
    // ok is false when the script did not run cleanly; its output is streamed to show why.
    ASSERT_TRUE(ok) << peer;
    EXPECT_EQ(peer, expected);
}

TEST(ConfigFile, SensorFilterDurations)
{
    // A second argument of 0 gives 0 seconds whatever the length.
    EXPECT_EQ(FilterDurationSeconds(FilterLengthShown(0), 12), 21);
    EXPECT_EQ(FilterDurationSeconds(128, 0), 0);
}

} // namespace
