#pragma once
// The clock texts the dialogs and the device information show: names of months, weeks and days,
// and dates and times formatted the way the board's users know them.
#include <cstdint>
#include <string>

#include "protocol/DateTime.h"
#include "protocol/Records.h"

class CTimeZone;

// "Jan" .. "Dec" for 1..12, empty otherwise.
const char* MonthAbbreviation(int month);
// "Sunday" .. "Saturday" for 0..6, empty otherwise; also the day combo of the zone dialog.
const char* WeekdayName(int dayOfWeek);

// Combo lists of the zone dialog: the index is the month (0 = no daylight saving) and the week.
extern const char* const kDaylightMonthTexts[13];
extern const char* const kDaylightWeekTexts[6];

// The display name of a table zone; empty for an index outside the table (custom or unknown).
std::string TimeZoneName(int index);

// "Mar 14, 2021"
std::string FormatDateText(const DATE_TIME& t);
// "1:59:59 AM": a 12-hour clock, 0 shown as 12.
std::string FormatTime12Text(const DATE_TIME& t);
// "Mar 14, 2021 01:59:59" in the board's local time; empty outside the convertible range.
std::string FormatBoardTime(BOARD_TIME time, const CTimeZone& zone);
// The board's clock as local time for the clock dialog: a value outside the convertible range
// shows as 2000-01-01 00:00:00 UTC.
DATE_TIME BoardClockLocalTime(int64_t time, const CTimeZone& zone);
