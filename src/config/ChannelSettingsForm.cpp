/*
 * Carries channel settings between their records and the dialog's controls. MergeChannelSettings
 * folds the selected channels into one record and a set of differing fields, ChannelSettingsFormOf
 * renders it, BuildChannelSettings parses the controls into a partial record and the fields it
 * wrote, and ChannelSettingsToWrite lays those over each channel's own record. The gas range's
 * five values move as one group, copied from the gas tables' defaults for the chosen range. Field
 * names map each control to a text key and back, and the remaining functions check heads against
 * card slot and Modbus channels and give demo values.
 */
#include "config/ChannelSettingsForm.h"

#include <cstdio>
#include <cstring>

#include "config/ConfigRecordCheck.h"
#include "config/FixedText.h"
#include "config/TextToNumber.h"
#include "protocol/RecordText.h"
#include "protocol/ScaledValue.h"

namespace F = ChannelSettingsField;

namespace {

constexpr uint8_t kNoCode = 255;
constexpr int32_t kNoValue = -1; // a scaled value or delay with no common value
// Index 2 of the state choices, "Online".
constexpr uint8_t kStateOnline = 2;
constexpr int kUnsetGasRange = 47; // what an unset channel, or none, shows

// The five values a gas range puts into a record, bytes 60 to 92 less the channel state.
bool SameGas(const CHANNEL_SETTINGS& a, const CHANNEL_SETTINGS& b)
{
    // Whole name arrays are compared, bytes after the terminator included.
    return std::memcmp(a.s_sensorGasName, b.s_sensorGasName, sizeof a.s_sensorGasName) == 0 &&
           std::memcmp(a.s_sensorUnitName, b.s_sensorUnitName, sizeof a.s_sensorUnitName) == 0 &&
           a.s_sensorRange == b.s_sensorRange && a.s_sensorHead == b.s_sensorHead && a.s_sensorFormat == b.s_sensorFormat;
}

void ClearGas(CHANNEL_SETTINGS& s)
{
    // Names zeroed, range -1, head and format 255: the gas group's "no value".
    std::memset(s.s_sensorGasName, 0, sizeof s.s_sensorGasName);
    std::memset(s.s_sensorUnitName, 0, sizeof s.s_sensorUnitName);
    s.s_sensorRange = kNoValue;
    s.s_sensorHead = kNoCode;
    s.s_sensorFormat = kNoCode;
}

void CopyGas(CHANNEL_SETTINGS& to, const CHANNEL_SETTINGS& from)
{
    std::memcpy(to.s_sensorGasName, from.s_sensorGasName, sizeof to.s_sensorGasName);
    std::memcpy(to.s_sensorUnitName, from.s_sensorUnitName, sizeof to.s_sensorUnitName);
    to.s_sensorRange = from.s_sensorRange;
    to.s_sensorHead = from.s_sensorHead;
    to.s_sensorFormat = from.s_sensorFormat;
}

// Each single-byte code of the record with its control.
struct CodeField {
    // ModbusAddress is here for merging and writing like any code, but it is shown as text and
    // parsed apart from the other codes.
    std::size_t field;
    uint8_t CHANNEL_SETTINGS::*member;
};
constexpr CodeField kCodes[] = {
    {F::State, &CHANNEL_SETTINGS::s_channelState},
    {F::NoiseFilter, &CHANNEL_SETTINGS::s_sensorNoiseFilter},
    {F::ZeroCorrection, &CHANNEL_SETTINGS::s_sensorZeroCorrection},
    {F::ZeroFollower, &CHANNEL_SETTINGS::s_sensorZeroFollower},
    {F::ChannelStrobe, &CHANNEL_SETTINGS::s_channelStrobe},
    {F::ModbusAddress, &CHANNEL_SETTINGS::s_modbusAddress},
};

struct AlarmCode {
    F::AlarmPart part;
    uint8_t ALARM_SETTINGS::*member;
};
constexpr AlarmCode kAlarmCodes[] = {
    {F::Trigger, &ALARM_SETTINGS::s_trigger},
    {F::Type, &ALARM_SETTINGS::s_type},
    {F::Strobe, &ALARM_SETTINGS::s_strobe},
};

// Marks `field` differing and puts the "no common value" mark into `value` when the channels differ.
template <class T> void MergeValue(T& value, const T& other, T none, std::size_t field, ChannelSettingsFields& differing)
{
    // Once marked, a field stays differing and holds `none` for every later channel.
    if (value != other || differing[field]) {
        value = none;
        differing.set(field);
    }
}

FormValue Choice(uint8_t code, std::size_t field)
{
    FormValue v;
    // A code past the control's choices, such as 255 or a noise filter of 10 against ten choices 0
    // to 9, leaves nothing chosen.
    if (code < ChannelSettingsChoices(field).size())
        v.choice = code;
    return v;
}

FormValue Text(std::string text)
{
    FormValue v;
    v.text = std::move(text);
    return v;
}

FormValue ScaledText(int32_t value, uint8_t format)
{
    // Without a format the number has no unit to be read in.
    if (value == kNoValue || !ScaledFormatAt(format))
        return {};
    return Text(RenderScaled(value, format));
}

// The 16-bit delay is compared with -1 after promotion, so only -1 shows nothing.
FormValue DelayText(int16_t value) { return value == kNoValue ? FormValue{} : Text(std::to_string(value)); }

// No choice is written as 255.
uint8_t ChoiceCode(const FormValue& v) { return v.choice < 0 ? kNoCode : static_cast<uint8_t>(v.choice); }

// Alarms are counted from 1 in the text: alarm 0 gives "Enter a valid Alarm 1 setpoint".
std::string AlarmText(const char* what, int alarm) { return std::string("Enter a valid Alarm ") + std::to_string(alarm + 1) + " " + what; }

} // namespace

