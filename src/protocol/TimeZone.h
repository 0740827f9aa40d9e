#pragma once
// The board's current time zone: one zone index and one rule for the whole application run, with
// the daylight window of the last year asked for. A clock record from the board sets it; the time
// zone dialog may pick another until the board's next record arrives.
#include <cstdint>
#include <mutex>

#include "protocol/ClockRecords.h"

struct TIME_ZONE_RULE {
    int32_t m_index;      // 0..63 a table zone, -1 the custom zone; any other value came from the board
    TIMEZONE_INFO m_info; // the rule in force
};

// The rule a clock record puts in force: the table entry for 0..63, the record's own zone for -1,
// the default entry for anything else (the index is kept, so the zone shows no name).
TIME_ZONE_RULE CurrentTimeZoneRule(const DEVICE_CLOCK& record);

// True when the rule has a daylight period the arithmetic can place: both months 1..12, both
// weeks 1..5 and both days of the week 0..6. Anything else (month or week 0 = "No Daylight")
// keeps standard time all year.
bool HasDaylightSaving(const TIMEZONE_INFO& info);

class CTimeZone {
public:
    CTimeZone(); // the default zone until the board tells its own

    // Thread-safe: a clock record arrives on the communication thread while the dialogs convert
    // on the user-interface thread.
    void Apply(const DEVICE_CLOCK& record) { Set(CurrentTimeZoneRule(record)); }
    void Select(int index); // a table zone picked by the user; nothing is sent to the board
    void Set(const TIME_ZONE_RULE& rule);
    TIME_ZONE_RULE Current() const;

    // Local wall time of a UTC instant (both ms since 1970); `daylight` says whether the daylight
    // adjustment applies. The daylight window is only consulted inside the convertible range.
    int64_t UtcToWall(int64_t utc, bool& daylight) const;
    // UTC instant of a local wall time, read as daylight time from the start of the daylight
    // period up to its end in daylight wall time (so the repeated hour reads as daylight).
    int64_t WallToUtc(int64_t wall, bool* daylight = nullptr) const;

private:
    // Start and end of the daylight period of one year, as instants of standard local time;
    // start after end means the period runs across the new year.
    struct DAYLIGHT_WINDOW {
        int m_year;
        bool m_valid;
        int64_t m_start;
        int64_t m_end;
    };
    DAYLIGHT_WINDOW WindowLocked(int year) const;

    mutable std::mutex m_mutex;
    TIME_ZONE_RULE m_rule;
    mutable DAYLIGHT_WINDOW m_cache;
};
