#pragma once
// The board's clock record and its time-zone rule: the same 20-byte rule lives in the clock
// record, in the fixed zone table and in the firmware.
#include <cstdint>

#pragma pack(push, 1)

struct SYSTEM_TIME_RULE {
    uint8_t m_month;     // 1..12; 0 = the zone has no daylight saving
    uint8_t m_week;      // 1..4, 5 = last week of the month
    uint8_t m_dayOfWeek; // 0 Sunday .. 6 Saturday
    uint8_t m_hour;
    uint8_t m_minute;
    uint8_t m_second;
};
static_assert(sizeof(SYSTEM_TIME_RULE) == 6);

struct TIMEZONE_INFO {
    int16_t m_bias;         // minutes; local = UTC + bias
    int16_t m_standardBias; // carried, not used by the arithmetic
    int16_t m_daylightBias; // minutes, negative; daylight local = standard local - bias
    SYSTEM_TIME_RULE m_daylightStart; // in standard local time
    SYSTEM_TIME_RULE m_daylightEnd;   // in daylight local time
    uint16_t m_reserved;
};
static_assert(sizeof(TIMEZONE_INFO) == 20);

enum : uint8_t { CLOCK_SET_TIME = 1, CLOCK_SET_TIME_ZONE = 2 };

struct DEVICE_CLOCK {
    int64_t m_time;          // ms since 1970 UTC
    int32_t m_timeZoneIndex; // 0..63, or -1 for the custom zone in m_timeZone
    TIMEZONE_INFO m_timeZone;
    uint8_t m_setMode; // CLOCK_SET_TIME or CLOCK_SET_TIME_ZONE when written
};
static_assert(sizeof(DEVICE_CLOCK) == 33);

#pragma pack(pop)
