// The device information texts from an identity record.
#include <gtest/gtest.h>

#include "config/FixedText.h"
#include "panes/DeviceInformationTexts.h"
#include "protocol/TimeZone.h"

namespace {
// The year sits above bit 16, the month in bits 8 to 15 and the day in the low byte; for example,
// Pack(2024, 3, 5) is 0x07E80305.
uint32_t Pack(int year, int month, int day) { return static_cast<uint32_t>(year << 16 | month << 8 | day); }
} // namespace

// A valid date is shown as a three-letter month, the day padded to two places with a blank, and
// the year. Impossible dates, such as 29 February in 2023, month 0 or 13, 31 April, day 0, or an
// all-zero value, give "Invalid DateTime".
TEST(DeviceInformationTexts, PackedDates)
{
    struct Row {
        uint32_t packed;
        const char* text;
    };
    const Row rows[] = {
        {Pack(2024, 3, 5), "Mar  5, 2024"},      {Pack(2024, 12, 31), "Dec 31, 2024"},
        {Pack(2024, 2, 29), "Feb 29, 2024"},     {Pack(2023, 2, 29), "Invalid DateTime"},
        {Pack(2024, 13, 5), "Invalid DateTime"}, {Pack(2024, 0, 5), "Invalid DateTime"},
        {Pack(2024, 4, 31), "Invalid DateTime"}, {Pack(2024, 4, 0), "Invalid DateTime"},
        {0, "Invalid DateTime"},
    };
    // On a failure, the packed value is printed in hex.
    for (const Row& r : rows)
        EXPECT_EQ(PackedDateText(r.packed), r.text) << std::hex << r.packed;
}

// Board text ends at the first NUL or at the field size. It is converted from Windows-1252 to
// UTF-8, and control characters and undefined bytes become visible symbols instead of being passed
// through.
TEST(DeviceInformationTexts, BoardTextsEndAtTheFirstNulAndShowControlsSafely)
{
    struct Row {
        const char* name;
        std::string bytes;
        const char* shown;
    };
    const Row rows[] = {
        {"two characters", std::string("AB\0\0", 4), "AB"},
        {"full field, no terminator", "0123456789ABCDEF", "0123456789ABCDEF"},
        {"NUL inside", std::string("AB\0CD", 5), "AB"},
        {"Windows-1252", "Caf\xE9 \x80", "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"line breaks and tabs", "A\r\nB\tC\x7F", "A\xE2\x90\x8D\xE2\x90\x8A" "B\xE2\x90\x89" "C\xE2\x90\xA1"},
        {"undefined byte", "A\x81", "A\xEF\xBF\xBD"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Sixteen bytes, the length of the "full field" row, so that row has no terminator and
        // only the size passed below ends it.
        char field[16];
        SetFixedText(field, r.bytes);
        EXPECT_EQ(DisplayableBoardText(field, sizeof field), r.shown);
    }
}

TEST(DeviceInformationTexts, AllFields)
{
    DEVICE_IDENTITY id{};
    id.m_firmwareVersion = 0x01020304;
    id.m_firmwareDate = Pack(2024, 3, 5);
    // Month 13 makes the manufacture date invalid while the firmware date stays valid.
    id.m_manufactureDate = Pack(2024, 13, 1);
    // Each UUID word is shown as eight upper-case hex digits, zero-padded and separated by blanks.
    id.m_uuid[0] = 0x0012ABCD;
    id.m_uuid[1] = 1;
    id.m_uuid[2] = 0xFFFFFFFF;
    SetFixedText(id.m_serialNumber, "AB");
    SetFixedText(id.m_modelNumber, "OLV-32");
    // Two bits are set, so two cause names are joined by a comma.
    id.m_resetCauses = 0x12;
    id.m_shutdownMode = 9;
    // A boot time of zero gives an empty text, not a date.
    id.m_bootTime = 0;
    id.m_shutdownTime = 1709640000000ULL; // 2024-03-05 12:00:00 UTC
    CTimeZone utc;
    // With this zone the 12:00:00 UTC instant is shown unshifted, and this date format does not
    // pad the day, unlike the version date.
    utc.Set(TIME_ZONE_RULE{-1, TIMEZONE_INFO{}});
    const DeviceInformationTexts t = DeviceInformationTextsOf(id, utc);
    EXPECT_EQ(t.version, "1.2.3.4");
    EXPECT_EQ(t.versionDate, "Mar  5, 2024");
    EXPECT_EQ(t.manufactureDate, "Invalid DateTime");
    EXPECT_EQ(t.uuid, "0012ABCD 00000001 FFFFFFFF");
    EXPECT_EQ(t.serialNumber, "AB");
    EXPECT_EQ(t.modelNumber, "OLV-32");
    EXPECT_EQ(t.bootMode, "Window Watchdog, Power On");
    EXPECT_EQ(t.bootTime, "");
    EXPECT_EQ(t.shutdownTime, "Mar 5, 2024 12:00:00");
    EXPECT_EQ(t.shutdownMode, "Unknown");
    // With no shutdown mode and no reset causes, both texts are empty.
    id.m_shutdownMode = 0;
    id.m_resetCauses = 0;
    EXPECT_EQ(DeviceInformationTextsOf(id, utc).shutdownMode, "");
    EXPECT_EQ(DeviceInformationTextsOf(id, utc).bootMode, "");
}
