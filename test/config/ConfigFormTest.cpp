// The device configuration and hardware settings forms: what each control shows of its record,
// the record the controls build (from zero bytes, with the volts and degrees conversions), the
// refusals in the dialogs' order with their texts and controls, and that a whole-record check
// refuses exactly what the form refuses.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <vector>

#include "config/ConfigForm.h"
#include "protocol/CommandSet.h"
#include "protocol/DateTime.h"

namespace {

// The six kinds that have a form, walked by the structural test and the record-check test;
// ConfigFileKind::ChannelSettings is left out because ConfigFormOf returns null for it.
const ConfigFileKind kFormKinds[] = {
    ConfigFileKind::MainConfiguration,    ConfigFileKind::RelayConfiguration,    ConfigFileKind::SensorConfiguration,
    ConfigFileKind::MainHardwareSettings, ConfigFileKind::RelayHardwareSettings, ConfigFileKind::SensorHardwareSettings,
};

// Copies the object representation of `record` byte for byte, so the vector's size is always
// sizeof(R) and padding bytes come along as they are.
template <class R> std::vector<uint8_t> Bytes(const R& record)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return {p, p + sizeof record};
}

// Precondition: `bytes` holds at least sizeof(R) bytes, because memcpy reads that many whatever
// the vector's size.
template <class R> R RecordOf(const std::vector<uint8_t>& bytes)
{
    R r;
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

// The entries a dialog holds after it was filled from `record`.
std::vector<ConfigFormEntry> Shown(const ConfigForm& form, std::span<const uint8_t> record)
{
    // Edits get the field's text and choice -1; check boxes and combos get an empty text and their
    // choice, the same shape Take expects back.
    std::vector<ConfigFormEntry> entries;
    // Entries line up index for index with form.fields, which is what Set, Choose and the
    // entries[9] access below rely on.
    for (const ConfigField& field : form.fields)
        entries.push_back(IsConfigEdit(field) ? ConfigFormEntry{ConfigFieldText(form, field, record), -1}
                                              : ConfigFormEntry{{}, ConfigFieldChoice(form, field, record)});
    return entries;
}

// Replaces the text of the first field whose control matches; `entries` must come from Shown on
// the same form so the indices agree.
void Set(const ConfigForm& form, std::vector<ConfigFormEntry>& entries, int control, const std::string& text)
{
    for (std::size_t i = 0; i < form.fields.size(); ++i)
        if (form.fields[i].control == control) {
            entries[i].text = text;
            return;
        }
    // FAIL() records a fatal failure and returns from this void helper only, so the calling test
    // keeps running with the entries unchanged.
    FAIL() << "no control " << control;
}

// Same search as Set, but stores a check-box state or combo index; -1 stands for a combo with
// nothing selected.
void Choose(const ConfigForm& form, std::vector<ConfigFormEntry>& entries, int control, int choice)
{
    for (std::size_t i = 0; i < form.fields.size(); ++i)
        if (form.fields[i].control == control) {
            entries[i].choice = choice;
            return;
        }
    FAIL() << "no control " << control;
}

std::vector<uint8_t> Take(const ConfigForm& form, const std::vector<ConfigFormEntry>& entries,
                          std::span<const uint8_t> shown, std::optional<ConfigRecordProblem>* problem = nullptr)
{
    // The output is prefilled with 0xEE so a refused take can be seen to have written nothing, and
    // a built record shows every byte it zeroed or set.
    std::vector<uint8_t> record(ConfigFileKindAt(form.kind).recordSize, 0xEE);
    auto p = TakeConfigForm(form, entries, shown, record);
    // With no `problem` pointer the caller expects success; the streamed message is only evaluated
    // when the expectation fails, that is when `p` holds a problem.
    if (problem)
        *problem = p;
    else
        EXPECT_FALSE(p) << p->label << ": " << p->message;
    return record;
}

// Records that pass every check: what a technician would leave unchanged.
MAIN_CONFIGURATION GoodMainConfiguration()
{
    // Value-initialisation zeroes every other member; only the fields whose zero would be refused
    // get a value. Time zone -1 shows as an unselected combo.
    MAIN_CONFIGURATION c{};
    c.m_timeoutSettings = 5;
    c.m_timeoutCalibration = 30;
    c.m_splashScreenTime = 10;
    c.m_removeCalGasTime = 60;
    c.m_timeZoneIndex = -1;
    return c;
}

MAIN_HARDWARE_SETTINGS GoodMainHardware()
{
    MAIN_HARDWARE_SETTINGS h{};
    // Millivolts: 3135 shows as "3.135" and 3465 as "3.465", inside the 1 to 4 volt range the
    // dialog enforces.
    h.m_vddMinimumMillivolts = 3135;
    h.m_vddMaximumMillivolts = 3465;
    h.m_v24MinimumMillivolts = 20000;
    h.m_v24MaximumMillivolts = 28000;
    // Tenths of a degree: 650 is 65.0 degrees, and 50 is a delta of 5.0.
    h.m_temperatureMaximumDegreesC = 650;
    h.m_temperatureDeltaDegreesC = 50;
    h.m_batteryChargingStopVoltage = 13800;
    h.m_batteryChargingReduceVoltage = 13500;
    h.m_batteryCheckDelayAfterFullSeconds = 3600;
    h.m_batteryCheckMilliseconds = 1000;
    h.m_batteryChargingMinimumFrequency = 500;
    h.m_batteryStopDelayWhenFullSeconds = 600;
    h.m_batteryCheckSamplesInAverage = 16;
    h.m_lowPowerEnterMillivolts = 11500;
    // The four calibration floats; control 1038 shows the first (0.0625) and 1041 the last
    // (-9.75).
    h.m_touchScreenCalibration = {0.0625f, -12.5f, 0.0469f, -9.75f};
    return h;
}

SENSOR_CONFIGURATION GoodSensorConfiguration()
{
    SENSOR_CONFIGURATION c{};
    c.m_lelO2OffsetOxygenHead = 2048;
    c.m_lelO2OffsetRwgbHead = 1024;
    // Sets twelve one-byte tolerance, trend and stable-seconds fields to 5 through pointers, a
    // value inside each of their ranges.
    for (uint8_t* b : {&c.m_adcNoiseToleranceReadingPreamp, &c.m_adcNoiseToleranceReadingOxygen,
                       &c.m_adcNoiseToleranceReadingRwgb, &c.m_adcNoiseToleranceReading420, &c.m_adcTrendLimitReadingPreamp,
                       &c.m_adcTrendLimitReadingOxygen, &c.m_adcTrendLimitReadingRwgb, &c.m_adcTrendLimitReading420,
                       &c.m_adcStableSecondsReading, &c.m_adcNoiseToleranceLelCurrentSense,
                       &c.m_adcTrendLimitLelCurrentSense, &c.m_adcStableSecondsLelCurrentSense})
        *b = 5;
    // 32 and 128 are inside the 1 to 128 filter-length range; 10 and 12 are inside the 1 to 12
    // samples-per-second range.
    c.m_adcFilterLengthReading = 32;
    c.m_adcSamplesPerSecondReading = 10;
    c.m_adcFilterLengthLelCurrentSense = 128;
    c.m_adcSamplesPerSecondLelCurrentSense = 12;
    return c;
}

// A passing record for each form kind; the relay configuration comes out of the default case as
// all zero bytes, which the record check also accepts.
std::vector<uint8_t> Good(ConfigFileKind kind)
{
    switch (kind) {
    case ConfigFileKind::MainConfiguration: return Bytes(GoodMainConfiguration());
    case ConfigFileKind::SensorConfiguration: return Bytes(GoodSensorConfiguration());
    case ConfigFileKind::MainHardwareSettings: return Bytes(GoodMainHardware());
    case ConfigFileKind::RelayHardwareSettings: {
        // The relay and sensor boards take minimum voltages from 2 V and temperatures from 2
        // degrees, so 3000 mV and 700 tenths are inside their ranges.
        RELAY_HARDWARE_SETTINGS h{};
        h.m_vddMinimumMillivolts = 3000;
        h.m_vddMaximumMillivolts = 3600;
        h.m_v24MinimumMillivolts = 20000;
        h.m_v24MaximumMillivolts = 28000;
        h.m_temperatureMaximumDegreesC = 700;
        h.m_temperatureDeltaDegreesC = 50;
        return Bytes(h);
    }
    case ConfigFileKind::SensorHardwareSettings: {
        SENSOR_HARDWARE_SETTINGS h{};
        h.m_vddMinimumMillivolts = 3000;
        h.m_vddMaximumMillivolts = 3600;
        h.m_v24MinimumMillivolts = 20000;
        h.m_v24MaximumMillivolts = 28000;
        h.m_temperatureMaximumDegreesC = 700;
        h.m_temperatureDeltaDegreesC = 50;
        h.m_pidSampleRateLelCurrent = 100;
        // A negative gain is kept here; this field's range is the signed 32-bit one its refusal
        // row shows.
        h.m_pidProportionalGainLelCurrent = -1200;
        return Bytes(h);
    }
    default: return std::vector<uint8_t>(ConfigFileKindAt(kind).recordSize);
    }
}

// Checks the form tables themselves: every field key exists in its record's layout, no control
// appears twice in one dialog, and no edit's range is reversed.
TEST(ConfigForm, EveryControlNamesAFieldOfItsRecordOnce)
{
    for (ConfigFileKind kind : kFormKinds) {
        const ConfigForm* form = ConfigFormOf(kind);
        ASSERT_TRUE(form);
        SCOPED_TRACE(ConfigFileKindAt(kind).name);
        std::map<int, int> controls;
        for (const ConfigField& field : form->fields) {
            EXPECT_TRUE(FindConfigKey(kind, field.key)) << field.key;
            // The map counts uses of each control number; the first use makes the count 1, and any
            // repeat fails.
            EXPECT_EQ(++controls[field.control], 1) << "control " << field.control;
            if (IsConfigEdit(field)) {
                EXPECT_LE(field.min, field.max) << field.label;
            }
        }
        // Every form pairs its read command with the write command numbered one above it.
        EXPECT_EQ(form->writeCommand, form->readCommand + 1);
    }
    EXPECT_EQ(ConfigFormOf(ConfigFileKind::ChannelSettings), nullptr);
    EXPECT_EQ(ConfigFormOf(ConfigFileKind::MainConfiguration)->defaultsAction, DEVICE_ACTION_CONFIGURATION_DEFAULTS);
    EXPECT_EQ(ConfigFormOf(ConfigFileKind::SensorHardwareSettings)->defaultsAction, DEVICE_ACTION_HARDWARE_DEFAULTS);
    // The time-zone combo on control 1815 offers exactly TIMEZONE_TOTAL items.
    EXPECT_EQ(FindConfigField(*ConfigFormOf(ConfigFileKind::MainConfiguration), 1815)->choices.size(),
              static_cast<std::size_t>(TIMEZONE_TOTAL));
}

// What every control shows of a record the board sent.
TEST(ConfigForm, ControlsShowTheirFieldsConverted)
{
    // Values chosen to show each conversion: 3300 mV shows "3.3" with trailing zeros dropped, 455
    // tenths shows "45" (the tenth is cut off, not rounded), and -1 mV shows "-0.001".
    MAIN_HARDWARE_SETTINGS h = GoodMainHardware();
    h.m_vddMinimumMillivolts = 3300;
    h.m_temperatureMaximumDegreesC = 455;
    // 0x0005 sets bits 0 and 2; controls 1005 and 1715 show 1 and control 1006 shows 0, as the
    // rows below expect.
    h.m_hardwareSettingsFlags = 0x0005;
    // Shown as an unsigned decimal: 0xF0000001 is 4026531841.
    h.m_sdcardId = 0xF0000001;
    h.m_lowPowerExitMillivolts = -1;
    SENSOR_CONFIGURATION s = GoodSensorConfiguration();
    // A zero LEL filter length shows as "256", as row 1650 expects.
    s.m_adcFilterLengthLelCurrentSense = 0;
    s.m_calibrationAdcDefaultSpanPreAmp = 65535;
    MAIN_CONFIGURATION m = GoodMainConfiguration();
    m.m_timeZoneIndex = 63;
    // A combo whose stored value has no item shows nothing selected (-1).
    m.m_slaveModBusBaudRate = 4; // no such item
    RELAY_CONFIGURATION r{};
    // 0xA5 is bits 0, 2, 5 and 7; the rows and the build below match control 1518 + n showing bit
    // n for the controls they test.
    r.m_relayNormalState = 0xA5;

    const struct {
        ConfigFileKind kind;
        std::vector<uint8_t> record;
        int control;
        const char* text; // an edit's text, or nullptr
        int choice;       // a check box's or combo's state
    } rows[] = {
        {ConfigFileKind::MainHardwareSettings, Bytes(h), 1539, "3.3", 0},
        {ConfigFileKind::MainHardwareSettings, Bytes(h), 1540, "3.465", 0},
        {ConfigFileKind::MainHardwareSettings, Bytes(h), 1543, "45", 0},
        {ConfigFileKind::MainHardwareSettings, Bytes(h), 1036, "4026531841", 0},
        {ConfigFileKind::MainHardwareSettings, Bytes(h), 1035, "-0.001", 0},
        {ConfigFileKind::MainHardwareSettings, Bytes(h), 1038, "0.0625", 0},
        {ConfigFileKind::MainHardwareSettings, Bytes(h), 1041, "-9.75", 0},
        {ConfigFileKind::MainHardwareSettings, Bytes(h), 1005, nullptr, 1},
        {ConfigFileKind::MainHardwareSettings, Bytes(h), 1006, nullptr, 0},
        {ConfigFileKind::MainHardwareSettings, Bytes(h), 1715, nullptr, 1},
        {ConfigFileKind::SensorConfiguration, Bytes(s), 1650, "256", 0},
        {ConfigFileKind::SensorConfiguration, Bytes(s), 1647, "32", 0},
        {ConfigFileKind::SensorConfiguration, Bytes(s), 1664, "65535", 0},
        {ConfigFileKind::MainConfiguration, Bytes(m), 1815, nullptr, 63},
        {ConfigFileKind::MainConfiguration, Bytes(m), 1822, nullptr, -1},
        {ConfigFileKind::MainConfiguration, Bytes(GoodMainConfiguration()), 1815, nullptr, -1},
        {ConfigFileKind::RelayConfiguration, Bytes(r), 1518, nullptr, 1},
        {ConfigFileKind::RelayConfiguration, Bytes(r), 1519, nullptr, 0},
        {ConfigFileKind::RelayConfiguration, Bytes(r), 1520, nullptr, 1},
        {ConfigFileKind::RelayConfiguration, Bytes(r), 1522, nullptr, 0},
        {ConfigFileKind::RelayConfiguration, Bytes(r), 1523, nullptr, 1},
        {ConfigFileKind::RelayConfiguration, Bytes(r), 1525, nullptr, 1},
    };
    // Each row looks its control up in its own dialog, since the same control number appears on
    // several forms with different meanings.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control);
        const ConfigForm& form = *ConfigFormOf(row.kind);
        const ConfigField* field = FindConfigField(form, row.control);
        ASSERT_TRUE(field);
        if (row.text)
            EXPECT_EQ(ConfigFieldText(form, *field, row.record), row.text);
        else
            EXPECT_EQ(ConfigFieldChoice(form, *field, row.record), row.choice);
    }
}

