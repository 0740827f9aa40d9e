// Every zone of the firmware's table against glibc: the same rule written as a POSIX TZ string
// must give the same local time for every instant, around every transition from 2000 to 2099 and
// on the first and last day of the convertible range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "protocol/DateTime.h"
#include "protocol/Records.h"
#include "protocol/TimeZone.h"

namespace {

// glibc reads TZ on tzset(); the previous value comes back at the end of the test.
class CScopedTz {
public:
    explicit CScopedTz(const std::string& tz)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", tz.c_str(), 1);
        tzset();
    }
    ~CScopedTz()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

// POSIX offsets count hours west of UTC.
std::string PosixOffset(int minutesEast)
{
    const int west = -minutesEast;
    char text[16];
    std::snprintf(text, sizeof text, "%s%d:%02d", west < 0 ? "-" : "", std::abs(west) / 60, std::abs(west) % 60);
    return text;
}

std::string PosixRule(const SYSTEM_TIME_RULE& r)
{
    char text[32];
    std::snprintf(text, sizeof text, "M%d.%d.%d/%d:%02d:%02d", r.m_month, r.m_week, r.m_dayOfWeek, r.m_hour,
                  r.m_minute, r.m_second);
    return text;
}

std::string PosixTz(const TIMEZONE_INFO& z)
{
    std::string tz = "STD" + PosixOffset(z.m_bias);
    if (z.m_daylightStart.m_month != 0)
        tz += "DST" + PosixOffset(z.m_bias - z.m_daylightBias) + "," + PosixRule(z.m_daylightStart) + "," +
              PosixRule(z.m_daylightEnd);
    return tz;
}

bool SameWall(const DATE_TIME& t, const std::tm& g)
{
    return t.m_year == g.tm_year + 1900 && t.m_month == g.tm_mon + 1 && t.m_day == g.tm_mday &&
           t.m_hour == g.tm_hour && t.m_minute == g.tm_min && t.m_second == g.tm_sec &&
           t.m_dayOfWeek == g.tm_wday && t.m_daylight == (g.tm_isdst > 0);
}

std::string Describe(const std::tm& g)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d%s", g.tm_year + 1900, g.tm_mon + 1, g.tm_mday,
                  g.tm_hour, g.tm_min, g.tm_sec, g.tm_isdst > 0 ? " daylight" : "");
    return text;
}

// The UTC instant glibc gives a wall time: the daylight reading when that one exists (for the
// repeated hour, the earlier instant), else the standard one, and for a wall time that never
// exists (the skipped hour) the daylight reading.
time_t GlibcInstant(const std::tm& wall, bool zoneHasDaylight)
{
    auto read = [&](int isdst, bool& exists) {
        std::tm t = wall;
        t.tm_isdst = isdst;
        const time_t instant = mktime(&t);
        std::tm back;
        localtime_r(&instant, &back);
        exists = back.tm_isdst == isdst && back.tm_year == wall.tm_year && back.tm_mon == wall.tm_mon &&
                 back.tm_mday == wall.tm_mday && back.tm_hour == wall.tm_hour && back.tm_min == wall.tm_min &&
                 back.tm_sec == wall.tm_sec;
        return instant;
    };
    bool standardExists = false, daylightExists = false;
    const time_t standard = read(0, standardExists);
    if (!zoneHasDaylight)
        return standard;
    const time_t daylight = read(1, daylightExists);
    return daylightExists || !standardExists ? daylight : standard;
}

class CZoneOracle {
public:
    CZoneOracle(int index) : m_info(CDateTime::m_timeZoneInfoTable[index])
    {
        m_zone.Select(index);
    }

    void Check(time_t instant)
    {
        ++m_checked;
        std::tm g;
        localtime_r(&instant, &g);
        for (int64_t ms : {int64_t{instant} * 1000, int64_t{instant} * 1000 + 999}) {
            if (!BoardTimeInRange(static_cast<BOARD_TIME>(ms)))
                continue; // the range ends at 07:59:59.000 of its last day
            DATE_TIME t;
            if (!CDateTime(ms).ToLocal(t, m_zone) || !SameWall(t, g) || t.m_milliseconds != ms % 1000)
                Fail("ToLocal of " + std::to_string(ms) + " gives " + std::to_string(t.m_year) + "-" +
                     std::to_string(t.m_month) + "-" + std::to_string(t.m_day) + " " + std::to_string(t.m_hour) +
                     ":" + std::to_string(t.m_minute) + ":" + std::to_string(t.m_second) +
                     (t.m_daylight ? " daylight" : "") + ", glibc " + Describe(g));
        }
        // The wall time itself and the half hours either side of it, which reach into the
        // skipped and repeated hours. Near the ends of the range the wall date may lie outside
        // 2000 to 2099 while its instant is inside: what counts is the instant. A wall time
        // whose instant is outside must come out outside too, so it is refused.
        for (int shift : {0, -1800, 1800}) {
            time_t naive = timegm(&g) + shift;
            std::tm wall;
            gmtime_r(&naive, &wall);
            const time_t expected = GlibcInstant(wall, m_info.m_daylightStart.m_month != 0);
            const int64_t got = CDateTime::FromLocal(wall.tm_year + 1900, wall.tm_mon + 1, wall.tm_mday, wall.tm_hour,
                                                     wall.tm_min, wall.tm_sec, m_zone)
                                    .m_time;
            const bool inside = BoardTimeInRange(static_cast<BOARD_TIME>(int64_t{expected} * 1000));
            if (inside ? got != int64_t{expected} * 1000 : BoardTimeInRange(static_cast<BOARD_TIME>(got)))
                Fail("FromLocal of " + Describe(wall) + " gives " + std::to_string(got / 1000) + ", glibc " +
                     std::to_string(expected));
        }
    }

