/*
 * Holds the board's time zone rule under a mutex and converts between UTC instants and local wall
 * time, both in ms since 1970. Each year's daylight window is derived from the rule's start and
 * end transitions and cached for the last year asked for. Set replaces the rule and clears the
 * cache only when the rule's bytes change. UtcToWall and WallToUtc take the lock and then call
 * WindowLocked, which relies on the lock being held.
 */
#include "protocol/TimeZone.h"

#include <climits>
#include <cstring>

#include "protocol/DateTime.h"
#include "protocol/Records.h"

namespace {

// Cache year that no real year matches, so the next WindowLocked call recomputes.
constexpr int kNoYear = INT_MIN;

bool ValidTransition(const SYSTEM_TIME_RULE& r)
{
    return r.m_month >= 1 && r.m_month <= 12 && r.m_week >= 1 && r.m_week <= 5 && r.m_dayOfWeek <= 6;
}

int64_t TransitionMs(int year, const SYSTEM_TIME_RULE& r)
{
    return MsFromCivil(year, r.m_month, NthWeekday(year, r.m_month, r.m_week, r.m_dayOfWeek), r.m_hour,
                       r.m_minute, r.m_second);
}

// Inside [start, end), or, when the period runs across the new year, outside [end, start).
bool Inside(int64_t v, int64_t start, int64_t end)
{
    // Example: a daylight period from October to March has start after end, so a January instant
    // counts as inside.
    return start <= end ? start <= v && v < end : v >= start || v < end;
}

bool InRange(int64_t ms) { return BoardTimeInRange(static_cast<BOARD_TIME>(ms)); }

} // namespace

TIME_ZONE_RULE CurrentTimeZoneRule(const DEVICE_CLOCK& record)
{
    TIME_ZONE_RULE rule{record.m_timeZoneIndex, {}};
    // Index -1 takes the record's own rule; an unknown index keeps its value but uses the default
    // entry's rule.
    if (record.m_timeZoneIndex == -1)
        rule.m_info = record.m_timeZone;
    else if (record.m_timeZoneIndex >= 0 && record.m_timeZoneIndex < TIMEZONE_TOTAL)
        rule.m_info = CDateTime::m_timeZoneInfoTable[record.m_timeZoneIndex];
    else
        rule.m_info = CDateTime::m_timeZoneInfoTable[TIMEZONE_DEFAULT];
    return rule;
}

bool HasDaylightSaving(const TIMEZONE_INFO& info)
{
    return ValidTransition(info.m_daylightStart) && ValidTransition(info.m_daylightEnd);
}

CTimeZone::CTimeZone()
    : m_rule{TIMEZONE_DEFAULT, CDateTime::m_timeZoneInfoTable[TIMEZONE_DEFAULT]},
      m_cache{kNoYear, false, 0, 0}
{
}

void CTimeZone::Select(int index)
{
    const int entry = index >= 0 && index < TIMEZONE_TOTAL ? index : TIMEZONE_DEFAULT;
    Set({index, CDateTime::m_timeZoneInfoTable[entry]});
}

void CTimeZone::Set(const TIME_ZONE_RULE& rule)
{
    std::lock_guard lock(m_mutex);
    m_rule.m_index = rule.m_index;
    // Records are compared byte for byte, so a clock record repeating the same rule keeps the
    // cached window; the index is updated either way.
    if (std::memcmp(&m_rule.m_info, &rule.m_info, sizeof(TIMEZONE_INFO)) != 0) {
        m_rule.m_info = rule.m_info;
        m_cache.m_year = kNoYear;
    }
}

TIME_ZONE_RULE CTimeZone::Current() const
{
    std::lock_guard lock(m_mutex);
    return m_rule;
}

CTimeZone::DAYLIGHT_WINDOW CTimeZone::WindowLocked(int year) const
{
    // Callers hold m_mutex; the cache is mutable so that the const conversions can fill it.
    if (m_cache.m_year == year)
        return m_cache;
    const TIMEZONE_INFO& info = m_rule.m_info;
    m_cache = {year, HasDaylightSaving(info), 0, 0};
    if (m_cache.m_valid) {
        m_cache.m_start = TransitionMs(year, info.m_daylightStart);
        // The end transition is given in daylight wall time, and adding the daylight bias turns it
        // into standard time: with a bias of -60, an end at 03:00 is stored as 02:00.
        m_cache.m_end = TransitionMs(year, info.m_daylightEnd) + int64_t{info.m_daylightBias} * 60000;
    }
    return m_cache;
}

int64_t CTimeZone::UtcToWall(int64_t utc, bool& daylight) const
{
    std::lock_guard lock(m_mutex);
    const TIMEZONE_INFO& info = m_rule.m_info;
    // Standard local time is UTC plus the zone bias in minutes.
    const int64_t standard = utc + int64_t{info.m_bias} * 60000;
    daylight = false;
    // Outside the board's convertible range, only standard time applies.
    if (InRange(utc)) {
        // The window is taken for the year of the standard local date, which can differ from the
        // UTC year near the new year.
        const DAYLIGHT_WINDOW w = WindowLocked(YearOfMs(standard));
        daylight = w.m_valid && Inside(standard, w.m_start, w.m_end);
    }
    return daylight ? standard - int64_t{info.m_daylightBias} * 60000 : standard;
}

int64_t CTimeZone::WallToUtc(int64_t wall, bool* daylight) const
{
    std::lock_guard lock(m_mutex);
    const TIMEZONE_INFO& info = m_rule.m_info;
    const int64_t shift = int64_t{info.m_daylightBias} * 60000;
    const int64_t standard = wall - int64_t{info.m_bias} * 60000;
    bool inDaylight = false;
    // What must lie in the convertible range is the instant, not the wall time: near the ends of
    // the range the wall date can be 1999-12-31 or 2100-01-01 while one of its two readings is
    // inside, and then the rule in force decides between them.
    if (InRange(standard) || InRange(standard + shift)) {
        // The window end is moved back to daylight wall time: with a bias of -60, the stored 02:00
        // end becomes 03:00, so wall times from 02:00 to 03:00 read as daylight.
        const DAYLIGHT_WINDOW w = WindowLocked(YearOfMs(wall));
        inDaylight = w.m_valid && Inside(wall, w.m_start, w.m_end - shift);
    }
    if (daylight)
        *daylight = inDaylight;
    // Reverses UtcToWall: a daylight reading gets the daylight bias added back before the zone
    // bias is removed.
    return inDaylight ? standard + shift : standard;
}