std::string ChannelSettingsFieldName(std::size_t f)
{
    static const char* const kNames[] = {"state",         "gasRange",      "deadBand", "noiseFilter",  "zeroCorrection",
                                         "zeroFollower",  "channelStrobe", "location", "modbusAddress"};
    if (f < F::AlarmFirst)
        return kNames[f];
    static const char* const kParts[] = {"Setpoint", "OnDelay", "OffDelay", "Trigger", "Type", "Strobe"};
    // The offset from AlarmFirst splits into alarm and part: an offset of exactly kAlarmParts is
    // alarm 2, part 0, "alarm2Setpoint".
    const std::size_t a = (f - F::AlarmFirst) / F::kAlarmParts, p = (f - F::AlarmFirst) % F::kAlarmParts;
    return "alarm" + std::to_string(a + 1) + kParts[p];
}

std::optional<std::size_t> ChannelSettingsFieldByName(std::string_view name)
{
    // Linear search over every field's name; the first match wins.
    for (std::size_t f = 0; f < F::Count; ++f)
        if (ChannelSettingsFieldName(f) == name)
            return f;
    return std::nullopt;
}

std::vector<const char*> ChannelSettingsChoices(std::size_t field)
{
    switch (field) {
    case F::State: return {"Not Used", "Offline", "Online"};
    case F::NoiseFilter:
        return {"1 second", "2 seconds", "3 seconds", "4 seconds", "5 seconds",
                "6 seconds", "7 seconds", "8 seconds", "9 seconds", "10 seconds"};
    case F::ZeroCorrection:
    case F::ZeroFollower: return {"Off", "On"};
    case F::ChannelStrobe: return {"No Strobe", "Alarms Only", "Fail Only", "Alarms and Fail"};
    default: break;
    }
    if (field >= F::AlarmFirst && field < F::Count) {
        switch ((field - F::AlarmFirst) % F::kAlarmParts) {
        case F::Trigger: return {"Increasing", "Decreasing"};
        case F::Type: return {"Self Resetting", "Latching"};
        case F::Strobe: return {"No Strobe", "Non-Resettable", "Resettable"};
        default: break;
        }
    }
    // Text controls, the gas range among them, have no choices here.
    return {};
}

MergedChannelSettings MergeChannelSettings(const CGasTables& tables, std::span<const ChannelSettingsEntry> selected)
{
    MergedChannelSettings m;
    // Drops the merge so far, clearing the differing marks, and shows the unset range's defaults
    // instead.
    auto unset = [&] {
        m = {};
        m.record = tables.ChannelDefaults(kUnsetGasRange);
        m.defaults = true;
        return m;
    };
    // A channel with state 255 makes the whole selection show defaults, whether it comes first or
    // later.
    if (selected.empty() || selected.front().settings.s_channelState == kNoCode)
        return unset();
    m.record = selected.front().settings;
    m.gasRange = selected.front().gasRange;
    CHANNEL_SETTINGS& r = m.record;
    for (const ChannelSettingsEntry& e : selected.subspan(1)) {
        const CHANNEL_SETTINGS& o = e.settings;
        if (o.s_channelState == kNoCode)
            return unset();
        // The group differs when the table index or any of its five values differs; once cleared
        // it stays cleared for every later channel.
        if (e.gasRange != m.gasRange || !SameGas(r, o) || m.differing[F::GasRange]) {
            m.gasRange = kNoGasRange;
            ClearGas(r);
            m.differing.set(F::GasRange);
        }
        for (int a = 0; a < 3; ++a) {
            ALARM_SETTINGS& ra = r.s_alarm[a];
            const ALARM_SETTINGS& oa = o.s_alarm[a];
            MergeValue(ra.s_setpoint, oa.s_setpoint, kNoValue, F::Alarm(a, F::Setpoint), m.differing);
            // The delays are 16-bit, so -1 is cast to match.
            MergeValue(ra.s_onDelay, oa.s_onDelay, static_cast<int16_t>(kNoValue), F::Alarm(a, F::OnDelay), m.differing);
            MergeValue(ra.s_offDelay, oa.s_offDelay, static_cast<int16_t>(kNoValue), F::Alarm(a, F::OffDelay), m.differing);
            for (const AlarmCode& c : kAlarmCodes)
                MergeValue(ra.*c.member, oa.*c.member, kNoCode, F::Alarm(a, c.part), m.differing);
        }
        MergeValue(r.s_sensorDeadBand, o.s_sensorDeadBand, kNoValue, F::DeadBand, m.differing);
        // A differing location is zeroed and so shows as empty text.
        if (std::memcmp(r.s_location, o.s_location, sizeof r.s_location) != 0 || m.differing[F::Location]) {
            std::memset(r.s_location, 0, sizeof r.s_location);
            m.differing.set(F::Location);
        }
        for (const CodeField& c : kCodes)
            MergeValue(r.*c.member, o.*c.member, kNoCode, c.field, m.differing);
    }
    return m;
}