// The record built from the controls: only what the controls say, from zero bytes.
TEST(ConfigForm, TheRecordIsBuiltFromZeroBytesWithTheConversions)
{
    const ConfigForm& hw = *ConfigFormOf(ConfigFileKind::MainHardwareSettings);
    MAIN_HARDWARE_SETTINGS board = GoodMainHardware();
    // The low three bits are clear, so only check boxes the test sets can reach the built flags,
    // and every bit no control shows must come out zero.
    board.m_hardwareSettingsFlags = 0xFFF8; // bits no check box shows
    std::memset(board.m_reserved68, 0x5A, sizeof board.m_reserved68);
    auto entries = Shown(hw, Bytes(board));
    // Volts are cut to whole millivolts: 3.3337 V gives 3333, not 3334.
    Set(hw, entries, 1539, "3.3337");
    Set(hw, entries, 1543, "45");
    // Text after the number is ignored: "2 degrees" reads as 2.0 degrees, stored as 20 tenths.
    Set(hw, entries, 1544, "2 degrees");
    Set(hw, entries, 1037, "-10000");
    Set(hw, entries, 1036, "4294967295");
    Set(hw, entries, 1040, "1.5");
    Choose(hw, entries, 1006, 1);
    // The shown record is passed so unchanged controls can keep the board's values.
    const auto built = RecordOf<MAIN_HARDWARE_SETTINGS>(Take(hw, entries, Bytes(board)));
    EXPECT_EQ(built.m_vddMinimumMillivolts, 3333);
    EXPECT_EQ(built.m_temperatureMaximumDegreesC, 450);
    EXPECT_EQ(built.m_temperatureDeltaDegreesC, 20);
    EXPECT_EQ(built.m_vinMillivoltsOffsetAC, -10000);
    EXPECT_EQ(built.m_sdcardId, 0xFFFFFFFFu);
    EXPECT_EQ(built.m_touchScreenCalibration.m_slopeY, 1.5f);
    // Every check box shows 0 under 0xFFF8, and choosing 1006 alone builds 0x0002.
    EXPECT_EQ(built.m_hardwareSettingsFlags, 0x0002);
    EXPECT_EQ(built.m_vddMaximumMillivolts, 3465) << "unchanged controls keep their values";
    // Reserved bytes are rebuilt as zero whatever the board sent, 0x5A here.
    for (uint8_t b : built.m_reserved68)
        EXPECT_EQ(b, 0);

    const ConfigForm& relay = *ConfigFormOf(ConfigFileKind::RelayConfiguration);
    auto relays = Shown(relay, Bytes(RELAY_CONFIGURATION{}));
    for (int control : {1518, 1520, 1523, 1525})
        Choose(relay, relays, control, 1);
    // An empty shown span is allowed; the relay record is 60 bytes, its first the relay-state bits
    // and the other 59 zero.
    const auto relayBytes = Take(relay, relays, {});
    EXPECT_EQ(relayBytes[0], 0xA5);
    EXPECT_EQ(std::vector<uint8_t>(relayBytes.begin() + 1, relayBytes.end()), std::vector<uint8_t>(59, 0));

    const ConfigForm& main = *ConfigFormOf(ConfigFileKind::MainConfiguration);
    MAIN_CONFIGURATION shown = GoodMainConfiguration();
    // All sixteen flag bits are shown set, so the built value shows which bits the dialog has
    // controls for.
    shown.m_configurationFlags = 0xFFFF;
    auto mainEntries = Shown(main, Bytes(shown));
    Set(main, mainEntries, 1636, "10");
    Set(main, mainEntries, 1651, "254");
    Choose(main, mainEntries, 1815, 27);
    // A combo left unselected writes 255 into its byte, checked at 293.
    Choose(main, mainEntries, 1823, -1); // nothing selected
    Choose(main, mainEntries, 1716, 0);
    const auto mainBuilt = RecordOf<MAIN_CONFIGURATION>(Take(main, mainEntries, Bytes(shown)));
    EXPECT_EQ(mainBuilt.m_ipStaticAddress[0], 10);
    EXPECT_EQ(mainBuilt.m_ipDnsAddress[3], 254);
    EXPECT_EQ(mainBuilt.m_timeZoneIndex, 27);
    EXPECT_EQ(mainBuilt.m_slaveModBusParity, 255);
    // 0x001D is bits 0, 2, 3 and 4: the shown bits with controls stay set, 1716 cleared bit 1, and
    // bits 5 to 15 have no control.
    EXPECT_EQ(mainBuilt.m_configurationFlags, 0x001D) << "bits 5 to 15 zero, bit 1 cleared";
}

