/*
 * Exercises CDateTime conversions between UTC milliseconds and zone-local DATE_TIME fields, the
 * nth-weekday rule that places daylight windows, and the ends of the convertible range. It also
 * checks the DEVICE_CLOCK records sent to the board and how CTimeZone picks and caches its rule.
 * Utc reads fields as UTC, and Shows compares all six fields, printing the actual ones on a
 * mismatch. Each test builds a CTimeZone, Selects or Applies a rule, then calls ToLocal or
 * FromLocal with it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "clock/ClockTexts.h"
#include "protocol/ClockCommands.h"
#include "protocol/DateTime.h"
#include "protocol/TimeZone.h"

namespace {

struct Fields {
    int year, month, day, hour, minute, second;
};

int64_t Utc(const Fields& f)
{
    // FromLocal without a zone reads the fields as UTC, so 1970-01-01 00:00:00 gives 0 and results
    // are milliseconds since that epoch.
    return CDateTime::FromLocal(f.year, f.month, f.day, f.hour, f.minute, f.second).m_time;
}

::testing::AssertionResult Shows(const DATE_TIME& t, const Fields& f)
{
    if (t.m_year == f.year && t.m_month == f.month && t.m_day == f.day && t.m_hour == f.hour &&
        t.m_minute == f.minute && t.m_second == f.second)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << t.m_year << "-" << int(t.m_month) << "-" << int(t.m_day)
                                         << " " << int(t.m_hour) << ":" << int(t.m_minute) << ":"
                                         << int(t.m_second);
}

TEST(DateTime, UtcToLocalAroundTransitions)
{
    struct Row {
        int zone;
        Fields utc;
        Fields local;
        bool daylight;
        bool repeated; // the wall time exists twice: read back as the earlier, daylight one
    };
    // In the fourth Pacific row, daylight time ends at 2021-11-07 09:00 UTC and the wall clock
    // returns to 01:00. That wall time was first seen at 08:00 UTC.
    const Row rows[] = {
        // Pacific: spring forward and fall back.
        {5, {2021, 3, 14, 9, 59, 59}, {2021, 3, 14, 1, 59, 59}, false},
        {5, {2021, 3, 14, 10, 0, 0}, {2021, 3, 14, 3, 0, 0}, true},
        {5, {2021, 11, 7, 8, 59, 59}, {2021, 11, 7, 1, 59, 59}, true},
        {5, {2021, 11, 7, 9, 0, 0}, {2021, 11, 7, 1, 0, 0}, false, true},
        // Daylight time across the new year: the local date carries into the next year.
        {56, {2021, 12, 31, 13, 30, 0}, {2022, 1, 1, 0, 30, 0}, true},
        {13, {2021, 7, 1, 12, 0, 0}, {2021, 7, 1, 6, 0, 0}, false},
        {13, {2022, 1, 15, 12, 0, 0}, {2022, 1, 15, 7, 0, 0}, true},
        // Half-hour offsets and a half-hour daylight saving.
        {21, {2021, 7, 1, 12, 0, 0}, {2021, 7, 1, 9, 30, 0}, true},
        {58, {2022, 1, 1, 0, 0, 0}, {2022, 1, 1, 11, 0, 0}, true},
        {47, {2021, 1, 1, 0, 0, 0}, {2021, 1, 1, 5, 45, 0}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.zone);
        CTimeZone zone;
        zone.Select(r.zone);
        DATE_TIME t;
        ASSERT_TRUE(CDateTime(Utc(r.utc)).ToLocal(t, zone));
        EXPECT_TRUE(Shows(t, r.local));
        EXPECT_EQ(t.m_daylight, r.daylight);
        // Converting the local fields back must give the original UTC instant. A repeated wall
        // time instead comes back 3600000 ms earlier, as its daylight reading.
        EXPECT_EQ(CDateTime::FromLocal(r.local.year, r.local.month, r.local.day, r.local.hour, r.local.minute,
                                       r.local.second, zone)
                      .m_time,
                  Utc(r.utc) - (r.repeated ? 3600000 : 0));
    }
}

TEST(DateTime, NthWeekday)
{
    struct Row {
        int year, month, week, dayOfWeek, day;
    };
    // Week 5 means the last such weekday of the month. May 2021's last Sunday is the 30th, and
    // February 2023 has only four Wednesdays, so week 5 gives the 22nd. 2100 is not a leap year
    // but 2000 is, so Tuesday 29 February exists only in 2000.
    const Row rows[] = {
        {2021, 3, 2, 0, 14}, {2021, 10, 5, 0, 31}, {2021, 5, 5, 0, 30}, {2021, 11, 1, 0, 7},
        {2024, 2, 5, 4, 29}, {2023, 2, 5, 3, 22}, {2100, 2, 4, 0, 28}, {2000, 2, 5, 2, 29},
    };
    for (const Row& r : rows)
        EXPECT_EQ(NthWeekday(r.year, r.month, r.week, r.dayOfWeek), r.day)
            << r.year << "-" << r.month << " week " << r.week << " day " << r.dayOfWeek;
}

TEST(DateTime, ConvertibleRangeEnds)
{
    CTimeZone pacific;
    DATE_TIME t;
    // The last convertible instant is 2100-01-01 07:59:59 UTC, which is 23:59:59 on the last day
    // of 2099 in Pacific standard time.
    ASSERT_TRUE(CDateTime(Utc({2100, 1, 1, 7, 59, 59})).ToLocal(t, pacific));
    EXPECT_TRUE(Shows(t, {2099, 12, 31, 23, 59, 59}));
    EXPECT_EQ(t.m_dayOfWeek, 4); // a Thursday

    // All of these must be refused: one millisecond past the end, the next whole second, one
    // millisecond before 2000-01-01 UTC, the epoch, and both int64 extremes.
    for (int64_t outside : {Utc({2100, 1, 1, 7, 59, 59}) + 1, Utc({2100, 1, 1, 8, 0, 0}), Utc({2000, 1, 1, 0, 0, 0}) - 1,
                            int64_t{0}, INT64_MIN, INT64_MAX}) {
        SCOPED_TRACE(outside);
        // Zeroing first ensures the all-ones fill checked next was written by the failed ToLocal.
        std::memset(&t, 0, sizeof t);
        EXPECT_FALSE(CDateTime(outside).ToLocal(t, pacific));
        // A refused conversion sets every field to all ones and turns daylight off, so a caller
        // cannot show a stale date.
        EXPECT_TRUE(t.m_year == 0xFFFF && t.m_milliseconds == 0xFFFF && t.m_month == 0xFF && t.m_day == 0xFF &&
                    t.m_hour == 0xFF && t.m_minute == 0xFF && t.m_second == 0xFF && t.m_dayOfWeek == 0xFF &&
                    !t.m_daylight);
        // The zone-less ToLocal refuses the same instants, so the range is bounded in UTC, not in
        // local time.
        EXPECT_FALSE(CDateTime(outside).ToLocal(t));
    }
    ASSERT_TRUE(CDateTime(Utc({2000, 1, 1, 0, 0, 0})).ToLocal(t, pacific));
    EXPECT_TRUE(Shows(t, {1999, 12, 31, 16, 0, 0}));
    // The zone-less ToLocal keeps milliseconds: an instant 999 ms after the range start comes back
    // with 999.
    ASSERT_TRUE(CDateTime(Utc({2000, 1, 1, 0, 0, 0}) + 999).ToLocal(t));
    EXPECT_EQ(t.m_milliseconds, 999);

    // Where daylight saving spans the new year, the last instants are wall times of 2100-01-01
    // and the first ones wall times of 1999-12-31, in daylight time both ways.
    struct Row {
        int zone;
        Fields utc;
        Fields local;
        Fields outside; // one second further out
    };
    // For New Zealand, 07:59:59 UTC plus 13 hours is 20:59:59 on 2100-01-01, still in range. For
    // Easter Island, 00:00 UTC minus 5 hours is 19:00 on 1999-12-31.
    const Row ends[] = {
        // +12 NewZealand and +12 Fiji, 13 hours ahead in summer
        {63, {2100, 1, 1, 7, 59, 59}, {2100, 1, 1, 20, 59, 59}, {2100, 1, 1, 21, 0, 0}},
        {61, {2100, 1, 1, 7, 59, 59}, {2100, 1, 1, 20, 59, 59}, {2100, 1, 1, 21, 0, 0}},
        // -6 Easter Is and -4 Pacific SA, 5 and 3 hours behind in summer
        {13, {2000, 1, 1, 0, 0, 0}, {1999, 12, 31, 19, 0, 0}, {1999, 12, 31, 18, 59, 59}},
        {19, {2000, 1, 1, 0, 0, 0}, {1999, 12, 31, 21, 0, 0}, {1999, 12, 31, 20, 59, 59}},
    };
    for (const Row& r : ends) {
        SCOPED_TRACE(r.zone);
        CTimeZone zone;
        zone.Select(r.zone);
        ASSERT_TRUE(CDateTime(Utc(r.utc)).ToLocal(t, zone));
        EXPECT_TRUE(Shows(t, r.local));
        EXPECT_TRUE(t.m_daylight);
        const auto fromLocal = [&](const Fields& f) {
            return CDateTime::FromLocal(f.year, f.month, f.day, f.hour, f.minute, f.second, zone);
        };
        EXPECT_EQ(fromLocal(r.local).m_time, Utc(r.utc));
        // The local time one second further out still converts with FromLocal, but its UTC result
        // lies outside the range, so ToLocal refuses it.
        EXPECT_FALSE(fromLocal(r.outside).ToLocal(t)) << "outside the range, as its UTC time is";
    }
}

TEST(DateTime, FromLocalCarriesOutOfRangeFields)
{
    // Out-of-range fields carry over. Month 13 becomes January of the next year, month 0 becomes
    // December of the previous year, and 29 February 2021 becomes 1 March.
    EXPECT_EQ(Utc({2021, 13, 1, 0, 0, 0}), Utc({2022, 1, 1, 0, 0, 0}));
    EXPECT_EQ(Utc({2021, 0, 1, 0, 0, 0}), Utc({2020, 12, 1, 0, 0, 0}));
    EXPECT_EQ(Utc({2021, 2, 29, 0, 0, 0}), Utc({2021, 3, 1, 0, 0, 0}));
    EXPECT_EQ(Utc({1970, 1, 1, 0, 0, 0}), 0);
    EXPECT_EQ(Utc({2021, 3, 14, 10, 0, 0}), 1615716000000);
}

TEST(DateTime, SetClockSendsTheBoardsLocalTimeAsUtc)
{
    CTimeZone zone; // "-8 Pacific" until the board reports its own
    // Noon in Pacific daylight time is 19:00 UTC. ClockSetTimeRecord stores that UTC instant with
    // index 0 and an all-zero rule.
    const CDateTime local = CDateTime::FromLocal(2021, 7, 1, 12, 0, 0, zone);
    const DEVICE_CLOCK record = ClockSetTimeRecord(local.m_time);
    EXPECT_EQ(record.m_time, Utc({2021, 7, 1, 19, 0, 0}));
    EXPECT_EQ(record.m_timeZoneIndex, 0);
    EXPECT_EQ(record.m_setMode, CLOCK_SET_TIME);
    const TIMEZONE_INFO zeros{};
    EXPECT_EQ(std::memcmp(&record.m_timeZone, &zeros, sizeof zeros), 0);

    // The PC clock reading is whole seconds, with no milliseconds left over.
    EXPECT_EQ(PcClockNow() % 1000, 0);
}

TEST(DateTime, SetTimeZoneCarriesTheCustomRuleOnlyForTheCustomIndex)
{
    // This is a custom rule: table row 31 with its bias changed to 75, so it matches no table row.
    TIMEZONE_INFO custom = CDateTime::m_timeZoneInfoTable[31];
    custom.m_bias = 75;
    const DEVICE_CLOCK own = ClockSetTimeZoneRecord(-1, custom);
    EXPECT_EQ(own.m_time, 0);
    EXPECT_EQ(own.m_timeZoneIndex, -1);
    EXPECT_EQ(std::memcmp(&own.m_timeZone, &custom, sizeof custom), 0);
    EXPECT_EQ(own.m_setMode, CLOCK_SET_TIME_ZONE);

    // With a table index, only the index is carried; the rule's bias reads 0, not the custom 75.
    const DEVICE_CLOCK table = ClockSetTimeZoneRecord(21, custom);
    EXPECT_EQ(table.m_timeZoneIndex, 21);
    EXPECT_EQ(table.m_timeZone.m_bias, 0);
    EXPECT_EQ(table.m_setMode, CLOCK_SET_TIME_ZONE);
}

TEST(TimeZone, ClockRecordSelectsTheRule)
{
    DEVICE_CLOCK record{};
    record.m_timeZone = CDateTime::m_timeZoneInfoTable[40];
    record.m_timeZone.m_bias = 123;
    struct Row {
        int32_t index;
        const TIMEZONE_INFO* expected;
        const char* name;
    };
    // Indexes 0..63 pick table rows, and -1 picks the record's own rule. 64 and -2 fall back to
    // table row 5 but keep the given index. None of the last three has a name.
    const Row rows[] = {
        {0, &CDateTime::m_timeZoneInfoTable[0], "-10 Aleutian"},
        {21, &CDateTime::m_timeZoneInfoTable[21], "-3 Newfoundland"},
        {63, &CDateTime::m_timeZoneInfoTable[63], "+12 NewZealand"},
        {-1, &record.m_timeZone, ""},
        {64, &CDateTime::m_timeZoneInfoTable[5], ""},
        {-2, &CDateTime::m_timeZoneInfoTable[5], ""},
    };
    for (const Row& r : rows) {
        record.m_timeZoneIndex = r.index;
        const TIME_ZONE_RULE rule = CurrentTimeZoneRule(record);
        EXPECT_EQ(rule.m_index, r.index);
        EXPECT_EQ(std::memcmp(&rule.m_info, r.expected, sizeof(TIMEZONE_INFO)), 0) << r.index;
        EXPECT_EQ(TimeZoneName(rule.m_index), r.name);
    }
    // Table biases are minutes added to UTC: Newfoundland, 3.5 hours behind, holds -210.
    EXPECT_EQ(CDateTime::m_timeZoneInfoTable[21].m_bias, -210);
}

TEST(TimeZone, TableNamesAgreeWithTheirOffsets)
{
    for (int i = 0; i < TIMEZONE_TOTAL; ++i) {
        const int bias = CDateTime::m_timeZoneInfoTable[i].m_bias;
        char prefix[16];
        // For example, bias -210 gives sign '-', 210/60 = 3, and the prefix "-3 ". The loop also
        // requires biases never to decrease down the table.
        std::snprintf(prefix, sizeof prefix, "%c%d ", bias < 0 ? '-' : '+', std::abs(bias) / 60);
        EXPECT_EQ(std::string(CDateTime::m_timeZoneStrings[i]).rfind(prefix, 0), 0u) << i;
        if (i > 0) {
            EXPECT_LE(CDateTime::m_timeZoneInfoTable[i - 1].m_bias, bias) << i;
        }
    }
}

TEST(TimeZone, NewRuleReplacesTheCachedDaylightWindow)
{
    CTimeZone zone;
    DATE_TIME t;
    const int64_t july = Utc({2021, 7, 1, 12, 0, 0});
    // A default zone gives daylight time in July, which fills the zone's cached daylight window
    // for 2021.
    ASSERT_TRUE(CDateTime(july).ToLocal(t, zone));
    EXPECT_TRUE(t.m_daylight);

    // Same bias, no daylight saving: the 2021 window cached for the old rule must not survive.
    DEVICE_CLOCK record{};
    record.m_timeZoneIndex = -1;
    record.m_timeZone = CDateTime::m_timeZoneInfoTable[6];
    // Table row 6 has the same bias as the old rule but no daylight saving. Applying it must drop
    // the cached window, so July reads 04:00, standard time.
    zone.Apply(record);
    ASSERT_TRUE(CDateTime(july).ToLocal(t, zone));
    EXPECT_FALSE(t.m_daylight);
    EXPECT_TRUE(Shows(t, {2021, 7, 1, 4, 0, 0}));

    // Only the index changes: same rule, same result.
    record.m_timeZone = CDateTime::m_timeZoneInfoTable[5];
    // Applying row 5 first as custom (-1) and then by index 5 changes only the index. July then
    // reads 05:00, Pacific daylight time.
    zone.Apply(record);
    record.m_timeZoneIndex = 5;
    zone.Apply(record);
    EXPECT_EQ(zone.Current().m_index, 5);
    ASSERT_TRUE(CDateTime(july).ToLocal(t, zone));
    EXPECT_TRUE(Shows(t, {2021, 7, 1, 5, 0, 0}));
}

TEST(TimeZone, UnplaceableDaylightRuleFromTheBoardKeepsStandardTime)
{
    // A custom zone straight from the board with fields the calendar cannot place.
    const SYSTEM_TIME_RULE bad[] = {{13, 2, 0, 2, 0, 0}, {255, 1, 0, 2, 0, 0}, {3, 0, 0, 2, 0, 0},
                                    {3, 9, 0, 2, 0, 0},  {3, 2, 7, 2, 0, 0},   {3, 2, 255, 2, 0, 0}};
    for (const SYSTEM_TIME_RULE& rule : bad) {
        DEVICE_CLOCK record{};
        record.m_timeZoneIndex = -1;
        record.m_timeZone = CDateTime::m_timeZoneInfoTable[5];
        record.m_timeZone.m_daylightStart = rule;
        CTimeZone zone;
        zone.Apply(record);
        DATE_TIME t;
        ASSERT_TRUE(CDateTime(Utc({2021, 7, 1, 12, 0, 0})).ToLocal(t, zone));
        EXPECT_FALSE(t.m_daylight) << int(rule.m_month) << " " << int(rule.m_week) << " " << int(rule.m_dayOfWeek);
        EXPECT_TRUE(Shows(t, {2021, 7, 1, 4, 0, 0}));
        // With no daylight saving, FromLocal and ToLocal agree on a plain 8-hour offset.
        EXPECT_EQ(CDateTime::FromLocal(2021, 7, 1, 4, 0, 0, zone).m_time, Utc({2021, 7, 1, 12, 0, 0}));
    }
}

} // namespace