ChannelSettingsForm ChannelSettingsFormOf(const CHANNEL_SETTINGS& r, int gasRange, const ChannelSettingsFields& differing)
{
    ChannelSettingsForm form;
    // A negative gas range shows no choice.
    form[F::GasRange].choice = gasRange < 0 ? kNoChoice : gasRange;
    for (const CodeField& c : kCodes)
        form[c.field] = c.field == F::ModbusAddress ? Text(std::to_string(r.*c.member)) : Choice(r.*c.member, c.field);
    // The dead band and setpoints are rendered with the record's own format.
    form[F::DeadBand] = ScaledText(r.s_sensorDeadBand, r.s_sensorFormat);
    form[F::Location] = Text(FixedText(r.s_location));
    for (int a = 0; a < 3; ++a) {
        const ALARM_SETTINGS& alarm = r.s_alarm[a];
        form[F::Alarm(a, F::Setpoint)] = ScaledText(alarm.s_setpoint, r.s_sensorFormat);
        form[F::Alarm(a, F::OnDelay)] = DelayText(alarm.s_onDelay);
        form[F::Alarm(a, F::OffDelay)] = DelayText(alarm.s_offDelay);
        for (const AlarmCode& c : kAlarmCodes)
            form[F::Alarm(a, c.part)] = Choice(alarm.*c.member, F::Alarm(a, c.part));
    }
    // Runs last so differing fields are empty whatever was put in above.
    for (std::size_t f = 0; f < F::Count; ++f)
        if (differing[f])
            form[f] = {};
    return form;
}

ChannelSettingsForm ChannelSettingsDefaultsForm(const CGasTables& tables, int gasRange, const std::string& location)
{
    CHANNEL_SETTINGS s = tables.ChannelDefaults(gasRange);
    SetFixedText(s.s_location, location);
    // Defaults are shown as an online channel at the given location.
    s.s_channelState = kStateOnline;
    return ChannelSettingsFormOf(s, gasRange);
}