// Every millivolt value the board can hold comes back unchanged from a dialog left alone, and
// every three-decimal voltage typed is the millivolts written (single-precision arithmetic
// missed by one for 740 of them: 1.004 V became 1003 mV).
TEST(ConfigForm, VoltsSurviveTheirWayThroughTheDialog)
{
    const ConfigForm& hw = *ConfigFormOf(ConfigFileKind::MainHardwareSettings);
    const ConfigField& exit = *FindConfigField(hw, 1035);
    MAIN_HARDWARE_SETTINGS h = GoodMainHardware();
    const auto base = Shown(hw, Bytes(h));
    int wrong = 0;
    // Walks every int16 value from -32768 to 32767 through show, type and take; taking with an
    // empty shown span makes each value come from the text.
    for (int mv = -32768; mv <= 32767; ++mv) {
        h.m_lowPowerExitMillivolts = static_cast<int16_t>(mv);
        auto entries = base;
        Set(hw, entries, 1035, ConfigFieldText(hw, exit, Bytes(h)));
        if (RecordOf<MAIN_HARDWARE_SETTINGS>(Take(hw, entries, {})).m_lowPowerExitMillivolts != mv)
            ++wrong;
    }
    // Any miss is counted rather than reported one by one, which would flood the output across
    // 65536 values.
    EXPECT_EQ(wrong, 0);
    const struct {
        const char* typed;
        int16_t millivolts;
    } rows[] = {{"1.004", 1004}, {"4.095", 4095}, {"32.767", 32767}, {"3.3337", 3333}, {"3.3", 3300},
                {"-1.0005", -1000}, {"0.0009", 0}, {"12.5 V", 12500}, {"1e1", 10000}};
    for (const auto& row : rows) {
        auto entries = base;
        Set(hw, entries, 1035, row.typed);
        EXPECT_EQ(RecordOf<MAIN_HARDWARE_SETTINGS>(Take(hw, entries, {})).m_lowPowerExitMillivolts, row.millivolts)
            << row.typed;
    }
}

