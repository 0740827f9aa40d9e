/*
 * Fills a VersionInfo from the build's macros in Version.h. The product version string supplies
 * the four numbers, the "Version a.b.c" line and the packed value that Packed derives from those
 * numbers.
 */
#include "base/VersionInfo.h"

#include <cstdio>

#include "Version.h"

int32_t VersionInfo::Packed() const
{
    const uint32_t packed = (static_cast<uint32_t>(numbers[0] & 0xff) << 24) | (static_cast<uint32_t>(numbers[1] & 0xff) << 16) |
                            (static_cast<uint32_t>(numbers[2] & 0xff) << 8) | static_cast<uint32_t>(numbers[3] & 0xff);
    // A first part of 128 or more makes the result negative.
    return static_cast<int32_t>(packed);
}

void VersionInfo::SetProductVersion(const std::string& text)
{
    // Resetting first keeps at 0 any part that sscanf does not reach; for example, "2.5" gives 2,
    // 5, 0, 0.
    numbers = {};
    std::sscanf(text.c_str(), "%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    char line[64];
    // The line shows three numbers only; the fourth appears only in numbers and Packed.
    std::snprintf(line, sizeof line, "Version %d.%d.%d", numbers[0], numbers[1], numbers[2]);
    lines[1] = line;
}

VersionInfo VersionInfo::FromBuild()
{
    VersionInfo info;
    info.title = OLVANE_PRODUCT_NAME;
    info.lines[0] = OLVANE_COMPANY_NAME;
    info.lines[2] = OLVANE_LEGAL_COPYRIGHT;
    info.lines[3] = OLVANE_COMMENTS;
    info.credits = OLVANE_CREDITS;
    info.SetProductVersion(OLVANE_VERSION_STRING);
    return info;
}
