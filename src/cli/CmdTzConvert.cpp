// tz-convert: one instant between UTC and the local time of a board zone, by the board's own rules.
#include <cstdio>
#include <optional>
#include <string>

#include "cli/CliCommand.h"
#include "protocol/DateTime.h"
#include "protocol/TimeZone.h"

namespace {

// Bare calendar fields with no zone or daylight flag; both the parsed input and either printed
// side use this form.
struct Stamp {
    int year, month, day, hour, minute, second;
};

// Exactly "YYYY-MM-DD HH:MM:SS", a real calendar date and time of day.
std::optional<Stamp> ParseStamp(const std::string& text)
{
    // Each 'd' stands for a digit position and every other character must match exactly; the size
    // check drops the array's terminating null, leaving 19 characters.
    static constexpr char kShape[] = "dddd-dd-dd dd:dd:dd";
    if (text.size() != sizeof kShape - 1)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (kShape[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != kShape[i])
            return std::nullopt;
    // The shape check has already made every slice read here all digits.
    auto number = [&](std::size_t at, std::size_t n) {
        return static_cast<int>(*CliParseInt(text.substr(at, n)));
    };
    const Stamp s{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
    // The day is bounded by DaysInMonth for that year and month, so a day past the month's end is
    // refused like an out-of-range hour.
    if (s.month < 1 || s.month > 12 || s.day < 1 || s.day > DaysInMonth(s.year, s.month) || s.hour > 23 ||
        s.minute > 59 || s.second > 59)
        return std::nullopt;
    return s;
}

std::string FormatStamp(const Stamp& s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s.year, s.month, s.day, s.hour,
                  s.minute, s.second);
    return text;
}

Stamp StampOf(const DATE_TIME& t) { return {t.m_year, t.m_month, t.m_day, t.m_hour, t.m_minute, t.m_second}; }

int TzConvert(CCliArgs& args, const CliGlobals&)
{
    const auto zoneText = args.Value("--zone");
    const auto utcText = args.Value("--utc");
    const auto localText = args.Value("--local");
    const bool json = args.Flag("--json");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    // A zone that does not parse, or lies outside 0..TIMEZONE_TOTAL-1, is a usage error.
    const auto zone = zoneText ? CliParseInt(*zoneText) : std::nullopt;
    if (!zone || *zone < 0 || *zone >= TIMEZONE_TOTAL)
        return CliFail(CLI_USAGE, "--zone needs a zone index 0 to 63");
    // Both given, or neither, is refused; exactly one direction is converted.
    if (utcText.has_value() == localText.has_value())
        return CliFail(CLI_USAGE, "give one of --utc or --local");
    const std::string& given = utcText ? *utcText : *localText;
    const auto stamp = ParseStamp(given);
    if (!stamp)
        return CliFail(CLI_USAGE, "'" + given + "' is not a time \"YYYY-MM-DD HH:MM:SS\"");

    CTimeZone timeZone;
    timeZone.Select(static_cast<int>(*zone));
    // The given fields become a CDateTime the same way in both directions. With --utc, ToLocal
    // with the zone yields the local side and its daylight flag. With --local, WallToUtc maps the
    // wall time to UTC, setting `daylight`, and the one-argument ToLocal gives its fields.
    const CDateTime fields = CDateTime::FromLocal(stamp->year, stamp->month, stamp->day, stamp->hour,
                                                  stamp->minute, stamp->second);
    // Both sides start as the given stamp; only the side being computed is overwritten.
    Stamp utc = *stamp, local = *stamp;
    bool daylight = false;
    DATE_TIME t;
    if (utcText) {
        if (!fields.ToLocal(t, timeZone))
            return CliFail(CLI_FAILED, "'" + given + "' is outside the convertible range");
        local = StampOf(t);
        daylight = t.m_daylight;
    } else {
        if (!CDateTime(timeZone.WallToUtc(fields.m_time, &daylight)).ToLocal(t))
            return CliFail(CLI_FAILED, "'" + given + "' is outside the convertible range");
        utc = StampOf(t);
    }
    // JSON always carries both sides and the daylight flag; the plain line prints only the
    // converted side.
    if (json)
        std::printf("{\"zone\":%d,\"utc\":\"%s\",\"local\":\"%s\",\"daylight\":%s}\n",
                    static_cast<int>(*zone), FormatStamp(utc).c_str(), FormatStamp(local).c_str(),
                    daylight ? "true" : "false");
    else
        std::printf("%s\n", FormatStamp(utcText ? local : utc).c_str());
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("tz-convert",
                   "tz-convert --zone N (--utc \"YYYY-MM-DD HH:MM:SS\" | --local \"YYYY-MM-DD HH:MM:SS\")"
                   " [--json]\n"
                   "      convert between UTC and a board zone's local time (2000-01-01 00:00:00 to"
                   " 2100-01-01 07:59:59 UTC)",
                   TzConvert);