// Six digits cannot carry a float: a touch-screen value left alone keeps its exact bits, one
// typed anew is what was typed.
TEST(ConfigForm, AnUnchangedTouchScreenValueKeepsItsExactValue)
{
    const ConfigForm& hw = *ConfigFormOf(ConfigFileKind::MainHardwareSettings);
    MAIN_HARDWARE_SETTINGS h = GoodMainHardware();
    h.m_touchScreenCalibration.m_slopeX = 0.123456789f;
    auto entries = Shown(hw, Bytes(h));
    // The tenth field of this form is the calibration float set above, shown with six significant
    // digits, which cannot hold all of its bits.
    EXPECT_EQ(entries[9].text, "0.123457");
    // Left unchanged against the shown record, the value keeps its exact float instead of the
    // rounded text.
    EXPECT_EQ(RecordOf<MAIN_HARDWARE_SETTINGS>(Take(hw, entries, Bytes(h))).m_touchScreenCalibration.m_slopeX,
              0.123456789f);
    // A different text for the same number counts as typed, so the stored float is the parse of
    // the text.
    entries[9].text = "0.1234570"; // the same number, typed again
    EXPECT_EQ(RecordOf<MAIN_HARDWARE_SETTINGS>(Take(hw, entries, Bytes(h))).m_touchScreenCalibration.m_slopeX,
              0.123457f);
}

