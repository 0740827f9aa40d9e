/*
 * Carries channel calibration records between the board's form and the dialog's controls.
 * MergeChannelCalibration folds the selected channels into one record plus a set of differing
 * fields, and ChannelCalibrationFormOf turns that into control values. Going back,
 * BuildChannelCalibration parses the controls into a partial record and the set of fields it
 * wrote, and ChannelCalibrationToWrite lays those fields over each channel's own record. The
 * member-pointer tables below let every step walk the same fields in the same order. One record
 * byte serves two controls: its low seven bits are the reason, its top bit the "minimum and
 * maximum set" box.
 */
#include "config/ChannelCalibrationForm.h"

#include <cstring>
#include <limits>

#include "config/TextToNumber.h"
#include "protocol/DateTime.h"
#include "protocol/RecordText.h"
#include "protocol/ScaledValue.h"
#include "protocol/TimeZone.h"

namespace F = ChannelCalibrationField;

namespace {

// Marks of "no value": a reading of -1, an ADC count of 65535 and a one-byte code of 255 all leave
// their control empty.
constexpr int32_t kNoReading = -1;
constexpr uint16_t kNoAdc = 65535;
constexpr uint8_t kNoCode = 255;
// Reason codes 0 to 17 have a text; a code at or above 18, such as the 127 a merge leaves, shows
// no reason.
constexpr int kReasonCount = 18;
constexpr uint8_t kReasonMask = 0x7F;
constexpr uint8_t kMinMaxSet = 0x80;
// The only head whose channels take an LEL current.
constexpr int kHeadRwgb = 2;
constexpr int kLastDirectHead = 2; // heads above are 4-20 mA and Modbus heads: no readings of their own

// Ties a control to a scaled 32-bit member and to the message shown when its text does not parse.
struct Reading {
    std::size_t field;
    int32_t CHANNEL_CALIBRATION::*member;
    const char* message;
};
constexpr Reading kReadings[] = {
    {F::Minimum, &CHANNEL_CALIBRATION::s_calibratedMinimumSensorReading, "Enter a valid calibrated Minimum Sensor Reading."},
    {F::Maximum, &CHANNEL_CALIBRATION::s_calibratedMaximumSensorReading, "Enter a valid calibrated Maximum Sensor Reading."},
    {F::Zero, &CHANNEL_CALIBRATION::s_calibratedZeroSensorReading, "Enter a valid calibrated Zero Sensor Reading."},
    {F::Span, &CHANNEL_CALIBRATION::s_calibratedSpanSensorReading, "Enter a valid calibrated Span Sensor Reading."},
    {F::AutoCal, &CHANNEL_CALIBRATION::s_calibratedAutoCal, "Enter a valid calibrated Auto Cal."},
};

// The 16-bit counts. The LEL current is kept out of kAdcCounts because BuildChannelCalibration
// checks it after the ADC offset, in the controls' order; the other steps list all three together.
struct AdcCount {
    std::size_t field;
    uint16_t CHANNEL_CALIBRATION::*member;
    const char* message;
};
constexpr AdcCount kAdcCounts[] = {
    {F::AdcZero, &CHANNEL_CALIBRATION::s_calibratedAdcZero, "Enter a valid Calibrated ADC Zero."},
    {F::AdcSpan, &CHANNEL_CALIBRATION::s_calibratedAdcSpan, "Enter a valid Calibrated ADC Span."},
};
constexpr AdcCount kLelCurrent{F::LelCurrent, &CHANNEL_CALIBRATION::s_lelCurrent, "Enter a valid LEL Current."};

// Times as milliseconds, UTC on the board; 0 and -1 both mean no date.
struct Date {
    std::size_t field;
    int64_t CHANNEL_CALIBRATION::*member;
};
constexpr Date kDates[] = {
    {F::InstallDate, &CHANNEL_CALIBRATION::s_installDate},
    {F::CalibrateDate, &CHANNEL_CALIBRATION::s_calibrateDate},
};

// Check boxes stored as 0 or 1; the merge's 255 shows neither.
struct Flag {
    std::size_t field;
    uint8_t CHANNEL_CALIBRATION::*member;
};
constexpr Flag kFlags[] = {
    {F::FreshAir, &CHANNEL_CALIBRATION::s_freshAirCalibrated},
    {F::CalibratedGas, &CHANNEL_CALIBRATION::s_calibratedGasCalibrated},
};

// Gas index and head are not compared, so two gases sharing unit, range and format keep their
// readings comparable.
bool SameUnitRangeFormat(const GAS_RANGE& a, const GAS_RANGE& b)
{
    return a.m_unitIndex == b.m_unitIndex && a.m_range == b.m_range && a.m_format == b.m_format;
}

// Once a field is marked differing it stays marked for every later channel and its value stays at
// `none`, even when a later channel agrees. For example, readings 5, 7, 5 end as -1 and differing.
template <class T> void Merge(T& value, const T& other, T none, std::size_t field, ChannelCalibrationFields& differing)
{
    if (value != other || differing[field]) {
        value = none;
        differing.set(field);
    }
}

FormValue Text(std::string text)
{
    FormValue v;
    v.text = std::move(text);
    return v;
}

FormValue Choice(int choice)
{
    FormValue v;
    v.choice = choice;
    return v;
}

// A count typed as digits up to the first point that fits the 16-bit field.
std::optional<uint16_t> AdcValue(const std::string& text)
{
    // For example "12.9" gives 12, while "70000" is above 65535 and fails, as does text with no
    // digits.
    const auto value = DigitsBeforePoint(text);
    if (!value || *value > std::numeric_limits<uint16_t>::max())
        return std::nullopt;
    return static_cast<uint16_t>(*value);
}

} // namespace

