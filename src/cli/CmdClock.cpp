// olvane-cli clock: the board's clock shown in the board's own time zone; optionally set first,
// from this PC's clock or to a zone of the firmware's table.
#include <cstdio>

#include "cli/CliDevice.h"
#include "cli/CliRecord.h"
#include "clock/ClockTexts.h"
#include "protocol/ClockCommands.h"
#include "protocol/CommandSet.h"

namespace {

// "YYYY-MM-DD HH:MM:SS"; empty outside the range the board's time arithmetic covers.
std::string StampText(const DATE_TIME& t, bool valid)
{
    // An invalid conversion yields an empty text, so fields of t that were never filled are not
    // printed.
    if (!valid)
        return {};
    char text[32];
    // Fixed-width fields pad with zeros, so a month of 3 prints as 03 and a minute of 5 as 05.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.m_year, t.m_month, t.m_day, t.m_hour,
                  t.m_minute, t.m_second);
    return text;
}

std::string ZoneText(const TIME_ZONE_RULE& rule)
{
    // Index -1 marks a custom zone. An index outside the table has an empty name, and its text
    // says the time is converted as the default zone.
    if (rule.m_index == -1)
        return "custom zone";
    const std::string name = TimeZoneName(rule.m_index);
    return name.empty() ? "not a zone of the table: converted as " + TimeZoneName(TIMEZONE_DEFAULT) : name;
}

CCliRecord ClockRecord(const DEVICE_CLOCK& clock, const CTimeZone& zone)
{
    const TIME_ZONE_RULE rule = zone.Current();
    DATE_TIME local;
    DATE_TIME utc;
    // The conversion given the board's zone supplies the local time and the daylight flag; the
    // call without a zone fills the utc field.
    const bool localValid = CDateTime(clock.m_time).ToLocal(local, zone);
    const bool utcValid = CDateTime(clock.m_time).ToLocal(utc);
    CCliRecord r;
    r.AddText("local", StampText(local, localValid));
    if (!localValid)
        r.Explain("local", "outside 2000-01-01 00:00:00 to 2100-01-01 07:59:59 UTC");
    // Daylight reads 0 whenever the local conversion failed, so an out-of-range clock shows as
    // standard time.
    r.AddNumber("daylight", localValid && local.m_daylight ? 1 : 0,
                localValid && local.m_daylight ? "daylight saving time" : "standard time");
    r.AddText("utc", StampText(utc, utcValid));
    r.AddNumber("m_time", clock.m_time, "ms since 1970-01-01 00:00:00 UTC");
    r.AddNumber("m_timeZoneIndex", rule.m_index, ZoneText(rule));
    // zoneName has no fallback text, unlike the explanation beside m_timeZoneIndex, so it is empty
    // for a custom or unknown zone.
    r.AddText("zoneName", TimeZoneName(rule.m_index));
    r.AddNumber("m_timeZone.m_bias", rule.m_info.m_bias, "minutes");
    r.AddNumber("m_timeZone.m_daylightBias", rule.m_info.m_daylightBias, "minutes");
    return r;
}

int Clock(CCliArgs& args, const CliGlobals& globals)
{
    const auto device = args.Value("--device", "-d");
    const bool setNow = args.Flag("--set-now");
    const auto zoneText = args.Value("--set-zone");
    const bool json = args.Flag("--json");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    if (setNow && zoneText)
        return CliFail(CLI_USAGE, "give at most one of --set-now and --set-zone");
    // Without --set-zone the zone is 0, which passes the range check; a non-numeric or
    // out-of-range index fails as usage.
    const auto zone = zoneText ? CliParseInt(*zoneText) : std::optional<long long>(0);
    if (!zone || *zone < 0 || *zone >= TIMEZONE_TOTAL)
        return CliFail(CLI_USAGE, "--set-zone needs a zone index 0 to 63");

    std::unique_ptr<CCliDevice> board;
    if (int code = CCliDevice::Open(device, globals, kCliAnswerWait, board); code != CLI_OK)
        return code;
    CDevice& dev = board->Device();
    // A set is answered once the read it raises is answered too: then the clock shown is the
    // one the board holds after the set.
    auto answered = [&] { return !dev.IsPending(CMD_SET_CLOCK) && !dev.IsPending(CMD_READ_CLOCK); };
    // --set-zone writes a set record with the chosen index and an empty TIMEZONE_INFO, and the
    // Write's result goes to Exchange; --set-now leaves the time to SetClockNow and reports
    // success.
    auto set = [&] {
        if (!setNow)
            return dev.Write(CMD_SET_CLOCK, ClockSetTimeZoneRecord(static_cast<int32_t>(*zone), TIMEZONE_INFO{}));
        dev.SetClockNow();
        return true;
    };
    // Exchange runs only when a set was asked for, and any code other than CLI_OK ends the command
    // before the read.
    if (setNow || zoneText)
        if (int code = board->Exchange(CMD_SET_CLOCK, set, answered); code != CLI_OK)
            return code;
    // Whatever was set, the clock is read afresh.
    auto read = [&] {
        dev.RequestRead(CMD_READ_CLOCK);
        return true;
    };
    if (int code = board->Exchange(CMD_READ_CLOCK, read, answered); code != CLI_OK)
        return code;

    // The record is built from the device image's clock and the board's time zone, both as they
    // stand once the read is answered.
    const CCliRecord record = ClockRecord(dev.Read(&DeviceImage::clock), dev.TimeZone());
    // JsonMembers gives the members without braces, so they are wrapped into one JSON object here.
    if (json)
        std::printf("{%s}\n", record.JsonMembers().c_str());
    else
        record.Print(stdout);
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("clock",
                   "clock -d DEV [--set-now | --set-zone N] [--json]\n"
                   "      the board's clock in the board's own time zone; --set-now sets it from this\n"
                   "      PC's clock first, --set-zone N puts it in zone N (0 to 63) of the firmware's table",
                   Clock);