// One row of refusals: the kind and control to edit, the text typed, and the message the dialog
// must give.
struct Refusal {
    ConfigFileKind kind;
    int control;
    const char* typed;
    const char* message;
};

// Typed into one control of a dialog that is otherwise fine.
const Refusal kRefusals[] = {
    {ConfigFileKind::MainConfiguration, 1636, "256", "Enter an integer between 0 and 255."},
    {ConfigFileKind::MainConfiguration, 1642, "x", "Enter an integer."},
    {ConfigFileKind::MainConfiguration, 1831, "-1", "Enter an integer between 0 and 255."},
    {ConfigFileKind::MainConfiguration, 1824, "0", "Enter an integer between 1 and 10."},
    {ConfigFileKind::MainConfiguration, 1828, "241", "Enter an integer between 1 and 240."},
    {ConfigFileKind::MainConfiguration, 1833, "4", "Enter an integer between 5 and 255."},
    {ConfigFileKind::MainConfiguration, 1825, "", "Enter an integer."},
    {ConfigFileKind::SensorConfiguration, 1649, "0", "Enter an integer between 1 and 12."},
    {ConfigFileKind::SensorConfiguration, 1647, "256", "Enter an integer between 1 and 128."},
    {ConfigFileKind::SensorConfiguration, 1668, "16384", "Enter an integer between 1 and 16383."},
    {ConfigFileKind::SensorConfiguration, 1670, "256", "Enter an integer between 0 and 255."},
    {ConfigFileKind::SensorConfiguration, 1707, "65536", "Enter an integer between 0 and 65535."},
    // Checked like their neighbours: these kept only their low 16 bits.
    {ConfigFileKind::SensorConfiguration, 1664, "70000", "Enter an integer between 0 and 65535."},
    {ConfigFileKind::SensorConfiguration, 1702, "65536", "Enter an integer between 0 and 65535."},
    {ConfigFileKind::MainHardwareSettings, 1539, "0.999", "Enter a number between 1 and 4."},
    {ConfigFileKind::MainHardwareSettings, 1541, "volts", "Enter a number."},
    {ConfigFileKind::MainHardwareSettings, 1542, "31", "Enter a number between 1 and 30."},
    {ConfigFileKind::MainHardwareSettings, 1543, "101", "Enter an integer between 1 and 100."},
    {ConfigFileKind::MainHardwareSettings, 1543, "-5", "Enter a positive integer."},
    {ConfigFileKind::MainHardwareSettings, 1038, "slope", "Enter a number."},
    {ConfigFileKind::MainHardwareSettings, 1027, "65536", "Enter an integer between 0 and 65535."},
    // The charging voltages are signed 16-bit millivolts, the delay after full 16 bits wide.
    {ConfigFileKind::MainHardwareSettings, 1042, "32.768", "Enter a number between 1 and 32.767."},
    {ConfigFileKind::MainHardwareSettings, 1046, "40", "Enter a number between 1 and 32.767."},
    {ConfigFileKind::MainHardwareSettings, 1031, "65536", "Enter an integer between 1 and 65535."},
    {ConfigFileKind::MainHardwareSettings, 1032, "9", "Enter an integer between 10 and 60000."},
    {ConfigFileKind::MainHardwareSettings, 1030, "30.001", "Enter a number between 0 and 30."},
    {ConfigFileKind::MainHardwareSettings, 1035, "33", "Enter a number between -32.768 and 32.767."},
    {ConfigFileKind::MainHardwareSettings, 1036, "-1", "Enter a positive integer."},
    {ConfigFileKind::MainHardwareSettings, 1036, "4294967296", "Enter an integer between 0 and 4294967295."},
    {ConfigFileKind::MainHardwareSettings, 1044, "10001", "Enter an integer between -10000 and 10000."},
    {ConfigFileKind::RelayHardwareSettings, 1539, "1.5", "Enter a number between 2 and 4."},
    {ConfigFileKind::RelayHardwareSettings, 1543, "1", "Enter an integer between 2 and 100."},
    {ConfigFileKind::SensorHardwareSettings, 1837, "0", "Enter an integer between 1 and 65535."},
    {ConfigFileKind::SensorHardwareSettings, 1845, "2147483648", "Enter an integer between -2147483648 and 2147483647."},
};

