/*
 * Checks CTimeZoneTableGenerator, which turns a list of SYSTEM_TIME_ZONE entries into firmware
 * source: a TIMEZONE enum, display strings and a TIMEZONE_INFO table. Build takes the zones, drops
 * those whose TableName is empty and exact duplicates within one offset, and orders the rest by
 * offset. Text and DisplayStrings expose the result, and the static TableName, Identifier and
 * DisplayString helpers are also tested on their own. WriteTimeZoneList saves the text and reports
 * open and write failures along with their errno.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "clock/TimeZoneTableGenerator.h"

namespace {

// kNone, an all-zero rule, marks a zone without daylight saving. kUsStart and kUsEnd are the
// second Sunday of March and the first Sunday of November, both at 02:00.
constexpr SYSTEM_TIME_RULE kNone{};
constexpr SYSTEM_TIME_RULE kUsStart{3, 2, 0, 2, 0, 0};
constexpr SYSTEM_TIME_RULE kUsEnd{11, 1, 0, 2, 0, 0};

// A fixed list in the system's enumeration order (alphabetical by key name).
std::vector<SYSTEM_TIME_ZONE> FixedZones()
{
    // Biases here are minutes west of UTC, so 480 becomes -480 in the generated table.
    return {
        {"Alaskan Standard Time", 540, 0, -60, kUsStart, kUsEnd},
        {"Aus Central W. Standard Time", -525, 0, -60, kNone, kNone},
        {"Dateline Standard Time", 720, 0, -60, kNone, kNone},
        {"Mountain Standard Time", 420, 0, -60, kUsStart, kUsEnd},
        // Differs from Mountain only in the start week: both stay.
        {"Mountain Standard Time (Mexico)", 420, 0, -60, {3, 3, 0, 2, 0, 0}, kUsEnd},
        {"Nepal Standard Time", -345, 0, -60, kNone, kNone},
        {"Newfoundland Standard Time", 210, 0, -60, kUsStart, kUsEnd},
        {"Pacific Standard Time", 480, 0, -60, kUsStart, kUsEnd},
        // Same offset and rule as Pacific: dropped, the first zone names the rule.
        {"Pacific Standard Time (Mexico)", 480, 0, -60, kUsStart, kUsEnd},
        {"UTC-08", 480, 0, 0, kNone, kNone},
        {"UTC-09", 540, 0, 0, kNone, kNone},
        {"utc+12", -720, 0, 0, kNone, kNone},
    };
}

TEST(TimeZoneTableGenerator, WritesTheFirmwareSourceOfAFixedList)
{
    CTimeZoneTableGenerator generator;
    generator.Build(FixedZones());
    // Rows are sorted by table bias, from -540 up to 525. Zones sharing a bias keep their input
    // order, so Alaskan comes before UTC-09. The Dateline and utc+12 zones and the Pacific
    // (Mexico) duplicate get no row, so the enum runs from 0 to 8 and TIMEZONE_TOTAL is 9.
    const std::string expected =
        "typedef enum _TIMEZONE {\n"
        "\tTIMEZONE_CUSTOM=-1,\n"
        "\tTIMEZONE_Alaskan=0,\n"
        "\tTIMEZONE_UTC_MINUS_09=1,\n"
        "\tTIMEZONE_Pacific=2,\n"
        "\tTIMEZONE_UTC_MINUS_08=3,\n"
        "\tTIMEZONE_Mountain=4,\n"
        "\tTIMEZONE_Mt_Mexico=5,\n"
        "\tTIMEZONE_Newfoundland=6,\n"
        "\tTIMEZONE_Nepal=7,\n"
        "\tTIMEZONE_Aus_Cen_W=8,\n"
        "\tTIMEZONE_TOTAL=9\n"
        "} TIMEZONE;\n"
        "\n"
        "const char* CDateTime::m_timeZoneStrings[TIMEZONE_TOTAL] = {\n"
        "\t\"-9 Alaskan\",\t// TIMEZONE_Alaskan\n"
        "\t\"-9 UTC-09\",\t// TIMEZONE_UTC_MINUS_09\n"
        "\t\"-8 Pacific\",\t// TIMEZONE_Pacific\n"
        "\t\"-8 UTC-08\",\t// TIMEZONE_UTC_MINUS_08\n"
        "\t\"-7 Mountain\",\t// TIMEZONE_Mountain\n"
        "\t\"-7 Mt Mexico\",\t// TIMEZONE_Mt_Mexico\n"
        "\t\"-3 Newfoundland\",\t// TIMEZONE_Newfoundland\n"
        "\t\"+5 Nepal\",\t// TIMEZONE_Nepal\n"
        "\t\"+8 Aus Cen W\",\t// TIMEZONE_Aus_Cen_W\n"
        "};\n"
        "\n"
        "const TIMEZONE_INFO CDateTime::m_timeZoneInfoTable[TIMEZONE_TOTAL] = {\n"
        "{-540,0,-60,{3,2,0,2,0,0},{11,1,0,2,0,0}},\t// TIMEZONE_Alaskan\t-9 Alaskan\n"
        "{-540,0,0,{0,0,0,0,0,0},{0,0,0,0,0,0}},\t// TIMEZONE_UTC_MINUS_09\t-9 UTC-09\n"
        "{-480,0,-60,{3,2,0,2,0,0},{11,1,0,2,0,0}},\t// TIMEZONE_Pacific\t-8 Pacific\n"
        "{-480,0,0,{0,0,0,0,0,0},{0,0,0,0,0,0}},\t// TIMEZONE_UTC_MINUS_08\t-8 UTC-08\n"
        "{-420,0,-60,{3,2,0,2,0,0},{11,1,0,2,0,0}},\t// TIMEZONE_Mountain\t-7 Mountain\n"
        "{-420,0,-60,{3,3,0,2,0,0},{11,1,0,2,0,0}},\t// TIMEZONE_Mt_Mexico\t-7 Mt Mexico\n"
        "{-210,0,-60,{3,2,0,2,0,0},{11,1,0,2,0,0}},\t// TIMEZONE_Newfoundland\t-3 Newfoundland\n"
        "{345,0,-60,{0,0,0,0,0,0},{0,0,0,0,0,0}},\t// TIMEZONE_Nepal\t+5 Nepal\n"
        "{525,0,-60,{0,0,0,0,0,0},{0,0,0,0,0,0}},\t// TIMEZONE_Aus_Cen_W\t+8 Aus Cen W\n"
        "};\n";
    EXPECT_EQ(generator.Text(), expected);

    // Building again starts from an empty list.
    generator.Build(FixedZones());
    EXPECT_EQ(generator.Text(), expected);
}

TEST(TimeZoneTableGenerator, ShortensKeyNames)
{
    // Names come from the key names: "Standard Time" is dropped and some words are shortened or
    // replaced, as the rows show.
    const std::pair<const char*, const char*> rows[] = {
        {"Aus Central W. Standard Time", "Aus Cen W"},
        {"AUS Central Standard Time", "Aus Central"},
        {"Cen. Australia Standard Time", "Cen Australia"},
        {"W. Central Africa Standard Time", "W Cen Africa"},
        {"E. South America Standard Time", "E South America"},
        {"N. Central Asia Standard Time", "N Central Asia"},
        {"Hawaiian Standard Time", "Hawaii"},
        {"US Mountain Standard Time", "Arizona"},
        {"Canada Central Standard Time", "Cen Canada"},
        {"Pacific Standard Time (Mexico)", "Pac Mexico"},
        {"Central Standard Time (Mexico)", "Cen Mexico"},
        {"Eastern Standard Time (Mexico)", "E Mexico"},
        {"Central Brazilian Standard Time", "Cen Brazil"},
        {"Central Europe Standard Time", "Cen Europe"},
        {"Russia Time Zone 3", "Russia TZ3"},
        {"Easter Island Standard Time", "Easter Is"},
        {"New Zealand Standard Time", "NewZealand"},
        {"UTC", "UTC"},
        // Left out of the table, whatever the case.
        {"Samoa Standard Time", ""},
        {"GREENLAND Standard Time", ""},
        {"Russia Time Zone 11", ""},
        {"UTC+13", ""},
        {"Chatham Islands Standard Time", ""},
    };
    for (const auto& [key, name] : rows)
        EXPECT_EQ(CTimeZoneTableGenerator::TableName(key), name) << key;
}

TEST(TimeZoneTableGenerator, IdentifiersAndDisplayStrings)
{
    // In UTC-09 the minus becomes _MINUS_ and in UTC+12 the plus becomes _PLUS_. In "Port-au
    // (X.Y)" the hyphen and space become underscores and the brackets and dots disappear.
    const std::pair<const char*, const char*> identifiers[] = {
        {"Pacific", "TIMEZONE_Pacific"},       {"UTC-09", "TIMEZONE_UTC_MINUS_09"},
        {"UTC+12", "TIMEZONE_UTC_PLUS_12"},     {"UTC", "TIMEZONE_UTC"},
        {"Cen Canada", "TIMEZONE_Cen_Canada"}, {"Port-au (X.Y)", "TIMEZONE_Port_au_XY"},
    };
    for (const auto& [name, id] : identifiers)
        EXPECT_EQ(CTimeZoneTableGenerator::Identifier(name), id) << name;

    struct Row {
        int offset;
        const char* name;
        const char* display;
    };
    // The hour is the offset in minutes divided by 60 and truncated toward zero, with the sign
    // taken from the offset. So -30 gives "-0", 345 gives "+5", and zero gets "+".
    const Row displays[] = {
        {-480, "Pacific", "-8 Pacific"}, {-210, "Newfoundland", "-3 Newfoundland"}, {345, "Nepal", "+5 Nepal"},
        {0, "UTC", "+0 UTC"},            {-30, "Half", "-0 Half"},                    {780, "Tonga", "+13 Tonga"},
    };
    for (const Row& r : displays)
        EXPECT_EQ(CTimeZoneTableGenerator::DisplayString(r.offset, r.name), r.display);
}

TEST(TimeZoneTableGenerator, DuplicatesAreOnlySoughtWithinOneOffset)
{
    // Same rule at two offsets, and a duplicate separated from its first by another rule.
    const std::vector<SYSTEM_TIME_ZONE> zones = {
        {"A Standard Time", 0, 0, -60, kUsStart, kUsEnd},
        {"B Standard Time", 0, 0, -60, kNone, kNone},
        {"C Standard Time", 0, 0, -60, kUsStart, kUsEnd},
        {"D Standard Time", -60, 0, -60, kUsStart, kUsEnd},
        {"E Standard Time", 0, 0, -30, kUsStart, kUsEnd},
    };
    CTimeZoneTableGenerator generator;
    generator.Build(zones);
    const std::vector<std::string> expected{"+0 A", "+0 B", "+0 E", "+1 D"};
    EXPECT_EQ(generator.DisplayStrings(), expected);
}

TEST(TimeZoneTableGenerator, WriteFailureIsReported)
{
    // Opening a file in a missing folder fails with ENOENT. /dev/full opens, but the write fails
    // with ENOSPC, so a write failure is reported separately from an open failure.
    auto error = WriteTimeZoneList("/nonexistent-folder/TimeZoneList.txt", "x");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), "Failed to open file.");
    EXPECT_EQ(error->Code(), ENOENT);
    error = WriteTimeZoneList("/dev/full", "x");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), "Failed to write file.");
    EXPECT_EQ(error->Code(), ENOSPC);
}

} // namespace
