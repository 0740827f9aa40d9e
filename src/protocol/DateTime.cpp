/*
 * Converts between board millisecond times and calendar fields, mapping day counts to dates with
 * an era-based calculation that DaysFromCivil and CivilFromDays perform in opposite directions.
 * The ToLocal methods range-check first, then split either the UTC value or the wall-clock value
 * CTimeZone::UtcToWall returns. FromLocal builds a value from fields and lets CTimeZone::WallToUtc
 * remove the zone.
 */
#include "protocol/DateTime.h"

#include <cstring>

#include "protocol/Records.h"
#include "protocol/TimeZone.h"

namespace {

// Rounds toward minus infinity, unlike C++ division: FloorDiv(-1, 86400000) is -1, so 1 ms before
// 1970 falls on the previous day.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    // Years here run from March, so February's leap day ends a year. Tracing day 0: era 4,
    // dayOfEra 135080, yearOfEra 369, dayOfYear 306 and mp 10 give day 1, month 1 and year 369 +
    // 1600 + 1 = 1970.
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

bool Split(int64_t ms, DATE_TIME& out)
{
    // The floor division keeps msOfDay in 0..86399999 even for negative times.
    const int64_t days = FloorDiv(ms, 86400000);
    const int64_t msOfDay = ms - days * 86400000;
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    // The narrowing casts hold only because the callers check the range first.
    out.m_year = static_cast<uint16_t>(year);
    out.m_month = static_cast<uint8_t>(month);
    out.m_day = static_cast<uint8_t>(day);
    out.m_hour = static_cast<uint8_t>(msOfDay / 3600000);
    out.m_minute = static_cast<uint8_t>(msOfDay / 60000 % 60);
    out.m_second = static_cast<uint8_t>(msOfDay / 1000 % 60);
    out.m_milliseconds = static_cast<uint16_t>(msOfDay % 1000);
    // m_daylight starts false; the zone-aware ToLocal overwrites it afterwards.
    out.m_dayOfWeek = static_cast<uint8_t>(DayOfWeek(static_cast<int>(year), month, day));
    out.m_daylight = false;
    return true;
}

bool Fail(DATE_TIME& out)
{
    // Every byte becomes 0xFF, the header's -1, and then m_daylight is set back to false.
    std::memset(&out, 0xFF, sizeof out);
    out.m_daylight = false;
    return false;
}

// Delegates to BoardTimeInRange after a cast to BOARD_TIME.
bool InRange(int64_t ms) { return BoardTimeInRange(static_cast<BOARD_TIME>(ms)); }

} // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return kDays[month - 1] + (month == 2 && IsLeapYear(year));
}

int DayOfWeek(int year, int month, int day)
{
    static constexpr int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 1 || month > 12)
        return -1;
    const int y = month < 3 ? year - 1 : year;
    // For 1970-01-01, y = 1969 and the sum 2447 % 7 gives 4, Thursday. The final +7 keeps a
    // negative remainder in 0..6.
    return ((y + y / 4 - y / 100 + y / 400 + t[month - 1] + day) % 7 + 7) % 7;
}

int NthWeekday(int year, int month, int week, int dayOfWeek)
{
    const int days = DaysInMonth(year, month);
    if (days == 0)
        return 0;
    // Finds the first wanted weekday, then adds whole weeks. In a 31-day month starting on a
    // Friday (5), Sundays start on day 3, so week 5 gives 31; in a 30-day month that 31 steps back
    // one week to 24.
    int day = 1 + (dayOfWeek - DayOfWeek(year, month, 1) + 7) % 7 + 7 * (week - 1);
    if (day > days)
        day -= 7;
    return day;
}

int64_t DaysFromCivil(int64_t year, int month, int64_t day)
{
    // A month outside 1..12 carries into the year.
    const int64_t m0 = month - 1;
    // Month 13 of year Y becomes January of Y+1; month 0 becomes December of Y-1.
    year += FloorDiv(m0, 12);
    const int64_t m = m0 - FloorDiv(m0, 12) * 12 + 1;
    const int64_t y = m <= 2 ? year - 1 : year;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int64_t MsFromCivil(int64_t year, int month, int64_t day, int64_t hour, int64_t minute, int64_t second)
{
    // Hours, minutes and seconds past their range simply add on: hour 25 is 1:00 the next day.
    return ((DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60) + second) * 1000;
}

int YearOfMs(int64_t ms)
{
    int64_t year = 0;
    int month = 0, day = 0;
    // Not range-checked, unlike ToLocal.
    CivilFromDays(FloorDiv(ms, 86400000), year, month, day);
    return static_cast<int>(year);
}

bool CDateTime::ToLocal(DATE_TIME& out) const { return InRange(m_time) ? Split(m_time, out) : Fail(out); }

bool CDateTime::ToLocal(DATE_TIME& out, const CTimeZone& zone) const
{
    if (!InRange(m_time))
        return Fail(out);
    bool daylight = false;
    // The zone's daylight answer replaces the false that Split writes.
    Split(zone.UtcToWall(m_time, daylight), out);
    out.m_daylight = daylight;
    return true;
}

CDateTime CDateTime::FromLocal(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                               uint8_t second)
{
    // The uint8 fields feed the carrying arithmetic unchanged, so month 13 rolls into the next
    // year.
    return CDateTime(MsFromCivil(year, month, day, hour, minute, second));
}

CDateTime CDateTime::FromLocal(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                               uint8_t second, const CTimeZone& zone)
{
    return CDateTime(zone.WallToUtc(MsFromCivil(year, month, day, hour, minute, second)));
}
