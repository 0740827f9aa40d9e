/*
 * Checks the helpers that turn DATE_TIME fields and board millisecond timestamps into display
 * strings, and the name lookups behind them. Board times go through a CTimeZone. A default
 * CTimeZone behaves as Pacific, with daylight saving, until Select picks another row.
 */
#include <gtest/gtest.h>

#include "clock/ClockTexts.h"
#include "protocol/TimeZone.h"

namespace {

DATE_TIME At(int hour, int minute, int second)
{
    DATE_TIME t{};
    t.m_year = 2021;
    t.m_month = 3;
    t.m_day = 4;
    t.m_hour = static_cast<uint8_t>(hour);
    t.m_minute = static_cast<uint8_t>(minute);
    t.m_second = static_cast<uint8_t>(second);
    return t;
}

TEST(ClockTexts, TwelveHourClock)
{
    // Midnight reads 12 AM and noon reads 12 PM. Hours have no leading zero, but minutes and
    // seconds do.
    const std::pair<DATE_TIME, const char*> rows[] = {
        {At(0, 0, 0), "12:00:00 AM"}, {At(1, 59, 59), "1:59:59 AM"},  {At(11, 59, 59), "11:59:59 AM"},
        {At(12, 0, 0), "12:00:00 PM"}, {At(13, 5, 9), "1:05:09 PM"},   {At(23, 59, 59), "11:59:59 PM"},
    };
    for (const auto& [t, text] : rows)
        EXPECT_EQ(FormatTime12Text(t), text);
    EXPECT_EQ(FormatDateText(At(0, 0, 0)), "Mar 4, 2021");
}

TEST(ClockTexts, BoardTimeInTheBoardsZone)
{
    CTimeZone zone;
    // Zero, anything outside kBoardTimeFirst..kBoardTimeLast, and UINT64_MAX all give an empty
    // string rather than a date.
    EXPECT_EQ(FormatBoardTime(0, zone), "");
    EXPECT_EQ(FormatBoardTime(kBoardTimeFirst - 1, zone), "");
    EXPECT_EQ(FormatBoardTime(kBoardTimeLast + 1, zone), "");
    EXPECT_EQ(FormatBoardTime(UINT64_MAX, zone), "");
    EXPECT_EQ(FormatBoardTime(kBoardTimeLast, zone), "Dec 31, 2099 23:59:59");
    // 1615716000000 ms is 2021-03-14 10:00:00 UTC, the first second of Pacific daylight time, so
    // it reads 03:00. After Select(46) the same instant reads 15:30, which is 5.5 hours ahead of
    // UTC.
    EXPECT_EQ(FormatBoardTime(1615716000000, zone), "Mar 14, 2021 03:00:00");
    zone.Select(46);
    EXPECT_EQ(FormatBoardTime(1615716000000, zone), "Mar 14, 2021 15:30:00");
}

TEST(ClockTexts, UnconvertibleClockShowsTheStartOfTheRange)
{
    CTimeZone zone;
    // Unlike FormatBoardTime, BoardClockLocalTime falls back to the start of the range for an
    // unconvertible 0. That start is 2000-01-01 00:00 UTC, which is 4 PM on Dec 31, 1999 in
    // Pacific time.
    const DATE_TIME t = BoardClockLocalTime(0, zone);
    EXPECT_EQ(FormatDateText(t) + " " + FormatTime12Text(t), "Dec 31, 1999 4:00:00 PM");
    EXPECT_EQ(FormatDateText(BoardClockLocalTime(1615716000000, zone)), "Mar 14, 2021");
}

TEST(ClockTexts, Names)
{
    EXPECT_STREQ(MonthAbbreviation(1), "Jan");
    EXPECT_STREQ(MonthAbbreviation(12), "Dec");
    // Out-of-range indexes give empty strings. Months are numbered from 1, and weekdays from 0,
    // which is Sunday.
    EXPECT_STREQ(MonthAbbreviation(13), "");
    EXPECT_STREQ(WeekdayName(0), "Sunday");
    EXPECT_STREQ(WeekdayName(6), "Saturday");
    EXPECT_STREQ(WeekdayName(255), "");
    EXPECT_STREQ(kDaylightMonthTexts[0], "No Daylight");
    EXPECT_STREQ(kDaylightMonthTexts[12], "December");
    EXPECT_STREQ(kDaylightWeekTexts[5], "Last Week");
    EXPECT_EQ(TimeZoneName(21), "-3 Newfoundland");
    EXPECT_EQ(TimeZoneName(-1), "");
    EXPECT_EQ(TimeZoneName(64), "");
}

} // namespace