// Position i in the list is reason code i, so the combo's choice is the code itself.
std::vector<const char*> CalibrationReasonChoices()
{
    std::vector<const char*> out;
    for (int i = 0; i < kReasonCount; ++i)
        out.push_back(CalibrationReasonText(static_cast<uint8_t>(i)).data());
    return out;
}

// Status codes 0, 1 and 2 index these texts.
std::vector<const char*> CalibrationStatusChoices() { return {"Old Version", "Fully Calibrated", "Not Calibrated"}; }

bool ChannelCalibrationSelectable(const CHANNEL_SETTINGS& settings)
{
    // Only state 1 (offline) and state 2 (online) qualify; 0 and 255 do not.
    return settings.s_channelState == 1 || settings.s_channelState == 2;
}

MergedChannelCalibration MergeChannelCalibration(std::span<const ChannelCalibrationEntry> selected)
{
    MergedChannelCalibration m;
    // With nothing selected every byte is 0xFF, so readings and dates read -1, counts 65535 and
    // codes 255, and every field is marked differing, which empties the whole form.
    if (selected.empty()) {
        std::memset(&m.record, 0xFF, sizeof m.record);
        m.differing.set();
        return m;
    }
    // The first channel's record and gas range are the base; m.gas never changes afterwards, so
    // each later channel is compared with the first one's gas.
    m.record = selected.front().calibration;
    m.gas = selected.front().gas;
    CHANNEL_CALIBRATION& r = m.record;
    for (const ChannelCalibrationEntry& e : selected.subspan(1)) {
        const CHANNEL_CALIBRATION& o = e.calibration;
        const bool sameGas = SameUnitRangeFormat(m.gas, e.gas);
        for (const Reading& reading : kReadings) {
            if (sameGas) {
                Merge(r.*reading.member, o.*reading.member, kNoReading, reading.field, m.differing);
            } else {
                // The same number is another amount in another unit or range.
                r.*reading.member = kNoReading;
                // Marked differing even when the numbers happen to match.
                m.differing.set(reading.field);
            }
        }
        for (const AdcCount& adc : {kAdcCounts[0], kAdcCounts[1], kLelCurrent})
            Merge(r.*adc.member, o.*adc.member, kNoAdc, adc.field, m.differing);
        // The offset's "no value" is 0, so a differing offset leaves 0 in the record.
        Merge(r.s_calibratedAdcOffset, o.s_calibratedAdcOffset, int16_t{0}, F::AdcOffset, m.differing);
        for (const Date& d : kDates)
            Merge(r.*d.member, o.*d.member, int64_t{-1}, d.field, m.differing);
        // The reason and the "minimum and maximum set" bit share byte 42; each control differs on its own.
        if ((r.s_calibrationReason & kReasonMask) != (o.s_calibrationReason & kReasonMask) || m.differing[F::Reason]) {
            m.differing.set(F::Reason);
            r.s_calibrationReason |= kReasonMask;
        }
        // A differing box sets the top bit, but the form still shows it empty because the field is
        // marked differing.
        if ((r.s_calibrationReason & kMinMaxSet) != (o.s_calibrationReason & kMinMaxSet) || m.differing[F::MinMaxSet]) {
            m.differing.set(F::MinMaxSet);
            r.s_calibrationReason |= kMinMaxSet;
        }
        Merge(r.s_calibrationStatus, o.s_calibrationStatus, kNoCode, F::Status, m.differing);
        for (const Flag& f : kFlags)
            Merge(r.*f.member, o.*f.member, kNoCode, f.field, m.differing);
    }
    return m;
}

