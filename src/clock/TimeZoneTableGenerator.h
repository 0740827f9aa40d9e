#pragma once
// Makes the firmware's zone table from the system's zones: distinct rules with short display names,
// written as firmware source (an enumeration, the display strings and the TIMEZONE_INFO rules).
// A development tool; the board's fixed table came from it.
#include <optional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "clock/TimeZoneSource.h"

struct FULL_TIME_ZONE_INFO {
    std::string m_name; // shortened key name, "Pacific"
    int m_offset;       // minutes, local = UTC + offset
    int m_standardBias;
    int m_daylightBias;
    SYSTEM_TIME_RULE m_daylightStart;
    SYSTEM_TIME_RULE m_daylightEnd;
};

class CTimeZoneTableGenerator {
public:
    // Zones in the order the system enumerates them.
    void Build(const std::vector<SYSTEM_TIME_ZONE>& zones);

    const std::vector<FULL_TIME_ZONE_INFO>& Zones() const { return m_zones; }
    const std::vector<std::string>& Identifiers() const { return m_identifiers; }
    const std::vector<std::string>& DisplayStrings() const { return m_displayStrings; }

    // The firmware source text.
    std::string Text() const;

    // "Pacific Standard Time" -> "Pacific"; empty when the zone is left out of the table.
    static std::string TableName(const std::string& keyName);
    // "TIMEZONE_Pacific", "TIMEZONE_UTC_MINUS_09"
    static std::string Identifier(const std::string& name);
    // "-8 Pacific"
    static std::string DisplayString(int offset, const std::string& name);

private:
    std::vector<FULL_TIME_ZONE_INFO> m_zones;
    std::vector<std::string> m_identifiers;
    std::vector<std::string> m_displayStrings;
};

// Writes the text to `path`. Nothing, or "Failed to open file." / "Failed to write file." with
// the system's reason.
std::optional<CError> WriteTimeZoneList(const std::string& path, const std::string& text);
