// The generator on this machine's own zones: ICU's Windows key names, the system's tzdata rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "clock/SystemTimeZoneSource.h"
#include "clock/TimeZoneTableGenerator.h"
#include "test/support/TempDir.h"
#include "test/support/TestProcess.h"

namespace {

// Searches linearly by key name. It returns null when the zone is absent, so callers can assert on
// the result before dereferencing it.
const SYSTEM_TIME_ZONE* Find(const TIME_ZONE_LIST& list, const std::string& key)
{
    auto it = std::find_if(list.m_zones.begin(), list.m_zones.end(), [&](auto& z) { return z.m_keyName == key; });
    return it == list.m_zones.end() ? nullptr : &*it;
}

std::string Lower(std::string s)
{
    // Each char is cast to unsigned char before tolower, because std::tolower is undefined for
    // negative values other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

TEST(SystemTimeZoneSource, ReadsThisMachinesZones)
{
    const TIME_ZONE_LIST list = CSystemTimeZoneSource().Enumerate();
    // Zones the source could not read are printed rather than failed, so the test tolerates gaps
    // in this machine's data while still requiring more than 100 zones.
    ASSERT_FALSE(list.m_error) << list.m_error->Message();
    for (const std::string& skipped : list.m_skipped)
        std::printf("skipped: %s\n", skipped.c_str());
    ASSERT_GT(list.m_zones.size(), 100u);

    // Keys must be in strictly increasing case-insensitive order, which also rules out duplicate
    // keys.
    for (std::size_t i = 1; i < list.m_zones.size(); ++i)
        EXPECT_LT(Lower(list.m_zones[i - 1].m_keyName), Lower(list.m_zones[i].m_keyName));

    const SYSTEM_TIME_ZONE* pacific = Find(list, "Pacific Standard Time");
    ASSERT_TRUE(pacific);
    // Enumerate gives biases in minutes west of UTC: 480 for UTC-8 and -330 for India's +5:30.
    EXPECT_EQ(pacific->m_bias, 480);
    EXPECT_EQ(pacific->m_daylightBias, -60);
    EXPECT_EQ(pacific->m_daylightStart.m_month, 3);
    EXPECT_EQ(pacific->m_daylightStart.m_week, 2);
    EXPECT_EQ(pacific->m_daylightEnd.m_month, 11);
    EXPECT_EQ(pacific->m_daylightEnd.m_week, 1);

    const SYSTEM_TIME_ZONE* utc = Find(list, "UTC");
    ASSERT_TRUE(utc);
    EXPECT_EQ(utc->m_bias, 0);
    EXPECT_EQ(utc->m_daylightBias, 0);
    const SYSTEM_TIME_ZONE* india = Find(list, "India Standard Time"); // tzdata may only know Asia/Kolkata
    ASSERT_TRUE(india);
    EXPECT_EQ(india->m_bias, -330);
}

TEST(SystemTimeZoneSource, ZoneNamesNeverLeaveTheZoneFolder)
{
    const CSystemTimeZoneSource source;
    // Parent-folder steps, absolute paths, empty segments, a trailing slash, an embedded newline
    // and the empty name are all refused with the same message.
    for (const char* id : {"../../etc/passwd", "/etc/passwd", "America//Denver", "America/", "Etc/UTC\n", ""}) {
        const CResult<std::string> footer = source.ReadFooter(id);
        ASSERT_FALSE(footer) << id;
        EXPECT_EQ(footer.Error().Message(), "unusable zone name");
    }
    // A real name containing a plus sign is still accepted.
    EXPECT_TRUE(source.ReadFooter("Etc/GMT+9"));
}

TEST(SystemTimeZoneSource, GeneratedTableCompiles)
{
    CTimeZoneTableGenerator generator;
    generator.Build(CSystemTimeZoneSource().Enumerate().m_zones);
    const std::string text = generator.Text();
    // Pacific's row holds -480, the opposite sign of Enumerate's bias, because the firmware
    // table's bias is added to UTC.
    EXPECT_NE(text.find("\t\"-8 Pacific\",\t// TIMEZONE_Pacific\n"), std::string::npos);
    EXPECT_NE(text.find("\n{-480,0,-60,{3,2,0,2,0,0},{11,1,0,2,0,0}},\t// TIMEZONE_Pacific\t-8 Pacific\n"),
              std::string::npos);
    EXPECT_NE(text.find("\"+8 Aus Cen W\""), std::string::npos);
    EXPECT_NE(text.find("\tTIMEZONE_UTC_MINUS_09="), std::string::npos);

    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const auto error = WriteTimeZoneList(dir.Path() + "/TimeZoneList.txt", text);
    ASSERT_FALSE(error) << error->Message();
    // The stub declares only the types and members the generated text refers to, includes that
    // text, and asserts that TIMEZONE_TOTAL equals the table's row count.
    std::ofstream(dir.Path() + "/firmware.cpp") << R"(// The firmware's side of the table, as little of it as the table needs.
struct SYSTEM_TIME_RULE { unsigned char month, week, dayOfWeek, hour, minute, second; };
struct TIMEZONE_INFO {
    short bias, standardBias, daylightBias;
    SYSTEM_TIME_RULE daylightStart, daylightEnd;
    unsigned short reserved;
};
class CDateTime {
public:
    static const char* m_timeZoneStrings[];
    static const TIMEZONE_INFO m_timeZoneInfoTable[];
};
#include "TimeZoneList.txt"
static_assert(TIMEZONE_TOTAL == sizeof CDateTime::m_timeZoneInfoTable / sizeof(TIMEZONE_INFO), "");
)";
    // Compiling with -Wall -Werror -pedantic-errors makes any warning in the generated text fail
    // the test.
    const ProcessResult compiled = RunProcess({OLVANE_TEST_CXX, "-std=c++17", "-Wall", "-Werror", "-pedantic-errors",
                                               "-c", dir.Path() + "/firmware.cpp", "-o", dir.Path() + "/firmware.o"});
    EXPECT_EQ(compiled.exitCode, 0) << compiled.err;
}

} // namespace
