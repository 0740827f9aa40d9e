/*
 * Builds the list of Windows-shaped zones from two sources. ICU supplies the canonical tz database
 * IDs, the Windows key names they map to, and the tz zone each key resolves to. The system's
 * zoneinfo files supply each zone's current POSIX rule. Enumerate collects and sorts the distinct
 * key names, resolves each one to a tz zone and its equivalent names, reads the first TZif footer
 * it can through ReadFooter, then parses and converts it with SystemTimeZoneFromPosix. A zone that
 * fails at any step goes to the skipped list with its reason, and the run continues.
 */
#include "clock/SystemTimeZoneSource.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {

// Largest TZif file accepted, 1 MiB; ReadFooter reads one byte more than this to tell a file of
// exactly this size from a larger one.
constexpr std::size_t kMaxTzifSize = 1 << 20;

std::string Utf8(const icu::UnicodeString& s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A tz database name from ICU's data becomes part of a path: only the characters such names use,
// and no empty, "." or ".." component.
bool SafeZoneId(const std::string& id)
{
    // Leading or trailing slashes would make an absolute path or an empty component; the ".."
    // search below also refuses names such as "a..b", not only whole ".." components.
    if (id.empty() || id.front() == '/' || id.back() == '/')
        return false;
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' && c != '+')
            return false;
    return id.find("//") == std::string::npos && id.find("..") == std::string::npos;
}

// tzdata may put a transition past midnight or before it ("M9.1.6/24", "M3.4.4/26", "M3.5.0/-1"),
// which the month/week/day form cannot hold exactly. Midnight at the end of the rule's day is
// written as 23:59:59 of that day, as the firmware's own table does; other times move to another
// day of the week within the same week number, which is the exact day in most years.
SYSTEM_TIME_RULE ToSystemRule(const POSIX_TRANSITION& t)
{
    int dayOfWeek = t.m_dayOfWeek;
    int32_t time = t.m_time;
    // Exactly 24:00 stays on its own day as 23:59:59 instead of moving to 00:00:00 of the next
    // day.
    if (time == 86400) {
        time = 86399;
    } else {
        // Floor division by a day: 93600 ("/26") gives days 1, so Thursday 4 becomes Friday 5 at
        // 7200 s, 02:00:00; -3600 ("/-1") gives days -1, so Sunday 0 becomes Saturday 6 at 82800
        // s, 23:00:00.
        const int32_t days = time >= 0 ? time / 86400 : -((-time + 86399) / 86400);
        dayOfWeek = ((dayOfWeek + days) % 7 + 7) % 7;
        time -= days * 86400;
    }
    // Time is now within 0..86399, so the hour is within 0..23; month and week are copied
    // unchanged.
    return {t.m_month, t.m_week, static_cast<uint8_t>(dayOfWeek), static_cast<uint8_t>(time / 3600),
            static_cast<uint8_t>(time / 60 % 60), static_cast<uint8_t>(time % 60)};
}

} // namespace

SYSTEM_TIME_ZONE SystemTimeZoneFromPosix(const std::string& keyName, const std::string& zoneId,
                                         const POSIX_TIME_ZONE& rule)
{
    // Bias is in minutes west of UTC: PST8PDT has a standard offset of -28800 s, giving 480. The
    // standard bias stays 0 in every branch.
    SYSTEM_TIME_ZONE zone{keyName, -rule.m_standardOffset / 60, 0, 0, {}, {}};
    if (!rule.m_hasDaylight) {
        // With no daylight time, the start and end rules stay zeroed (month 0), and only the
        // daylight bias differs between Etc zones and others.
        zone.m_daylightBias = zoneId.rfind("Etc/", 0) == 0 ? 0 : -60;
    } else if (rule.m_daylightOffset >= rule.m_standardOffset) {
        // PST8PDT's daylight offset of -25200 is 3600 s ahead of standard, giving a daylight bias
        // of -60.
        zone.m_daylightBias = -(rule.m_daylightOffset - rule.m_standardOffset) / 60;
        zone.m_daylightStart = ToSystemRule(rule.m_start);
        zone.m_daylightEnd = ToSystemRule(rule.m_end);
    } else {
        // Daylight time behind standard time (tzdata's "negative DST"): the winter time is the
        // standard one.
        zone.m_bias = -rule.m_daylightOffset / 60;
        // With a standard offset of 3600 and a daylight offset of 0, the bias becomes 0 and the
        // daylight bias -60. The POSIX end and start rules swap roles, so the later-offset period
        // is the one that starts and ends.
        zone.m_daylightBias = -(rule.m_standardOffset - rule.m_daylightOffset) / 60;
        zone.m_daylightStart = ToSystemRule(rule.m_end);
        zone.m_daylightEnd = ToSystemRule(rule.m_start);
    }
    return zone;
}

