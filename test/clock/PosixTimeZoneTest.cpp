/*
 * Tests three things: the parser for POSIX TZ strings, the conversion of a parsed rule into the
 * SYSTEM_TIME_ZONE shape the firmware table uses, and the reader that extracts the TZ string from
 * a TZif file's footer. ParsePosixTimeZone returns an empty optional when it refuses a string.
 * Offsets come out in seconds east of UTC, and transition times in seconds after local midnight.
 * TzifFile assembles small TZif files so the footer reader can be given truncated and malformed
 * input.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "clock/PosixTimeZone.h"
#include "clock/SystemTimeZoneSource.h"

namespace {

TEST(PosixTimeZone, ParsesTzdataRules)
{
    // POSIX offsets count westward, so "PST8" gives -8 hours. With no explicit daylight offset,
    // daylight time is one hour ahead of standard. A rule without "/time" switches at 02:00, which
    // is 7200 s.
    auto la = ParsePosixTimeZone("PST8PDT,M3.2.0,M11.1.0");
    ASSERT_TRUE(la);
    EXPECT_EQ(la->m_standardOffset, -8 * 3600);
    EXPECT_TRUE(la->m_hasDaylight);
    EXPECT_EQ(la->m_daylightOffset, -7 * 3600);
    EXPECT_EQ(la->m_start.m_month, 3);
    EXPECT_EQ(la->m_start.m_week, 2);
    EXPECT_EQ(la->m_start.m_dayOfWeek, 0);
    EXPECT_EQ(la->m_start.m_time, 2 * 3600);
    EXPECT_EQ(la->m_end.m_month, 11);

    // A quoted name may contain signs and digits. "-5:45" means 5 h 45 min east, which is 20700 s.
    auto nepal = ParsePosixTimeZone("<+0545>-5:45");
    ASSERT_TRUE(nepal);
    EXPECT_EQ(nepal->m_standardOffset, 5 * 3600 + 45 * 60);
    EXPECT_FALSE(nepal->m_hasDaylight);

    // Offsets may give hours, minutes and seconds. Transition times may be negative or run past 24
    // hours, up to 167.
    auto times = ParsePosixTimeZone("AAA3BBB2:30:15,M1.1.1/-23:59:59,M12.5.6/167");
    ASSERT_TRUE(times);
    EXPECT_EQ(times->m_daylightOffset, -(2 * 3600 + 30 * 60 + 15));
    EXPECT_EQ(times->m_start.m_time, -(23 * 3600 + 59 * 60 + 59));
    EXPECT_EQ(times->m_end.m_time, 167 * 3600);
}

TEST(PosixTimeZone, RefusesWhatItCannotPlace)
{
    // These are refused: names shorter than three letters, a missing offset, daylight time without
    // both M rules, the J and plain-day rule forms, an offset of 25 hours, a minute of 60, and
    // unclosed or two-letter quoted names. So are a month, week or weekday out of range, a time of
    // 168 hours, and trailing text.
    const char* rows[] = {
        "",          "AB0",       "EST",       "EST5EDT",           "EST5EDT,J60,J300", "EST5EDT,60,300",
        "EST25",     "EST5:60",   "<+05",      "<AB>5",             "EST5EDT,M13.1.0,M11.1.0",
        "EST5EDT,M3.6.0,M11.1.0", "EST5EDT,M3.0.0,M11.1.0",        "EST5EDT,M3.2.7,M11.1.0",
        "EST5EDT,M3.2.0/168,M11.1.0", "EST5EDT,M3.2.0,M11.1.0x",   "EST5EDT,M3.2.0",
    };
    for (const char* text : rows)
        EXPECT_FALSE(ParsePosixTimeZone(text)) << text;
}

TEST(PosixTimeZone, RulesInTheFirmwaresShape)
{
    // Expected values are the bias in minutes west, the daylight bias in minutes, and the start
    // and end rules as month, week, weekday, hour, minute, second.
    struct Row {
        const char* tz;
        const char* zoneId;
        int bias, daylightBias;
        SYSTEM_TIME_RULE start, end;
    };
    // Worked examples: "/26" on a Thursday (4) is 02:00 on Friday (5), and "/50" is two days on,
    // Saturday (6). "/-1" on a Sunday is 23:00 on Saturday. Dublin's daylight time is behind its
    // standard time, so the rules swap: the bias is 0 and the March change starts daylight time.
    // Lord Howe's half-hour change gives -30.
    const Row rows[] = {
        {"PST8PDT,M3.2.0,M11.1.0", "America/Los_Angeles", 480, -60, {3, 2, 0, 2, 0, 0}, {11, 1, 0, 2, 0, 0}},
        // Midnight at the end of the day stays on the rule's day, as 23:59:59.
        {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", "America/Santiago", 240, -60, {9, 1, 6, 23, 59, 59}, {4, 1, 6, 23, 59, 59}},
        // Other times outside the day move the day of the week.
        {"IST-2IDT,M3.4.4/26,M10.5.0", "Asia/Jerusalem", -120, -60, {3, 4, 5, 2, 0, 0}, {10, 5, 0, 2, 0, 0}},
        {"EET-2EEST,M3.4.4/50,M10.4.4/50", "Asia/Hebron", -120, -60, {3, 4, 6, 2, 0, 0}, {10, 4, 6, 2, 0, 0}},
        {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "America/Nuuk", 120, -60, {3, 5, 6, 23, 0, 0}, {10, 5, 0, 0, 0, 0}},
        // Daylight time behind standard time: winter becomes the standard time.
        {"IST-1GMT0,M10.5.0,M3.5.0/1", "Europe/Dublin", 0, -60, {3, 5, 0, 1, 0, 0}, {10, 5, 0, 2, 0, 0}},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "Australia/Lord_Howe", -630, -30, {10, 1, 0, 2, 0, 0},
         {4, 1, 0, 2, 0, 0}},
        {"HST10", "Pacific/Honolulu", 600, -60, {}, {}},
        {"<-09>9", "Etc/GMT+9", 540, 0, {}, {}},
        {"UTC0", "Etc/UTC", 0, 0, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tz);
        auto rule = ParsePosixTimeZone(r.tz);
        ASSERT_TRUE(rule);
        const SYSTEM_TIME_ZONE z = SystemTimeZoneFromPosix("Key", r.zoneId, *rule);
        EXPECT_EQ(z.m_keyName, "Key");
        EXPECT_EQ(z.m_bias, r.bias);
        EXPECT_EQ(z.m_standardBias, 0);
        EXPECT_EQ(z.m_daylightBias, r.daylightBias);
        // Both rules are compared field by field and printed as numbers on a mismatch.
        for (auto [got, want] : {std::pair{z.m_daylightStart, r.start}, std::pair{z.m_daylightEnd, r.end}})
            EXPECT_TRUE(got.m_month == want.m_month && got.m_week == want.m_week &&
                        got.m_dayOfWeek == want.m_dayOfWeek && got.m_hour == want.m_hour &&
                        got.m_minute == want.m_minute && got.m_second == want.m_second)
                << int(got.m_month) << "," << int(got.m_week) << "," << int(got.m_dayOfWeek) << ","
                << int(got.m_hour) << "," << int(got.m_minute) << "," << int(got.m_second);
    }
}

// Builds a TZif file in this order: a 44-byte header (magic, version byte, padding, then the given
// counts), the version 1 data, a second header with all counts zero, and the footer between two
// newlines.
std::vector<uint8_t> TzifFile(char version, const std::vector<uint8_t>& v1Counts, const std::vector<uint8_t>& v1Data,
                              const std::string& footer)
{
    auto header = [&](const std::vector<uint8_t>& counts) {
        std::vector<uint8_t> h{'T', 'Z', 'i', 'f', static_cast<uint8_t>(version)};
        h.resize(20, 0);
        h.insert(h.end(), counts.begin(), counts.end());
        h.resize(44, 0);
        return h;
    };
    std::vector<uint8_t> file = header(v1Counts);
    file.insert(file.end(), v1Data.begin(), v1Data.end());
    const std::vector<uint8_t> empty = header({});
    file.insert(file.end(), empty.begin(), empty.end());
    file.push_back('\n');
    file.insert(file.end(), footer.begin(), footer.end());
    file.push_back('\n');
    return file;
}

TEST(PosixTimeZone, ReadsTheTzifFooter)
{
    // One character of abbreviations in the version 1 block, which the reader must skip.
    const std::vector<uint8_t> charcnt1{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // The single abbreviation byte 'X' is the version 1 data the reader must step over to reach
    // the second header.
    const auto file = TzifFile('2', charcnt1, {'X'}, "UTC0");
    EXPECT_EQ(TzifFooter(file.data(), file.size()), std::optional<std::string>("UTC0"));
    // Every cut of the file is refused, never read past.
    for (std::size_t n = 0; n < file.size(); ++n) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(TzifFooter(cut.data(), cut.size())) << n;
    }
    // A version byte of zero marks a version 1 file, which has no footer.
    const auto v1 = TzifFile('\0', {}, {}, "UTC0");
    EXPECT_FALSE(TzifFooter(v1.data(), v1.size()));
    // All-ones counts imply a version 1 block far larger than the file. The reader must refuse it
    // rather than skip past the end.
    const auto huge = TzifFile('3', {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {}, "UTC0");
    EXPECT_FALSE(TzifFooter(huge.data(), huge.size()));
    auto badMagic = file;
    badMagic[0] = 'X';
    EXPECT_FALSE(TzifFooter(badMagic.data(), badMagic.size()));

    // Reads the system's installed zone file, so this test needs tzdata on the machine.
    std::ifstream in("/usr/share/zoneinfo/America/Los_Angeles", std::ios::binary);
    ASSERT_TRUE(in) << "tzdata is not installed";
    const std::vector<uint8_t> la{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(TzifFooter(la.data(), la.size()), std::optional<std::string>("PST8PDT,M3.2.0,M11.1.0"));
}

} // namespace
