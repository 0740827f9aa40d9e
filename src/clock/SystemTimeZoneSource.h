#pragma once
// The zones of this machine: the Windows zone key names and their mapping to tz database zones come
// from ICU, each zone's current rule from the system's tzdata (the POSIX rule in the footer of its
// TZif file). ICU's own rules are not used: its bundled data lags the system's by years.
#include <string>

#include "base/Error.h"
#include "clock/PosixTimeZone.h"
#include "clock/TimeZoneSource.h"

class CSystemTimeZoneSource final : public ITimeZoneSource {
public:
    // `zoneInfoDir` empty: $TZDIR when set, else /usr/share/zoneinfo.
    explicit CSystemTimeZoneSource(std::string zoneInfoDir = {});

    // Key names in alphabetical order, compared without regard to case as the Windows registry
    // lists them.
    TIME_ZONE_LIST Enumerate() const override;

    // The footer rule of one tz database zone, or why it cannot be had.
    CResult<std::string> ReadFooter(const std::string& zoneId) const;

private:
    std::string m_zoneInfoDir;
};

// A tz database rule in the Windows shape. A zone without daylight saving gets a daylight bias of
// -60, except the plain UTC-offset zones ("Etc/..."), which carry none, as Windows has them.
SYSTEM_TIME_ZONE SystemTimeZoneFromPosix(const std::string& keyName, const std::string& zoneId,
                                         const POSIX_TIME_ZONE& rule);
