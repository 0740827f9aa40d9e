#pragma once
// Where the time-zone table generator gets its zones: the operating system's list in practice, a
// fixed list in tests. Each zone is described the way the Windows zone database does it, which is
// the shape the firmware's table was made from.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "protocol/ClockRecords.h"

struct SYSTEM_TIME_ZONE {
    std::string m_keyName;          // "Pacific Standard Time"
    int32_t m_bias;                 // minutes; UTC = local + bias (480 for UTC-8)
    int32_t m_standardBias;
    int32_t m_daylightBias;         // minutes, -60 for a one-hour daylight saving
    SYSTEM_TIME_RULE m_daylightStart; // in standard local time; month 0 = no daylight saving
    SYSTEM_TIME_RULE m_daylightEnd;   // in daylight local time
};

struct TIME_ZONE_LIST {
    std::vector<SYSTEM_TIME_ZONE> m_zones; // in the system's enumeration order
    std::vector<std::string> m_skipped;    // zones that could not be read, each with the reason
    std::optional<CError> m_error;         // set when no list could be made at all
};

class ITimeZoneSource {
public:
    virtual ~ITimeZoneSource() = default;
    virtual TIME_ZONE_LIST Enumerate() const = 0;
};
