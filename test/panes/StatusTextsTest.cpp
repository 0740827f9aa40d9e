// The status panes' texts from their records, and the cycle test's progress.
#include <gtest/gtest.h>

#include "panes/StatusTexts.h"

// Temperature arrives in tenths of a degree, so -12 reads -1.2. Voltages arrive in millivolts and
// show three decimals, so 3301 reads 3.301 V and -5 keeps its sign as -0.005 V. Frequency 50000
// reads 50.000 KHz, and power source 7 has no name, so it reads Unknown.
TEST(StatusTexts, MainValuesUseTheBoardsUnits)
{
    MAIN_STATUS s{};
    s.m_temperature = -12;
    s.m_vddMillivolts = 3301;
    s.m_v24Millivolts = 24120;
    s.m_chargingMillivolts = 13650;
    s.m_powerSource = 7;
    s.m_chargingState = 0;
    s.m_frequency = 50000;
    s.m_vinMillivolts = -5;
    const MainStatusTexts t = MainStatusTextsOf(s, true);
    EXPECT_EQ(t.temperature, "-1.2 \xC2\xB0" "C");
    EXPECT_EQ(t.vdd, "3.301 V");
    EXPECT_EQ(t.v24, "24.120 V");
    EXPECT_EQ(t.chargingVolts, "13.650 V");
    EXPECT_EQ(t.powerSource, "Unknown");
    EXPECT_EQ(t.chargingState, "Off");
    EXPECT_EQ(t.frequency, "50.000 KHz");
    EXPECT_EQ(t.vin, "-0.005 V");
    // For charging state 0, the second argument picks the word: Off when it is true and Disabled
    // when it is false.
    EXPECT_EQ(MainStatusTextsOf(s, false).chargingState, "Disabled");
}

TEST(StatusTexts, RelayStatesFollowTheirBits)
{
    RELAY_STATUS s{};
    // 0x81 sets bits 0 and 7, so relays 0 and 7 read Activated and relay 1, whose bit is clear,
    // reads Inactive.
    s.m_relayStates = 0x81;
    const RelayStatusTexts t = RelayStatusTextsOf(s);
    EXPECT_EQ(t.relays[0], "Activated");
    EXPECT_EQ(t.relays[1], "Inactive");
    EXPECT_EQ(t.relays[7], "Activated");
}

TEST(StatusTexts, PinLevels)
{
    // The second argument is the bit number tested in the first. Bit 31 of an all-ones word checks
    // the top bit of the unsigned word.
    EXPECT_EQ(PinLevelText(1u << 30, 30), "High");
    EXPECT_EQ(PinLevelText(1u << 30, 29), "Low");
    EXPECT_EQ(PinLevelText(0xFFFFFFFFu, 31), "High");
}

TEST(StatusTexts, CycleTestProgress)
{
    // The duration is in milliseconds and the remaining time in seconds. The range is the duration
    // in whole seconds, and the position is the range less the remaining seconds.
    struct Row {
        int64_t durationMs, remaining;
        int range, position;
        const char* text;
    };
    // For example, 600000 ms gives a range of 600. With 125 s left, the position is 475, and
    // 475/600 shows as 79%. Hours run past 24 without wrapping, as 90061 s reads 25:01:01. 1999 ms
    // truncates to a range of 1.
    const Row rows[] = {
        {600000, 125, 600, 475, "79% done. 0:02:05 left"},
        {600000, 600, 600, 0, "0% done. 0:10:00 left"},
        {600000, 0, 600, 600, "100% done. 0:00:00 left"},
        {90061000, 90061, 90061, 0, "0% done. 25:01:01 left"},
        // A remaining time beyond the test or below zero stays on the bar's range.
        {600000, 700, 600, 0, "0% done. 0:10:00 left"},
        {600000, -3, 600, 600, "100% done. 0:00:00 left"},
        {1999, 1, 1, 0, "0% done. 0:00:01 left"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const auto p = CycleTestProgressOf(r.durationMs, r.remaining);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->range, r.range);
        EXPECT_EQ(p->position, r.position);
        EXPECT_EQ(p->text, r.text);
    }
    // Under one second there is no share to divide by: no progress at all.
    EXPECT_FALSE(CycleTestProgressOf(999, 0).has_value());
    // A zero duration gives no progress, just as 999 ms does.
    EXPECT_FALSE(CycleTestProgressOf(0, 0).has_value());
}
