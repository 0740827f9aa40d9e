/*
 * Builds the two zero-filled clock records the PC writes, and reads the PC clock for the set-time
 * record.
 */
#include "protocol/ClockCommands.h"

#include <chrono>

DEVICE_CLOCK ClockSetTimeRecord(int64_t time)
{
    DEVICE_CLOCK record{};
    record.m_time = time;
    record.m_setMode = CLOCK_SET_TIME;
    return record;
}

DEVICE_CLOCK ClockSetTimeZoneRecord(int32_t index, const TIMEZONE_INFO& custom)
{
    DEVICE_CLOCK record{};
    record.m_timeZoneIndex = index;
    if (index == -1)
        record.m_timeZone = custom;
    record.m_setMode = CLOCK_SET_TIME_ZONE;
    return record;
}

int64_t PcClockNow()
{
    using namespace std::chrono;
    // Truncates to whole seconds before scaling: 12.789 s since 1970 is sent as 12000 ms.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count() * 1000;
}