CSystemTimeZoneSource::CSystemTimeZoneSource(std::string zoneInfoDir) : m_zoneInfoDir(std::move(zoneInfoDir))
{
    // An empty argument falls back to TZDIR, and an empty TZDIR counts as unset.
    if (m_zoneInfoDir.empty()) {
        const char* tzdir = std::getenv("TZDIR");
        m_zoneInfoDir = tzdir && *tzdir ? tzdir : "/usr/share/zoneinfo";
    }
}

CResult<std::string> CSystemTimeZoneSource::ReadFooter(const std::string& zoneId) const
{
    // The name is checked before it is joined to the directory path.
    if (!SafeZoneId(zoneId))
        return CError("unusable zone name");
    const std::string path = m_zoneInfoDir + "/" + zoneId;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
    if (!file)
        return CError("no file " + path);
    // A single fread of up to kMaxTzifSize + 1 bytes: getting more than kMaxTzifSize means the
    // file is over the limit, and any shorter count is taken as the file's size.
    std::vector<uint8_t> bytes(kMaxTzifSize + 1);
    const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (size > kMaxTzifSize)
        return CError(path + " is too large");
    auto footer = TzifFooter(bytes.data(), size);
    // A failed parse and an empty footer are both errors here, with different messages, since a
    // zone with no rule after its last transition has nothing to convert.
    if (!footer || footer->empty())
        return CError(path + (footer ? " gives no current rule" : " is not a TZif file of version 2 or later"));
    return *std::move(footer);
}

TIME_ZONE_LIST CSystemTimeZoneSource::Enumerate() const
{
    TIME_ZONE_LIST list;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> ids(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL, nullptr, nullptr, status));
    if (U_FAILURE(status) || !ids) {
        list.m_error = CError("Cannot list the time zones", u_errorName(status), status);
        return list;
    }
    std::vector<std::string> keys;
    // Many tz zones share one Windows key, so keys repeat here; a zone ICU gives no Windows
    // mapping for is left out.
    while (const icu::UnicodeString* id = ids->snext(status)) {
        icu::UnicodeString windowsId;
        UErrorCode idStatus = U_ZERO_ERROR;
        icu::TimeZone::getWindowsID(*id, windowsId, idStatus);
        if (U_SUCCESS(idStatus) && !windowsId.isEmpty())
            keys.push_back(Utf8(windowsId));
    }
    // Case-insensitive order, with ties broken by exact comparison, so identical keys end up
    // adjacent and std::unique below removes them.
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        const std::string la = Lower(a), lb = Lower(b);
        return la != lb ? la < lb : a < b;
    });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    for (const std::string& key : keys) {
        icu::UnicodeString golden;
        UErrorCode idStatus = U_ZERO_ERROR;
        // With a null region, ICU returns its default tz zone for the Windows key.
        icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(key), nullptr, golden, idStatus);
        if (U_FAILURE(idStatus) || golden.isEmpty()) {
            list.m_skipped.push_back(key + ": no tz database zone");
            continue;
        }
        // tzdata may know the zone only by another of its names.
        std::vector<std::string> names{Utf8(golden)};
        for (int32_t i = 0, n = icu::TimeZone::countEquivalentIDs(golden); i < n; ++i)
            names.push_back(Utf8(icu::TimeZone::getEquivalentID(golden, i)));
        std::string zoneId;
        std::optional<CError> firstFailure;
        std::optional<std::string> footer;
        // The first name whose footer reads becomes the zone's ID; if none reads, the first
        // failure is kept as the reason.
        for (const std::string& name : names) {
            CResult<std::string> read = ReadFooter(name);
            if (read) {
                footer = std::move(*read);
                zoneId = name;
                break;
            }
            if (!firstFailure)
                firstFailure = std::move(read.Error());
        }
        if (!footer) {
            list.m_skipped.push_back(key + ": " + (firstFailure ? firstFailure->Message() : std::string()));
            continue;
        }
        auto rule = ParsePosixTimeZone(*footer);
        if (!rule) {
            list.m_skipped.push_back(key + ": unsupported rule \"" + *footer + "\" of " + zoneId);
            continue;
        }
        // Zones are appended in the sorted key order built above.
        list.m_zones.push_back(SystemTimeZoneFromPosix(key, zoneId, *rule));
    }
    return list;
}
