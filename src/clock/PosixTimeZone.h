#pragma once
// A zone's current rule as the system's tzdata gives it: the POSIX TZ string in the footer of its
// TZif file ("PST8PDT,M3.2.0,M11.1.0"). Both are outside input and are checked before use.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct POSIX_TRANSITION {
    uint8_t m_month;     // 1..12
    uint8_t m_week;      // 1..5, 5 = last
    uint8_t m_dayOfWeek; // 0 Sunday .. 6 Saturday
    int32_t m_time;      // seconds after local midnight; may be negative or past a day
};

struct POSIX_TIME_ZONE {
    int32_t m_standardOffset; // seconds east of UTC
    bool m_hasDaylight;
    int32_t m_daylightOffset; // seconds east of UTC, while daylight time is in force
    POSIX_TRANSITION m_start; // into daylight time, in standard local time
    POSIX_TRANSITION m_end;   // back to standard time, in daylight local time
};

// The M-form rules only (what tzdata writes); Julian-day rules, and daylight time without a
// rule, are refused.
std::optional<POSIX_TIME_ZONE> ParsePosixTimeZone(std::string_view text);

// The TZ string of a version 2 or later TZif file; nullopt when the file is short, malformed or
// version 1. An empty string means the file gives no rule beyond its last transition.
std::optional<std::string> TzifFooter(const uint8_t* data, std::size_t size);
