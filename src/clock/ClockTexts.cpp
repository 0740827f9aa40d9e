/*
 * Turns months, weekdays, table zone indexes and board clock values into display texts. Every
 * lookup checks its index and gives an empty text outside the table instead of reading past an
 * array. Board times go through CDateTime::ToLocal in the given zone before they are formatted.
 */
#include "clock/ClockTexts.h"

#include <cstdio>

#include "protocol/TimeZone.h"

namespace {
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
} // namespace

// Index 0 is the no-daylight entry, so months 1..12 line up with their own numbers; the week list
// starts the same way.
const char* const kDaylightMonthTexts[13] = {"No Daylight", "January", "February", "March",    "April",
                                             "May",         "June",    "July",     "August",   "September",
                                             "October",     "November", "December"};
const char* const kDaylightWeekTexts[6] = {"No Daylight", "First Week",  "Second Week",
                                           "Third Week",  "Fourth Week", "Last Week"};

const char* MonthAbbreviation(int month) { return month >= 1 && month <= 12 ? kMonths[month - 1] : ""; }

const char* WeekdayName(int dayOfWeek)
{
    return dayOfWeek >= 0 && dayOfWeek <= 6 ? kWeekdays[dayOfWeek] : "";
}

std::string TimeZoneName(int index)
{
    return index >= 0 && index < TIMEZONE_TOTAL ? CDateTime::m_timeZoneStrings[index] : "";
}

std::string FormatDateText(const DATE_TIME& t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s %d, %04d", MonthAbbreviation(t.m_month), t.m_day, t.m_year);
    return text;
}

std::string FormatTime12Text(const DATE_TIME& t)
{
    // Hours 0 and 12 both show as 12: hour 0 gives "12:..AM", 12 gives "12:..PM", 13 gives
    // "1:..PM".
    const int hour12 = t.m_hour % 12 == 0 ? 12 : t.m_hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d%s", hour12, t.m_minute, t.m_second,
                  t.m_hour < 12 ? " AM" : " PM");
    return text;
}

std::string FormatBoardTime(BOARD_TIME time, const CTimeZone& zone)
{
    DATE_TIME t;
    // A time the conversion refuses gives an empty text, not a partial date.
    if (!CDateTime(static_cast<int64_t>(time)).ToLocal(t, zone))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, " %02d:%02d:%02d", t.m_hour, t.m_minute, t.m_second);
    return FormatDateText(t) + text;
}

DATE_TIME BoardClockLocalTime(int64_t time, const CTimeZone& zone)
{
    DATE_TIME t;
    if (!CDateTime(time).ToLocal(t, zone))
        CDateTime(static_cast<int64_t>(kBoardTimeFirst)).ToLocal(t, zone);
    return t;
}