ChannelCalibrationForm ChannelCalibrationFormOf(const CHANNEL_CALIBRATION& r, const GAS_RANGE& gas,
                                                const CTimeZone& zone, const ChannelCalibrationFields& differing)
{
    ChannelCalibrationForm form;
    // m_head is unsigned, so the none entry's head of 255 counts as not direct and shows no
    // readings, counts or offset.
    const bool direct = gas.m_head <= kLastDirectHead;
    for (const Reading& reading : kReadings)
        if (direct && r.*reading.member != kNoReading)
            form[reading.field] = Text(RenderScaled(r.*reading.member, gas.m_format));
    for (const AdcCount& adc : {kAdcCounts[0], kAdcCounts[1], kLelCurrent})
        if (direct && r.*adc.member != kNoAdc)
            form[adc.field] = Text(std::to_string(r.*adc.member));
    // The offset is shown even when it is 0, as it has no "no value" of its own here.
    if (direct)
        form[F::AdcOffset] = Text(std::to_string(r.s_calibratedAdcOffset));
    for (const Date& d : kDates) {
        const int64_t t = r.*d.member;
        // Whole seconds, as the pickers hold them; no date shows 1970-01-01 00:00.
        bool daylight = false;
        // Milliseconds are cut to whole seconds before the zone conversion: 1700000000123 becomes
        // 1700000000000. A picker value of 0 is no date; the daylight flag that comes back is not
        // used.
        form[d.field].time = t == 0 || t == -1 ? 0 : zone.UtcToWall(t / 1000 * 1000, daylight);
    }
    const int reason = r.s_calibrationReason & kReasonMask;
    if (reason < kReasonCount)
        form[F::Reason] = Choice(reason);
    // The box always gets 0 or 1, since any byte has its top bit either set or clear.
    form[F::MinMaxSet] = Choice((r.s_calibrationReason & kMinMaxSet) ? 1 : 0);
    // Codes 0 to 2 only; the merge's 255 leaves the status empty.
    if (r.s_calibrationStatus < CalibrationStatusChoices().size())
        form[F::Status] = Choice(r.s_calibrationStatus);
    for (const Flag& f : kFlags)
        if (r.*f.member <= 1)
            form[f.field] = Choice(r.*f.member);
    // Runs last so a differing field is empty whatever was put into it above.
    for (std::size_t f = 0; f < F::Count; ++f)
        if (differing[f])
            form[f] = {};
    return form;
}

ChannelCalibrationFields ChannelCalibrationEnabled(int head)
{
    ChannelCalibrationFields enabled;
    // Status and both dates take input for every head, including a negative one or 255.
    enabled.set(F::Status).set(F::InstallDate).set(F::CalibrateDate);
    if (head >= 0 && head <= kLastDirectHead) {
        for (std::size_t f : {F::Minimum, F::Maximum, F::Zero, F::Span, F::AutoCal, F::AdcZero, F::AdcSpan, F::AdcOffset,
                              F::Reason, F::MinMaxSet, F::FreshAir, F::CalibratedGas})
            enabled.set(f);
        // Head 2 alone adds the LEL current to the direct set.
        if (head == kHeadRwgb)
            enabled.set(F::LelCurrent);
    }
    return enabled;
}

ChannelCalibrationBuild BuildChannelCalibration(const ChannelCalibrationForm& form, const ChannelCalibrationFields& set,
                                                const GAS_RANGE& gas, const CTimeZone& zone)
{
    ChannelCalibrationBuild b;
    CHANNEL_CALIBRATION& r = b.record;
    // A control that takes no input for this head is neither checked nor written from the form.
    const ChannelCalibrationFields enabled = ChannelCalibrationEnabled(gas.m_head);
    // Only fields both set by the user and accepted by this head are applied later by
    // ChannelCalibrationToWrite.
    b.written = set & enabled;
    // The fields to check, also narrowed to this head, so a disabled control's text is never
    // parsed.
    const ChannelCalibrationFields w = FieldsToCheck(form, set) & enabled;
    // Returns a copy of the build with the problem; fields parsed before the failure are in its
    // record, but the problem tells the caller to stop.
    auto fail = [&](std::size_t field, std::string message) {
        b.problem = ChannelCalibrationProblem{field, std::move(message)};
        return b;
    };

    if (w[F::Status]) {
        // A negative choice means nothing was picked.
        if (form[F::Status].choice < 0)
            return fail(F::Status, "Enter an integer between 0 and 2.");
        r.s_calibrationStatus = static_cast<uint8_t>(form[F::Status].choice);
    }
    for (const Reading& reading : kReadings) {
        if (!w[reading.field])
            continue;
        // Readings are parsed as scaled values from the text alone.
        const auto value = ParseScaled(form[reading.field].text);
        if (!value)
            return fail(reading.field, reading.message);
        r.*reading.member = *value;
    }
    for (const AdcCount& adc : kAdcCounts) {
        if (!w[adc.field])
            continue;
        const auto value = AdcValue(form[adc.field].text);
        if (!value)
            return fail(adc.field, adc.message);
        r.*adc.member = *value;
    }
    if (w[F::AdcOffset]) {
        const auto offset = LeadingInteger(form[F::AdcOffset].text);
        // The number must fit a signed 16-bit field: "-32768" is kept, "-40000" fails.
        if (!offset || *offset < std::numeric_limits<int16_t>::min() || *offset > std::numeric_limits<int16_t>::max())
            return fail(F::AdcOffset, "Enter a valid Calibrated ADC offset.");
        r.s_calibratedAdcOffset = static_cast<int16_t>(*offset);
    }
    if (w[F::LelCurrent]) {
        const auto value = AdcValue(form[F::LelCurrent].text);
        if (!value)
            return fail(F::LelCurrent, kLelCurrent.message);
        r.s_lelCurrent = *value;
    }
    for (const Date& d : kDates) {
        if (!w[d.field])
            continue;
        // The pickers show the board's wall time; a year of 1970 (or before) is no date.
        const int64_t wall = form[d.field].time.value_or(0);
        r.*d.member = YearOfMs(wall) <= 1970 ? 0 : zone.WallToUtc(wall);
    }
    if (w[F::Reason] && form[F::Reason].choice >= 0)
        r.s_calibrationReason = static_cast<uint8_t>(form[F::Reason].choice);
    // A box not set to 1 leaves the top bit clear.
    if (w[F::MinMaxSet] && form[F::MinMaxSet].choice == 1)
        r.s_calibrationReason |= kMinMaxSet;
    for (const Flag& f : kFlags)
        if (w[f.field])
            r.*f.member = form[f.field].choice == 1 ? 1 : 0;
    return b;
}

