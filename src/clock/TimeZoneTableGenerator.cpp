/*
 * Turns a list of Windows-shaped zones into the firmware's zone table and its C source. Build
 * walks the zones by ascending offset, renames each with TableName, and drops excluded names as
 * well as later zones that repeat an earlier rule at the same offset. It fills three parallel
 * vectors: the rules, their enum identifiers and their display strings. Text prints these by index
 * as an enum, a string array and a TIMEZONE_INFO array, so the three must keep the same length and
 * order. WriteTimeZoneList saves the text to a file.
 */
#include "clock/TimeZoneTableGenerator.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Zones the firmware's table leaves out, by key name without " Standard Time".
constexpr const char* kExcluded[] = {"Dateline",            "UTC-11",          "Greenland", "Mid-Atlantic",
                                     "Russia Time Zone 11", "UTC+12",          "Chatham Islands",
                                     "Samoa",               "Tonga",           "UTC+13",    "Line Islands"};

// Applied in this order, each to the first occurrence only.
constexpr const char* kShortenings[][2] = {
    {"W.", "W"},
    {"E.", "E"},
    {"N.", "N"},
    {"S.", "S"},
    {"Cen.", "Cen"},
    {"Hawaiian", "Hawaii"},
    {"US Mountain", "Arizona"},
    {"Canada Central", "Cen Canada"},
    {"W Central Africa", "W Cen Africa"},
    {"Pacific (Mexico)", "Pac Mexico"},
    {"Mountain (Mexico)", "Mt Mexico"},
    {"Central (Mexico)", "Cen Mexico"},
    {"Eastern (Mexico)", "E Mexico"},
    {"Central Brazilian", "Cen Brazil"},
    {"Central Europe", "Cen Europe"},
    {"Time Zone ", "TZ"},
    {"Islands", "Is"},
    {"Island", "Is"},
    {"Aus Central W", "Aus Cen W"},
    {"New Zealand", "NewZealand"},
    {"AUS", "Aus"},
};

// Only the first match is replaced, so each shortening applies at most once per name; a pattern
// that is absent leaves the name unchanged.
void ReplaceFirst(std::string& s, const char* what, const char* with)
{
    const std::size_t at = s.find(what);
    if (at != std::string::npos)
        s.replace(at, std::strlen(what), with);
}

// ASCII case-insensitive equality; lengths must match, so a name that only begins with an excluded
// entry is kept.
bool EqualNoCase(const std::string& a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool SameRule(const SYSTEM_TIME_RULE& a, const SYSTEM_TIME_RULE& b)
{
    return a.m_month == b.m_month && a.m_week == b.m_week && a.m_dayOfWeek == b.m_dayOfWeek &&
           a.m_hour == b.m_hour && a.m_minute == b.m_minute && a.m_second == b.m_second;
}

// Name and offset are not compared, because callers only compare zones already known to share an
// offset.
bool SameZoneRule(const FULL_TIME_ZONE_INFO& a, const FULL_TIME_ZONE_INFO& b)
{
    return a.m_standardBias == b.m_standardBias && a.m_daylightBias == b.m_daylightBias &&
           SameRule(a.m_daylightStart, b.m_daylightStart) && SameRule(a.m_daylightEnd, b.m_daylightEnd);
}

template <typename... Args>
void Append(std::string& out, const char* format, Args... args)
{
    // The first call, with no buffer, measures the length; n <= 0 (nothing to write, or a
    // formatting error) leaves out unchanged.
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0)
        return;
    const std::size_t at = out.size();
    // One extra byte for the terminator snprintf writes, which the second resize trims off.
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, format, args...);
    out.resize(at + static_cast<std::size_t>(n));
}

} // namespace

std::string CTimeZoneTableGenerator::TableName(const std::string& keyName)
{
    std::string name = keyName;
    // Exclusion is checked after the suffix is removed but before any shortening, so kExcluded
    // holds unshortened names.
    ReplaceFirst(name, " Standard Time", "");
    for (const char* excluded : kExcluded)
        if (EqualNoCase(name, excluded))
            return {};
    // Order matters: "W. Central Africa" first becomes "W Central Africa" through the "W." rule
    // and only then matches the rule giving "W Cen Africa". "Islands" is tried before "Island" so
    // it does not come out as "Iss".
    for (const auto& rule : kShortenings)
        ReplaceFirst(name, rule[0], rule[1]);
    return name;
}

std::string CTimeZoneTableGenerator::Identifier(const std::string& name)
{
    std::string part;
    // UTC names keep whatever follows the sign: "UTC-09" gives "UTC_MINUS_09" and a bare "UTC"
    // gives "TIMEZONE_UTC". Any character after "UTC" other than '-' is treated as plus.
    if (name.rfind("UTC", 0) == 0) {
        part = "UTC";
        if (name.size() > 3)
            part += (name[3] == '-' ? "_MINUS_" : "_PLUS_") + name.substr(4);
    } else {
        // In other names, spaces and hyphens become underscores and parentheses and dots are
        // dropped, so "Pac Mexico" gives "TIMEZONE_Pac_Mexico".
        for (char c : name) {
            if (c == ' ' || c == '-')
                part.push_back('_');
            else if (c != '(' && c != ')' && c != '.')
                part.push_back(c);
        }
    }
    return "TIMEZONE_" + part;
}