ChannelSettingsBuild BuildChannelSettings(const CGasTables& tables, const ChannelSettingsForm& form,
                                          const ChannelSettingsFields& set)
{
    ChannelSettingsBuild b;
    // Unlike calibration, the set fields are not narrowed by head.
    b.written = set;
    const ChannelSettingsFields checked = FieldsToCheck(form, set);
    CHANNEL_SETTINGS& r = b.record;
    auto fail = [&](std::size_t field, std::string message) {
        b.problem = ChannelSettingsProblem{field, std::move(message)};
        return b;
    };

    if (checked[F::ModbusAddress]) {
        // Checked first, in the range 0 to 255, with the checker's own error text.
        const CResult<int64_t> address = IntegerFieldValue(form[F::ModbusAddress].text, 0, 255);
        if (!address)
            return fail(F::ModbusAddress, address.Error().Text());
        r.s_modbusAddress = static_cast<uint8_t>(*address);
    }
    if (checked[F::GasRange]) {
        const int gasRange = form[F::GasRange].choice;
        // No choice, or one past the table, clears the gas group; a valid one copies only the five
        // gas values from the table's defaults, not its alarms.
        if (gasRange < 0 || gasRange >= tables.GasRangeCount()) {
            ClearGas(r);
        } else {
            CopyGas(r, tables.ChannelDefaults(gasRange));
        }
    }
    for (int a = 0; a < 3; ++a) {
        ALARM_SETTINGS& alarm = r.s_alarm[a];
        if (checked[F::Alarm(a, F::Setpoint)]) {
            const auto setpoint = ParseScaled(form[F::Alarm(a, F::Setpoint)].text);
            if (!setpoint)
                return fail(F::Alarm(a, F::Setpoint), AlarmText("setpoint", a));
            alarm.s_setpoint = *setpoint;
        }
        for (const auto part : {F::OnDelay, F::OffDelay}) {
            if (!checked[F::Alarm(a, part)])
                continue;
            const bool off = part == F::OffDelay;
            const auto seconds = DigitsBeforePoint(form[F::Alarm(a, part)].text);
            // Text with no digits is passed as -1 for AlarmDelayProblem to judge.
            const auto problem = AlarmDelayProblem(a, off, seconds.value_or(-1));
            if (problem)
                return fail(F::Alarm(a, part), *problem);
            (off ? alarm.s_offDelay : alarm.s_onDelay) = static_cast<int16_t>(*seconds);
        }
        for (const AlarmCode& c : kAlarmCodes)
            if (checked[F::Alarm(a, c.part)])
                alarm.*c.member = ChoiceCode(form[F::Alarm(a, c.part)]);
    }
    if (checked[F::DeadBand]) {
        const auto deadBand = ParseScaled(form[F::DeadBand].text);
        if (!deadBand)
            return fail(F::DeadBand, "Enter a valid Dead Band");
        r.s_sensorDeadBand = *deadBand;
    }
    if (checked[F::Location])
        SetFixedText(r.s_location, form[F::Location].text);
    for (const CodeField& c : kCodes)
        if (checked[c.field] && c.field != F::ModbusAddress)
            r.*c.member = ChoiceCode(form[c.field]);
    return b;
}

CHANNEL_SETTINGS ChannelSettingsToWrite(const CHANNEL_SETTINGS& own, const ChannelSettingsBuild& build)
{
    const ChannelSettingsFields& w = build.written;
    const CHANNEL_SETTINGS& b = build.record;
    CHANNEL_SETTINGS r = own;
    // The gas group is written as one, all five values or none.
    if (w[F::GasRange])
        CopyGas(r, b);
    for (int a = 0; a < 3; ++a) {
        ALARM_SETTINGS& ra = r.s_alarm[a];
        const ALARM_SETTINGS& ba = b.s_alarm[a];
        if (w[F::Alarm(a, F::Setpoint)])
            ra.s_setpoint = ba.s_setpoint;
        if (w[F::Alarm(a, F::OnDelay)])
            ra.s_onDelay = ba.s_onDelay;
        if (w[F::Alarm(a, F::OffDelay)])
            ra.s_offDelay = ba.s_offDelay;
        for (const AlarmCode& c : kAlarmCodes)
            if (w[F::Alarm(a, c.part)])
                ra.*c.member = ba.*c.member;
        // Reserved bytes of every alarm, and below of the record, are zeroed whatever was written.
        ra.s_reserved = 0;
    }
    if (w[F::DeadBand])
        r.s_sensorDeadBand = b.s_sensorDeadBand;
    if (w[F::Location])
        std::memcpy(r.s_location, b.s_location, sizeof r.s_location);
    for (const CodeField& c : kCodes)
        if (w[c.field])
            r.*c.member = b.*c.member;
    r.s_reserved97 = 0;
    std::memset(r.s_reserved99, 0, sizeof r.s_reserved99);
    return r;
}

std::optional<std::string> CheckHeadCompatible(int head, const std::vector<bool>& selectedOnCardSlot)
{
    // Heads 0 to 3 count as direct here.
    const bool direct = head >= 0 && head < 4;
    // The first mismatching channel decides the message; an empty list passes.
    for (bool onCardSlot : selectedOnCardSlot) {
        if (onCardSlot && !direct)
            return "Select head type that is compatible with card slot.";
        if (!onCardSlot && direct)
            return "Select head type that is compatible with MODBUS.";
    }
    return std::nullopt;
}

int DemoGasRange(int channel)
{
    static constexpr int kDemo[kMaxChannels] = {26, 33, 35, 47, 35, 47, 37, 43, 35, 47, 35, 47, 37, 43, 35, 47,
                                                37, 43, 35, 47, 35, 47, 37, 43, 35, 47, 37, 43, 35, 47, 35, 47};
    // A channel outside the table gets no gas range.
    return channel >= 0 && channel < kMaxChannels ? kDemo[channel] : kNoGasRange;
}

std::string DemoLocation(int channel)
{
    // Even channels are boiler rooms and odd ones pump rooms, numbered by pair: channel 0 gives
    // "Boiler Room 1", 1 "Pump Room 1", 2 "Boiler Room 2".
    return std::string(channel % 2 == 0 ? "Boiler Room " : "Pump Room ") + std::to_string(channel / 2 + 1);
}
