/*
 * Tests the channel calibration form logic without any widgets. ChannelCalibrationFormOf turns a
 * channel's CHANNEL_CALIBRATION record, its GAS_RANGE and the board's CTimeZone into one value per
 * field: texts in the gas range's units, and dates as the board's wall time.
 * BuildChannelCalibration checks the edited values of a chosen set of fields in a fixed order. It
 * returns either the first problem, naming the field and its message, or a build that
 * ChannelCalibrationToWrite lays over a channel's own record for its head. MergeChannelCalibration
 * combines several channels, so differing fields show blank and each channel keeps its own value
 * on write. The defaults request bytes, the selectable channel states and the reason list are
 * checked as well.
 */
#include "config/ChannelCalibrationForm.h"

#include <gtest/gtest.h>

#include <cstring>

#include "protocol/DateTime.h"
#include "protocol/TimeZone.h"

namespace {

namespace F = ChannelCalibrationField;

// For this gas one shown unit is 1000 stored units: a Span of 50000 shows as "50", and "60" is
// written back as 60000.
constexpr GAS_RANGE kMethane{2, 23, 0, 1, 100000};    // RWGB, % LEL, format 1
constexpr GAS_RANGE kCarbonMonoxide{0, 4, 1, 1, 300000}; // PreAmp, ppm, format 1
constexpr int kPacific = 5;
constexpr int64_t k2024 = 1704067200000LL; // 2024-01-01 00:00:00 UTC

// A zone set to table index 5, which CalibrationDateZoneText names "-8 Pacific". Dates below are
// converted through it.
struct PacificZone : CTimeZone {
    PacificZone() { Select(kPacific); }
};

CHANNEL_CALIBRATION Calibrated()
{
    CHANNEL_CALIBRATION c{};
    // The extra 123 ms cannot survive the pickers. A date that comes back equal was therefore
    // copied rather than rebuilt from the form.
    c.s_installDate = k2024 + 123; // milliseconds the pickers cannot show
    c.s_calibrateDate = k2024 + 86400000LL * 50;
    c.s_calibratedMinimumSensorReading = 0;
    c.s_calibratedMaximumSensorReading = 100000;
    c.s_calibratedZeroSensorReading = 400;
    c.s_calibratedSpanSensorReading = 50000;
    c.s_calibratedAutoCal = 50000;
    c.s_lelCurrent = 250;
    c.s_calibratedAdcZero = 6500;
    c.s_calibratedAdcSpan = 22500;
    // The high bit counts on its own, so the form shows reason 9 with MinMaxSet choice 1.
    c.s_calibrationReason = 9 | 0x80;
    c.s_calibrationStatus = 1;
    c.s_freshAirCalibrated = 1;
    c.s_calibratedGasCalibrated = 1;
    c.s_calibratedAdcOffset = -12;
    return c;
}

ChannelCalibrationFields Set(std::initializer_list<std::size_t> fields)
{
    // Only fields in this set are taken from the form. The others keep the channel's own values on
    // write.
    ChannelCalibrationFields set;
    for (std::size_t f : fields)
        set.set(f);
    return set;
}

TEST(ChannelCalibrationForm, ShowsARecordInItsGasRangesFormatAndTheBoardsZone)
{
    const PacificZone zone;
    const ChannelCalibrationForm form = ChannelCalibrationFormOf(Calibrated(), kMethane, zone);
    EXPECT_EQ(form[F::Zero].text, "0") << "0.4 % LEL in format 1";
    EXPECT_EQ(form[F::Span].text, "50");
    EXPECT_EQ(form[F::AdcZero].text, "6500");
    EXPECT_EQ(form[F::AdcOffset].text, "-12");
    EXPECT_EQ(form[F::LelCurrent].text, "250");
    EXPECT_EQ(form[F::Reason].choice, 9);
    EXPECT_EQ(form[F::MinMaxSet].choice, 1);
    EXPECT_EQ(form[F::Status].choice, 1);
    EXPECT_EQ(form[F::FreshAir].choice, 1);
    // 2024-01-01 00:00 UTC is 2023-12-31 16:00 in Pacific standard time.
    EXPECT_EQ(*form[F::InstallDate].time, MsFromCivil(2023, 12, 31, 16, 0, 0));
    EXPECT_EQ(CalibrationDateZoneText(zone), "Dates are in the board's time zone (-8 Pacific).");

    // A record with no values. An install date of -1 shows as time 0. ADC zero 65535, and reason,
    // status and fresh-air values outside their choices, all show blank. Reason 127 lacks the 0x80
    // bit, so MinMaxSet shows 0.
    CHANNEL_CALIBRATION none{};
    none.s_installDate = -1;
    none.s_calibratedAdcZero = 65535;
    none.s_calibrationReason = 127;
    none.s_calibrationStatus = 7;
    none.s_freshAirCalibrated = 2;
    const ChannelCalibrationForm blank = ChannelCalibrationFormOf(none, kMethane, zone);
    EXPECT_EQ(*blank[F::InstallDate].time, 0) << "no date shows 1970-01-01 00:00";
    EXPECT_TRUE(blank[F::AdcZero].Blank());
    EXPECT_TRUE(blank[F::Reason].Blank());
    EXPECT_EQ(blank[F::MinMaxSet].choice, 0);
    EXPECT_TRUE(blank[F::Status].Blank());
    EXPECT_TRUE(blank[F::FreshAir].Blank());
}

TEST(ChannelCalibrationForm, AdcTextsAreDigitsUpToThePoint)
{
    const PacificZone zone;
    // Each case edits one field of a fresh form and builds with only that field set. A text is
    // read as digits up to the point: "2345.9" stores 2345 and ".7" stores 0. A sign, a space, a
    // letter, an empty text, or 65536 (past uint16_t) is refused with that field's message.
    const struct {
        std::size_t field;
        const char* text;
        std::optional<uint16_t> stored;
        const char* message;
    } cases[] = {
        {F::AdcZero, "2345.9", 2345, nullptr},
        {F::AdcZero, "23a4", std::nullopt, "Enter a valid Calibrated ADC Zero."},
        {F::AdcZero, "", std::nullopt, "Enter a valid Calibrated ADC Zero."},
        {F::AdcZero, "65536", std::nullopt, "Enter a valid Calibrated ADC Zero."},
        {F::AdcSpan, ".7", 0, nullptr},
        {F::AdcSpan, "-3", std::nullopt, "Enter a valid Calibrated ADC Span."},
        {F::LelCurrent, "300", 300, nullptr},
        {F::LelCurrent, "3 00", std::nullopt, "Enter a valid LEL Current."},
    };
    for (const auto& c : cases) {
        ChannelCalibrationForm form = ChannelCalibrationFormOf(Calibrated(), kMethane, zone);
        form[c.field].text = c.text;
        const ChannelCalibrationBuild b = BuildChannelCalibration(form, Set({c.field}), kMethane, zone);
        if (c.message) {
            ASSERT_TRUE(b.problem) << c.text;
            EXPECT_EQ(b.problem->message, c.message) << c.text;
            EXPECT_EQ(b.problem->field, c.field);
            continue;
        }
        ASSERT_FALSE(b.problem) << c.text << ": " << b.problem->message;
        // Success is checked by laying the build over the record for the methane head and reading
        // back the edited field.
        const CHANNEL_CALIBRATION w = ChannelCalibrationToWrite(Calibrated(), kMethane.m_head, b);
        const uint16_t stored = c.field == F::AdcZero   ? w.s_calibratedAdcZero
                                : c.field == F::AdcSpan ? w.s_calibratedAdcSpan
                                                        : w.s_lelCurrent;
        EXPECT_EQ(stored, *c.stored) << c.text;
    }
}

TEST(ChannelCalibrationForm, ChecksRunInTheDialogsOrderWithItsTexts)
{
    const PacificZone zone;
    ChannelCalibrationForm form = ChannelCalibrationFormOf(Calibrated(), kMethane, zone);
    // Status is cleared and every other field gets a bad text, with all fields in the set. Each
    // pass checks that the build reports the next field in the list, then restores that field from
    // an untouched form so the following pass must move on. Once all fields are restored, the
    // build succeeds. The list order is the order the checks run.
    form[F::Status] = {};
    form[F::Minimum].text = "x";
    form[F::Maximum].text = "";
    form[F::Zero].text = "0.0005";
    form[F::Span].text = "--1";
    form[F::AutoCal].text = "a";
    form[F::AdcZero].text = "1a";
    form[F::AdcSpan].text = "";
    form[F::AdcOffset].text = "offset";
    form[F::LelCurrent].text = "?";
    ChannelCalibrationFields set;
    set.set();
    const std::pair<std::size_t, const char*> order[] = {
        {F::Status, "Enter an integer between 0 and 2."},
        {F::Minimum, "Enter a valid calibrated Minimum Sensor Reading."},
        {F::Maximum, "Enter a valid calibrated Maximum Sensor Reading."},
        {F::Zero, "Enter a valid calibrated Zero Sensor Reading."},
        {F::Span, "Enter a valid calibrated Span Sensor Reading."},
        {F::AutoCal, "Enter a valid calibrated Auto Cal."},
        {F::AdcZero, "Enter a valid Calibrated ADC Zero."},
        {F::AdcSpan, "Enter a valid Calibrated ADC Span."},
        {F::AdcOffset, "Enter a valid Calibrated ADC offset."},
        {F::LelCurrent, "Enter a valid LEL Current."},
    };
    const ChannelCalibrationForm good = ChannelCalibrationFormOf(Calibrated(), kMethane, zone);
    for (const auto& [field, message] : order) {
        const ChannelCalibrationBuild b = BuildChannelCalibration(form, set, kMethane, zone);
        ASSERT_TRUE(b.problem);
        EXPECT_EQ(b.problem->field, field);
        EXPECT_EQ(b.problem->message, message);
        form[field] = good[field];
    }
    EXPECT_FALSE(BuildChannelCalibration(form, set, kMethane, zone).problem);
}

// 4-20 mA and Modbus heads have no readings of their own: -1 readings, 65535 ADC points and
// LEL current, offset 0, whatever the channel held.
TEST(ChannelCalibrationForm, HeadsAbove2WriteNoReadingsOrAdcPoints)
{
    const PacificZone zone;
    // Heads 3 to 6 all show blank readings, ADC points and offset, and enable Status but not Zero.
    // Even with only Status in the set, the write replaces the readings while the install date is
    // kept.
    for (uint8_t head = 3; head <= 6; ++head) {
        const GAS_RANGE gas{head, 1, 1, 2, 75000};
        const ChannelCalibrationForm form = ChannelCalibrationFormOf(Calibrated(), gas, zone);
        EXPECT_TRUE(form[F::Zero].Blank());
        EXPECT_TRUE(form[F::AdcZero].Blank());
        EXPECT_TRUE(form[F::AdcOffset].Blank());
        EXPECT_FALSE(ChannelCalibrationEnabled(head)[F::Zero]);
        EXPECT_TRUE(ChannelCalibrationEnabled(head)[F::Status]);
        const ChannelCalibrationBuild b = BuildChannelCalibration(form, Set({F::Status}), gas, zone);
        ASSERT_FALSE(b.problem);
        const CHANNEL_CALIBRATION w = ChannelCalibrationToWrite(Calibrated(), head, b);
        EXPECT_EQ(w.s_calibratedMinimumSensorReading, -1);
        EXPECT_EQ(w.s_calibratedMaximumSensorReading, -1);
        EXPECT_EQ(w.s_calibratedZeroSensorReading, -1);
        EXPECT_EQ(w.s_calibratedSpanSensorReading, -1);
        EXPECT_EQ(w.s_calibratedAutoCal, -1);
        EXPECT_EQ(w.s_calibratedAdcZero, 65535);
        EXPECT_EQ(w.s_calibratedAdcSpan, 65535);
        EXPECT_EQ(w.s_lelCurrent, 65535);
        EXPECT_EQ(w.s_calibratedAdcOffset, 0);
        EXPECT_EQ(w.s_installDate, Calibrated().s_installDate);
    }
    // LEL current is editable for head 2 but not for head 0.
    EXPECT_TRUE(ChannelCalibrationEnabled(2)[F::LelCurrent]);
    EXPECT_FALSE(ChannelCalibrationEnabled(0)[F::LelCurrent]);
}

// Differing offsets, dates and status bytes show nothing and are kept per channel.
TEST(ChannelCalibrationForm, MultiSelectionKeepsWhatDiffers)
{
    const PacificZone zone;
    // Two methane channels that differ in offset, install date, zero reading, status and reason.
    // Both reasons carry the 0x80 bit.
    ChannelCalibrationEntry a{Calibrated(), kMethane};
    ChannelCalibrationEntry b{Calibrated(), kMethane};
    b.calibration.s_calibratedAdcOffset = 40;
    b.calibration.s_installDate = k2024 - 86400000LL * 400;
    b.calibration.s_calibratedZeroSensorReading = 900;
    b.calibration.s_calibrationStatus = 2;
    b.calibration.s_calibrationReason = 3 | 0x80; // another reason, same min / max bit
    const ChannelCalibrationEntry both[] = {a, b};
    // differing marks the fields whose values are not the same in every entry. The form leaves
    // those blank, while Span, equal in both, shows "50".
    const MergedChannelCalibration m = MergeChannelCalibration(both);
    ChannelCalibrationForm form = ChannelCalibrationFormOf(m.record, m.gas, zone, m.differing);
    EXPECT_TRUE(form[F::AdcOffset].Blank());
    EXPECT_TRUE(form[F::InstallDate].Blank());
    EXPECT_TRUE(form[F::Zero].Blank());
    EXPECT_TRUE(form[F::Status].Blank());
    EXPECT_TRUE(form[F::Reason].Blank());
    EXPECT_EQ(form[F::MinMaxSet].choice, 1) << "the bit they share is shown";
    EXPECT_EQ(form[F::Span].text, "50");

    form[F::Span].text = "60";
    // With only Span set, each channel gets 60000 and keeps its own values in every other field,
    // the differing ones included.
    const ChannelCalibrationBuild build = BuildChannelCalibration(form, Set({F::Span}), m.gas, zone);
    ASSERT_FALSE(build.problem) << build.problem->message;
    for (const ChannelCalibrationEntry& e : both) {
        const CHANNEL_CALIBRATION w = ChannelCalibrationToWrite(e.calibration, e.gas.m_head, build);
        EXPECT_EQ(w.s_calibratedSpanSensorReading, 60000);
        EXPECT_EQ(w.s_calibratedAdcOffset, e.calibration.s_calibratedAdcOffset);
        EXPECT_EQ(w.s_installDate, e.calibration.s_installDate);
        EXPECT_EQ(w.s_calibrateDate, e.calibration.s_calibrateDate);
        EXPECT_EQ(w.s_calibratedZeroSensorReading, e.calibration.s_calibratedZeroSensorReading);
        EXPECT_EQ(w.s_calibrationStatus, e.calibration.s_calibrationStatus);
        EXPECT_EQ(w.s_calibrationReason, e.calibration.s_calibrationReason);
    }

    // Other units: no reading is common.
    const ChannelCalibrationEntry mixed[] = {a, {Calibrated(), kCarbonMonoxide}};
    const MergedChannelCalibration mm = MergeChannelCalibration(mixed);
    const ChannelCalibrationForm mf = ChannelCalibrationFormOf(mm.record, mm.gas, zone, mm.differing);
    for (std::size_t f : {F::Minimum, F::Maximum, F::Zero, F::Span, F::AutoCal})
        EXPECT_TRUE(mf[f].Blank()) << f;
    EXPECT_EQ(mf[F::AdcZero].text, "6500");

    // Nothing selected: nothing has a value.
    const MergedChannelCalibration empty = MergeChannelCalibration({});
    const ChannelCalibrationForm ef = ChannelCalibrationFormOf(empty.record, empty.gas, zone, empty.differing);
    for (const FormValue& v : ef)
        EXPECT_TRUE(v.Blank());
}

// A date goes back to the board as it came, and a date set on the pickers is read in the zone
// it is shown in.
TEST(ChannelCalibrationForm, DatesSurviveAndAreReadInTheBoardsZone)
{
    const PacificZone zone;
    const CHANNEL_CALIBRATION own = Calibrated();
    ChannelCalibrationForm form = ChannelCalibrationFormOf(own, kMethane, zone);
    // Building with only Zero set gives back both dates exactly, the 123 ms included.
    ChannelCalibrationBuild b = BuildChannelCalibration(form, Set({F::Zero}), kMethane, zone);
    ASSERT_FALSE(b.problem);
    CHANNEL_CALIBRATION w = ChannelCalibrationToWrite(own, kMethane.m_head, b);
    EXPECT_EQ(w.s_installDate, own.s_installDate);
    EXPECT_EQ(w.s_calibrateDate, own.s_calibrateDate);

    // 2024-07-01 12:00 on the pickers is Pacific daylight time: 19:00 UTC.
    form[F::CalibrateDate].time = MsFromCivil(2024, 7, 1, 12, 0, 0);
    b = BuildChannelCalibration(form, Set({F::CalibrateDate}), kMethane, zone);
    w = ChannelCalibrationToWrite(own, kMethane.m_head, b);
    EXPECT_EQ(w.s_calibrateDate, MsFromCivil(2024, 7, 1, 19, 0, 0));
    EXPECT_EQ(w.s_calibrateDate, CDateTime::FromLocal(2024, 7, 1, 12, 0, 0, zone).m_time);

    // A picker left at (or set back to) 1970 is no date.
    for (int64_t wall : {int64_t{0}, MsFromCivil(1970, 6, 1, 0, 0, 0)}) {
        form[F::InstallDate].time = wall;
        b = BuildChannelCalibration(form, Set({F::InstallDate}), kMethane, zone);
        EXPECT_EQ(ChannelCalibrationToWrite(own, kMethane.m_head, b).s_installDate, 0);
    }
}

TEST(ChannelCalibrationForm, DefaultsRequestCarriesHeadRangeAndGasName)
{
    // Head 2, range 100000 and a 20-byte gas name. The expected 64 bytes hold the head 2 and a 0
    // at offsets 2 and 3, and the range at offset 4 as little-endian bytes: 100000 = 0x000186A0,
    // giving A0 86 01 00. The name follows at offset 8, with zeros to the end.
    CHANNEL_SETTINGS s{};
    s.s_sensorHead = 2;
    s.s_sensorRange = 100000;
    std::memcpy(s.s_sensorGasName, "Trichloroethylene 20", 20);
    const CALIBRATION_DEFAULTS_REQUEST r = CalibrationDefaultsRequest(s);
    uint8_t expected[64] = {1, 0, 2, 0, 0xA0, 0x86, 0x01, 0x00};
    std::memcpy(expected + 8, "Trichloroethylene 20", 20);
    EXPECT_EQ(std::memcmp(r.m_bytes, expected, sizeof expected), 0);
}

TEST(ChannelCalibrationForm, OnlyOfflineAndOnlineChannelsAreSelectable)
{
    CHANNEL_SETTINGS s{};
    // Of the states 0, 1, 2, 3 and 255, only 1 and 2 are selectable. The reason list has 18
    // entries, the last being "Calibration not completed".
    for (uint8_t state : {0, 1, 2, 3, 255}) {
        s.s_channelState = state;
        EXPECT_EQ(ChannelCalibrationSelectable(s), state == 1 || state == 2) << int{state};
    }
    EXPECT_EQ(CalibrationReasonChoices().size(), 18u);
    EXPECT_STREQ(CalibrationReasonChoices()[17], "Calibration not completed");
}

} // namespace