std::string CTimeZoneTableGenerator::DisplayString(int offset, const std::string& name)
{
    std::string out;
    // Whole hours only, truncated toward zero: -480 gives "-8", 330 gives "+5", and 0 is shown as
    // "+0".
    Append(out, "%c%d %s", offset < 0 ? '-' : '+', std::abs(offset) / 60, name.c_str());
    return out;
}

void CTimeZoneTableGenerator::Build(const std::vector<SYSTEM_TIME_ZONE>& zones)
{
    m_zones.clear();
    m_identifiers.clear();
    m_displayStrings.clear();
    // Offsets in ascending order, each the smallest one above the previous.
    long long previous = LLONG_MIN;
    // Each pass finds the smallest offset above the previous one, then emits that offset's zones
    // in input order. Offsets are negated biases, widened to long long so negating any int32 bias
    // cannot overflow.
    for (;;) {
        long long next = LLONG_MAX;
        for (const auto& z : zones)
            if (-static_cast<long long>(z.m_bias) > previous)
                next = std::min(next, -static_cast<long long>(z.m_bias));
        // No bias is left above the previous offset, so every offset has been emitted.
        if (next == LLONG_MAX)
            break;
        previous = next;
        const int offset = static_cast<int>(next);
        for (const auto& z : zones) {
            if (-z.m_bias != offset)
                continue;
            const std::string name = TableName(z.m_keyName);
            // Excluded zones leave no entry and take no index.
            if (name.empty())
                continue;
            const FULL_TIME_ZONE_INFO info{name,           offset,           z.m_standardBias,
                                           z.m_daylightBias, z.m_daylightStart, z.m_daylightEnd};
            // The first zone of a rule names it; later zones of the same offset and rule are dropped.
            bool duplicate = false;
            // Entries of the current offset are the last ones in m_zones, so walking back until
            // the offset changes visits all of them and no others.
            for (auto it = m_zones.rbegin(); it != m_zones.rend() && it->m_offset == offset; ++it)
                if (SameZoneRule(*it, info)) {
                    duplicate = true;
                    break;
                }
            if (duplicate)
                continue;
            // The three vectors are pushed together and stay index-aligned for Text.
            m_zones.push_back(info);
            m_identifiers.push_back(Identifier(name));
            m_displayStrings.push_back(DisplayString(offset, name));
        }
    }
}

std::string CTimeZoneTableGenerator::Text() const
{
    std::string out = "typedef enum _TIMEZONE {\n";
    out += "\tTIMEZONE_CUSTOM=-1,\n";
    // Enum values are the row indexes 0..n-1, so TIMEZONE_TOTAL equals the row count and each
    // string and info row sits at its zone's enum value.
    for (std::size_t i = 0; i < m_zones.size(); ++i)
        Append(out, "\t%s=%d,\n", m_identifiers[i].c_str(), static_cast<int>(i));
    Append(out, "\tTIMEZONE_TOTAL=%d\n", static_cast<int>(m_zones.size()));
    out += "} TIMEZONE;\n\n";

    out += "const char* CDateTime::m_timeZoneStrings[TIMEZONE_TOTAL] = {\n";
    for (std::size_t i = 0; i < m_zones.size(); ++i)
        Append(out, "\t\"%s\",\t// %s\n", m_displayStrings[i].c_str(), m_identifiers[i].c_str());
    out += "};\n\n";

    out += "const TIMEZONE_INFO CDateTime::m_timeZoneInfoTable[TIMEZONE_TOTAL] = {\n";
    for (std::size_t i = 0; i < m_zones.size(); ++i) {
        const FULL_TIME_ZONE_INFO& z = m_zones[i];
        const SYSTEM_TIME_RULE& s = z.m_daylightStart;
        const SYSTEM_TIME_RULE& e = z.m_daylightEnd;
        // Each row holds the offset, the standard bias and the daylight bias, then the start and
        // end rules as month, week, day of week, hour, minute and second.
        Append(out, "{%d,%d,%d,{%d,%d,%d,%d,%d,%d},{%d,%d,%d,%d,%d,%d}},\t// %s\t%s\n", z.m_offset,
               z.m_standardBias, z.m_daylightBias, s.m_month, s.m_week, s.m_dayOfWeek, s.m_hour, s.m_minute,
               s.m_second, e.m_month, e.m_week, e.m_dayOfWeek, e.m_hour, e.m_minute, e.m_second,
               m_identifiers[i].c_str(), m_displayStrings[i].c_str());
    }
    out += "};\n";
    return out;
}

std::optional<CError> WriteTimeZoneList(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "we");
    if (!file)
        return CError::FromErrno("Failed to open file.", errno);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // errno is saved right after fwrite because fclose may change it; if the write succeeded but
    // fclose failed, fclose's errno is reported instead.
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written)
        return CError::FromErrno("Failed to write file.", written ? errno : writeError);
    return std::nullopt;
}