// Each refusal starts from the kind's good record, so the one typed control is the first and only
// problem the dialog can meet.
TEST(ConfigForm, ARefusedControlIsNamedWithTheDialogsText)
{
    for (const Refusal& row : kRefusals) {
        SCOPED_TRACE(std::to_string(row.control) + " '" + row.typed + "'");
        const ConfigForm& form = *ConfigFormOf(row.kind);
        const std::vector<uint8_t> good = Good(row.kind);
        auto entries = Shown(form, good);
        Set(form, entries, row.control, row.typed);
        std::optional<ConfigRecordProblem> problem;
        std::vector<uint8_t> record = Take(form, entries, good, &problem);
        if (!problem) {
            ADD_FAILURE() << "accepted";
            // Continuing instead of asserting reports every accepted row in one run.
            continue; // every row is reported, not just the first
        }
        EXPECT_EQ(problem->control, row.control);
        EXPECT_EQ(problem->message, row.message);
        // A refused take must leave the whole 0xEE prefill untouched, not a partly built record.
        EXPECT_EQ(record, std::vector<uint8_t>(record.size(), 0xEE)) << "nothing built";
    }
    // A board that never answered: a record of zeros stops at the first check of its dialog.
    const struct {
        ConfigFileKind kind;
        int control;
        const char* message;
    } zeros[] = {
        {ConfigFileKind::MainConfiguration, 1824, "Enter an integer between 1 and 10."},
        {ConfigFileKind::SensorConfiguration, 1636, "Enter an integer between 1 and 255."},
        {ConfigFileKind::MainHardwareSettings, 1539, "Enter a number between 1 and 4."},
        {ConfigFileKind::RelayHardwareSettings, 1539, "Enter a number between 2 and 4."},
    };
    for (const auto& row : zeros) {
        const ConfigForm& form = *ConfigFormOf(row.kind);
        const std::vector<uint8_t> none(ConfigFileKindAt(row.kind).recordSize, 0);
        std::optional<ConfigRecordProblem> problem;
        Take(form, Shown(form, none), none, &problem);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->control, row.control);
        EXPECT_EQ(problem->message, row.message);
    }
}

