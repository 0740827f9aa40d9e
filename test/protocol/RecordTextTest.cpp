/*
 * Checks the helpers that turn raw record fields into display text. They cover state codes
 * becoming names, bit sets becoming comma-separated text or lists of names, and packed identity,
 * date, fixed-width and scaled numeric fields becoming formatted strings. Each test calls the free
 * functions directly, so the expected strings fix both the wording and what out-of-range codes
 * produce.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "protocol/RecordText.h"

namespace {

TEST(RecordText, StateTexts)
{
    EXPECT_EQ(RunStateText(0, 6, 0, true), "Finished Initialize");
    // An out-of-range sub-state keeps the run state's name and ends in Unknown, while an unknown
    // run state such as 7 gives Unknown alone; the last flag changes only the spelling, as the SD
    // card pair shows.
    EXPECT_EQ(RunStateText(0, 7, 0, true), "Initialize Unknown");
    EXPECT_EQ(RunStateText(1, 0, 9, true), "Testing SD Card");
    EXPECT_EQ(RunStateText(1, 0, 9, false), "Testing SDCARD");
    EXPECT_EQ(RunStateText(1, 0, 11, true), "Testing Unknown");
    EXPECT_EQ(RunStateText(5, 0, 0, false), "Low Power");
    EXPECT_EQ(RunStateText(7, 0, 0, false), "Unknown");
    EXPECT_EQ(ChannelStatusText(9), "Communication Fail");
    // These lookups give an empty string for a code outside their tables, not Unknown.
    EXPECT_EQ(ChannelStatusText(11), "");
    EXPECT_EQ(ModbusTestStateText(6), "");
    EXPECT_EQ(CardSlotTypeText(3), "Error");
    EXPECT_EQ(ChargingStateText(0, true), "Off");
    EXPECT_EQ(ChargingStateText(0, false), "Disabled");
}

TEST(RecordText, BitSets)
{
    EXPECT_EQ(ResetCausesText(0), "");
    // 0x12 sets bits 1 and 4 and yields two names, in the same order as the 0xFF list; 0xFF yields
    // seven names for eight set bits, so one bit has no name.
    EXPECT_EQ(ResetCausesText(0x12), "Window Watchdog, Power On");
    EXPECT_EQ(ResetCausesText(0xFF), "Low Power, Window Watchdog, Independent Watchdog, Software, Power On, "
                                     "Reset Pin, Brown Out");
    EXPECT_EQ(ErrorFlagTexts(0x0001, true).size(), 0u) << "bit 0 is never listed";
    // 0x8402 sets bits 1, 10 and 15, giving three names; with the flag false only one of them is
    // kept.
    EXPECT_EQ(ErrorFlagTexts(0x8402, true), (std::vector<std::string_view>{"Watchdog", "Card Slot", "SDRAM"}));
    EXPECT_EQ(ErrorFlagTexts(0x8402, false), (std::vector<std::string_view>{"Watchdog"}));
    EXPECT_EQ(MainOutputPinLabel(20), "Com LED");
    EXPECT_EQ(MainOutputPinLabel(15), "");
    EXPECT_EQ(SensorOutputPinLabel(27), "");
    EXPECT_EQ(SensorOutputPinLabel(30), "TP12");
}

TEST(RecordText, IdentityFields)
{
    EXPECT_EQ(FirmwareVersionText(0x01020304), "1.2.3.4");
    const uint32_t uuid[3] = {0xDEADBEEF, 1, 0x00ABCDEF};
    EXPECT_EQ(UuidText(uuid), "DEADBEEF 00000001 00ABCDEF");
    // 0x07E80305 traces as year 0x07E8 = 2024 in the top 16 bits, then month 3 and day 5 in one
    // byte each.
    PackedDate d = UnpackDate(0x07E80305);
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 5);

    char full[16];
    std::memcpy(full, "0123456789ABCDEF", 16);
    EXPECT_EQ(FixedText(full), "0123456789ABCDEF") << "a full field has no terminator";
    // Reading stops at the first zero byte, so the X after it never shows.
    char empty[16] = {0, 'X'};
    EXPECT_EQ(FixedText(empty), "");
    EXPECT_EQ(TemperatureText(-12), "-1.2 \xC2\xB0" "C");
    // Both values are in thousandths: 50000 shows as 50.000 and 24012 millivolts as 24.012.
    EXPECT_EQ(FrequencyText(50000), "50.000 KHz");
    EXPECT_EQ(VoltsText(24012), "24.012 V");
}

} // namespace