    int Checked() const { return m_checked; }
    int Failures() const { return m_failures; }

private:
    void Fail(const std::string& what)
    {
        if (++m_failures <= 5)
            ADD_FAILURE() << what;
    }

    TIMEZONE_INFO m_info;
    CTimeZone m_zone;
    int m_checked = 0;
    int m_failures = 0;
};

// Runs `check` on every zone of the table, with glibc's TZ holding the same rule, and expects
// no disagreement.
void ForEveryZone(const std::function<void(const TIMEZONE_INFO&, CZoneOracle&)>& check)
{
    for (int index = 0; index < TIMEZONE_TOTAL; ++index) {
        const TIMEZONE_INFO& info = CDateTime::m_timeZoneInfoTable[index];
        const std::string tz = PosixTz(info);
        SCOPED_TRACE(std::to_string(index) + " " + CDateTime::m_timeZoneStrings[index] + " TZ=" + tz);
        CScopedTz scoped(tz);
        CZoneOracle oracle(index);
        check(info, oracle);
        EXPECT_EQ(oracle.Failures(), 0) << "of " << oracle.Checked() << " instants";
    }
}

TEST(TimeZoneOracle, EveryZoneAgreesWithGlibcFrom2000To2099)
{
    std::mt19937_64 random(20000101);
    const time_t first = 946771200; // 2000-01-02 00:00:00 UTC, clear of the range's first day
    const time_t last = 4102358400; // 2099-12-31 00:00:00 UTC
    ForEveryZone([&](const TIMEZONE_INFO& info, CZoneOracle& oracle) {
        std::uniform_int_distribution<time_t> anywhere(first, last);
        for (int i = 0; i < 2000; ++i)
            oracle.Check(anywhere(random));
        if (info.m_daylightStart.m_month != 0) {
            // Every day of the rule's weekday in each transition month, at the rule's wall time
            // read as standard and as daylight time, a second and an hour either side: the
            // candidates include the right week and the wrong ones.
            for (int year = 2000; year <= 2099; ++year) {
                for (const SYSTEM_TIME_RULE* rule : {&info.m_daylightStart, &info.m_daylightEnd}) {
                    for (int day = 1; day <= 31; ++day) {
                        std::tm date{};
                        date.tm_year = year - 1900;
                        date.tm_mon = rule->m_month - 1;
                        date.tm_mday = day;
                        const time_t midnight = timegm(&date);
                        if (date.tm_mon != rule->m_month - 1 || date.tm_wday != rule->m_dayOfWeek)
                            continue;
                        const time_t wall = midnight + rule->m_hour * 3600 + rule->m_minute * 60 + rule->m_second;
                        for (int bias : {int{info.m_bias}, info.m_bias - info.m_daylightBias})
                            for (int delta : {-3601, -3600, -1, 0, 1, 3599, 3600})
                                oracle.Check(wall - bias * 60 + delta);
                    }
                }
            }
        }
        EXPECT_GE(oracle.Checked(), 2000);
    });
}

// The first and last day of the range, where the wall date of an instant inside the range can
// be 1999-12-31 or 2100-01-01 and a daylight period that spans the new year is in force.
TEST(TimeZoneOracle, EveryZoneAgreesWithGlibcAtTheEndsOfTheRange)
{
    const time_t first = 946684800; // 2000-01-01 00:00:00 UTC
    const time_t last = 4102473599; // 2100-01-01 07:59:59 UTC
    ForEveryZone([&](const TIMEZONE_INFO&, CZoneOracle& oracle) {
        // Every five minutes of the first day and of the last 32 hours, and the ends themselves.
        for (time_t t = first; t < first + 86400; t += 300)
            oracle.Check(t);
        for (time_t t = last - 32 * 3600; t < last; t += 300)
            oracle.Check(t);
        oracle.Check(last);
    });
}

} // namespace