CHANNEL_CALIBRATION ChannelCalibrationToWrite(const CHANNEL_CALIBRATION& own, int head,
                                              const ChannelCalibrationBuild& build)
{
    const ChannelCalibrationFields& w = build.written;
    const CHANNEL_CALIBRATION& b = build.record;
    // The channel's own record is the base; each written field replaces just its member.
    CHANNEL_CALIBRATION r = own;
    for (const Reading& reading : kReadings)
        if (w[reading.field])
            r.*reading.member = b.*reading.member;
    for (const AdcCount& adc : {kAdcCounts[0], kAdcCounts[1], kLelCurrent})
        if (w[adc.field])
            r.*adc.member = b.*adc.member;
    if (w[F::AdcOffset])
        r.s_calibratedAdcOffset = b.s_calibratedAdcOffset;
    for (const Date& d : kDates)
        if (w[d.field])
            r.*d.member = b.*d.member;
    if (w[F::Reason])
        r.s_calibrationReason = static_cast<uint8_t>((r.s_calibrationReason & kMinMaxSet) | (b.s_calibrationReason & kReasonMask));
    if (w[F::MinMaxSet])
        r.s_calibrationReason = static_cast<uint8_t>((r.s_calibrationReason & kReasonMask) | (b.s_calibrationReason & kMinMaxSet));
    if (w[F::Status])
        r.s_calibrationStatus = b.s_calibrationStatus;
    for (const Flag& f : kFlags)
        if (w[f.field])
            r.*f.member = b.*f.member;
    // Uses this channel's head, not the first selected channel's, and overrides anything written
    // above for these fields.
    if (head < 0 || head > kLastDirectHead) {
        for (const Reading& reading : kReadings)
            r.*reading.member = kNoReading;
        r.s_calibratedAdcZero = kNoAdc;
        r.s_calibratedAdcSpan = kNoAdc;
        r.s_calibratedAdcOffset = 0;
    }
    if (head != kHeadRwgb)
        r.s_lelCurrent = kNoAdc;
    // The reserved bytes always go out as zeros.
    std::memset(r.s_reserved48, 0, sizeof r.s_reserved48);
    return r;
}

CALIBRATION_DEFAULTS_REQUEST CalibrationDefaultsRequest(const CHANNEL_SETTINGS& gasRangeDefaults)
{
    CALIBRATION_DEFAULTS_REQUEST request{};
    // Bytes 1 and 3 stay zero from the value-initialisation above; the range is copied in host
    // byte order.
    request.m_bytes[0] = 1;
    request.m_bytes[2] = gasRangeDefaults.s_sensorHead;
    std::memcpy(&request.m_bytes[4], &gasRangeDefaults.s_sensorRange, sizeof(int32_t));
    std::memcpy(&request.m_bytes[8], gasRangeDefaults.s_sensorGasName, sizeof gasRangeDefaults.s_sensorGasName);
    return request;
}

std::string CalibrationDateZoneText(const CTimeZone& zone)
{
    const int index = zone.Current().m_index;
    // An index outside the time zone table gets a generic name instead of a table entry.
    const std::string name =
        index >= 0 && index < TIMEZONE_TOTAL ? CDateTime::m_timeZoneStrings[index] : "the board's own zone";
    return "Dates are in the board's time zone (" + name + ").";
}
