#pragma once
// Board time values: milliseconds since 1970-01-01 00:00:00 UTC, split into calendar fields either
// as UTC or as local time under a zone rule. The calendar is the proleptic Gregorian one the
// firmware uses; conversions are only defined from 2000-01-01 00:00:00 to 2100-01-01 07:59:59 UTC.
#include <cstdint>

#include "protocol/ClockRecords.h"

class CTimeZone;

inline constexpr int TIMEZONE_TOTAL = 64;
inline constexpr int TIMEZONE_DEFAULT = 5; // "-8 Pacific", the zone before the board has told us its own

// The broken-down form of a time value. Every field is all ones (-1) when the value was out of range.
struct DATE_TIME {
    uint16_t m_year;
    uint16_t m_milliseconds;
    uint8_t m_month;     // 1..12
    uint8_t m_day;       // 1..31
    uint8_t m_hour;
    uint8_t m_minute;
    uint8_t m_second;
    uint8_t m_dayOfWeek; // 0 Sunday .. 6 Saturday
    bool m_daylight;     // local time with the daylight adjustment applied
};

class CDateTime {
public:
    // The firmware's own zone table: the index is the contract with the board.
    static const TIMEZONE_INFO m_timeZoneInfoTable[TIMEZONE_TOTAL];
    static const char* const m_timeZoneStrings[TIMEZONE_TOTAL];

    int64_t m_time = 0; // ms since 1970-01-01 00:00:00 UTC

    CDateTime() = default;
    explicit CDateTime(int64_t time) : m_time(time) {}

    // UTC fields; false (every field -1) outside the convertible range.
    bool ToLocal(DATE_TIME& out) const;
    // Local fields under `zone`, daylight saving included; false outside the convertible range.
    bool ToLocal(DATE_TIME& out, const CTimeZone& zone) const;

    // The fields taken as UTC. A month outside 1..12 carries into the year; days, hours,
    // minutes and seconds past their range carry into the next field.
    static CDateTime FromLocal(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                               uint8_t second);
    // The fields taken as local time of `zone`. A wall time that exists twice (the hour repeated
    // when daylight saving ends) is read as daylight time, the earlier of the two instants; a wall
    // time that never exists (the hour skipped when it starts) is read as daylight time too.
    static CDateTime FromLocal(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                               uint8_t second, const CTimeZone& zone);
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month); // month 1..12
// Sakamoto's method: 0 Sunday .. 6 Saturday.
int DayOfWeek(int year, int month, int day);
// Day of the month of the `week`-th `dayOfWeek` (week 5 = the last one) of month 1..12.
int NthWeekday(int year, int month, int week, int dayOfWeek);

// Calendar arithmetic in whole days and milliseconds, for any date the fields can hold.
int64_t DaysFromCivil(int64_t year, int month, int64_t day);
int64_t MsFromCivil(int64_t year, int month, int64_t day, int64_t hour, int64_t minute, int64_t second);
int YearOfMs(int64_t ms);