// olvane-cli's whole-record check and the dialogs are one set of rules: a record passes the
// check exactly when the dialog filled from it takes it unchanged, and both name the same field.
TEST(ConfigForm, TheRecordCheckRefusesWhatTheDialogRefuses)
{
    // For every form, a good record passes the record check and a dialog filled from it writes
    // back identical bytes.
    for (ConfigFileKind kind : kFormKinds) {
        SCOPED_TRACE(ConfigFileKindAt(kind).name);
        const ConfigForm& form = *ConfigFormOf(kind);
        const std::vector<uint8_t> good = Good(kind);
        EXPECT_FALSE(CheckConfigRecord(kind, good));
        EXPECT_EQ(Take(form, Shown(form, good), good), good) << "a dialog left alone writes what it showed";
        for (const ConfigField& field : form.fields) {
            if (!IsConfigEdit(field))
                continue;
            // Every byte of the field at its extremes: 0, and all ones.
            for (uint8_t fill : {uint8_t{0}, uint8_t{0xFF}}) {
                std::vector<uint8_t> record = good;
                const ConfigKey* key = FindConfigKey(kind, field.key);
                // The field's offset and size come from the record layout, not the form, so the
                // overwrite covers exactly the bytes that key names.
                std::memset(record.data() + key->offset, fill, key->size);
                std::optional<ConfigRecordProblem> taken;
                Take(form, Shown(form, record), record, &taken);
                const auto checked = CheckConfigRecord(kind, record);
                // The dialog and the record check must agree on refusal; ASSERT stops at the first
                // disagreement, since later comparisons would read an empty optional.
                ASSERT_EQ(taken.has_value(), checked.has_value()) << field.label << " filled with " << int(fill);
                if (checked) {
                    EXPECT_EQ(checked->control, taken->control);
                    EXPECT_EQ(checked->message, taken->message);
                    // STREQ compares the key texts, not the pointers.
                    EXPECT_STREQ(checked->key, field.key);
                }
            }
        }
    }
}

} // namespace
