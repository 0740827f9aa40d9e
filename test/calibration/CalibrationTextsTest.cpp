// The texts of the calibration lists as pure functions: channel names and lists, the board's
// result codes, the status of an adjustment row for every step, and the 4-20 mA PWM entry.
#include <gtest/gtest.h>

#include <string>

#include "calibration/AdjustTexts.h"
#include "calibration/ChannelList.h"
#include "calibration/Procedure420.h"
#include "protocol/Records.h"

namespace {

// The expected names follow four channels per main-board card: index 6 is card 6/4+1 = 2 and
// letter 6%4 = 2, "C"; index 31 is "8D". A sensor card's channels are named by number alone, index
// 3 giving "4", and a relay board has no channels.
TEST(ChannelNames, NamesAndListsOfBothBoards)
{
    EXPECT_EQ(ChannelCountOf(DEVICE_TYPE_MAIN), 32);
    EXPECT_EQ(ChannelCountOf(DEVICE_TYPE_SENSOR), 4);
    EXPECT_EQ(ChannelCountOf(DEVICE_TYPE_RELAY), 0);
    EXPECT_EQ(ChannelName(DEVICE_TYPE_MAIN, 0), "1A");
    EXPECT_EQ(ChannelName(DEVICE_TYPE_MAIN, 6), "2C");
    EXPECT_EQ(ChannelName(DEVICE_TYPE_MAIN, 31), "8D");
    EXPECT_EQ(ChannelName(DEVICE_TYPE_SENSOR, 3), "4");

    // A row with an empty channel vector expects refusal with exactly the given message; any other
    // row expects success with exactly that vector.
    struct Row {
        uint32_t type;
        const char* list;
        std::vector<int> channels; // empty: refused
        const char* error;
    };
    // The rows cover letters in either case, a repeated name dropped after its first use
    // ("2c,1a,2C" gives 6 then 0), "all", a name of the other board's kind, a channel past the
    // board's range, and empty items, including the whole empty list and a trailing comma.
    const Row rows[] = {
        {DEVICE_TYPE_MAIN, "1A,3C", {0, 10}, ""},
        {DEVICE_TYPE_MAIN, "2c,1a,2C", {6, 0}, ""}, // any case, each once, in the order given
        {DEVICE_TYPE_MAIN, "8D", {31}, ""},
        {DEVICE_TYPE_SENSOR, "1,2", {0, 1}, ""},
        {DEVICE_TYPE_SENSOR, "all", {0, 1, 2, 3}, ""},
        {DEVICE_TYPE_MAIN, "9A", {}, "there is no channel 9A on a main board"},
        {DEVICE_TYPE_MAIN, "1", {}, "there is no channel 1 on a main board"},
        {DEVICE_TYPE_SENSOR, "1A", {}, "there is no channel 1A on a sensor card"},
        {DEVICE_TYPE_SENSOR, "5", {}, "there is no channel 5 on a sensor card"},
        {DEVICE_TYPE_SENSOR, "1,,2", {}, "the channel list \"1,,2\" has an empty item"},
        {DEVICE_TYPE_SENSOR, "", {}, "the channel list \"\" has an empty item"},
        {DEVICE_TYPE_MAIN, "1A,", {}, "the channel list \"1A,\" has an empty item"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.list);
        // The result answers Ok(), Error() and dereference; an ASSERT ends the whole test, so a
        // wrong Ok() never reaches the dereference or Error() of the other case.
        const auto parsed = ParseChannelList(row.type, row.list);
        if (row.channels.empty()) {
            ASSERT_FALSE(parsed.Ok());
            EXPECT_EQ(parsed.Error().Message(), row.error);
        } else {
            ASSERT_TRUE(parsed.Ok()) << parsed.Error().Message();
            EXPECT_EQ(*parsed, row.channels);
        }
    }
    // "all" on a main board expands to all 32 channels; it is checked apart from the table so the
    // table needs no 32-entry vector.
    EXPECT_EQ(ParseChannelList(DEVICE_TYPE_MAIN, "all")->size(), 32u);
}

// Codes 0 to 16 each have a text; 17 and 255 give an empty string, so a code past the table shows
// blank rather than failing.
TEST(AdjustTexts, ResultCodes)
{
    const char* expected[] = {"Passed", "Sensor missing", "Sensor too weak", "Sensor too strong", "Not enough span",
                              "Negative Reading", "Span gas valve not OK", "Calculated zero is too low",
                              "Calculated zero is too high", "Zero Failure", "Span Failure", "Calibration overscale",
                              "LEL offset too high", "LEL null operation failed", "Not performed",
                              "Sensor Not Stable", "Calibrate at head"};
    // The loop runs over the 17 expected texts, so code 16 is "Calibrate at head" and the first
    // code without a text is 17.
    for (uint8_t code = 0; code < std::size(expected); ++code)
        EXPECT_EQ(AdjustResultText(code), expected[code]) << int(code);
    EXPECT_EQ(AdjustResultText(17), "");
    EXPECT_EQ(AdjustResultText(255), "");
}

// State 1 reads "Offline" and state 2 blank whatever the flags; states 0 and 3 read "Not Used" or
// "Not Installed" by the third argument, except that with the second argument false state 0 is
// "Not Used" even when the third is false.
TEST(AdjustTexts, OpeningStatus)
{
    EXPECT_EQ(OpeningStatusText(1, true, true), "Offline");
    EXPECT_EQ(OpeningStatusText(2, true, false), "");
    EXPECT_EQ(OpeningStatusText(0, true, true), "Not Used");
    EXPECT_EQ(OpeningStatusText(0, true, false), "Not Installed");
    EXPECT_EQ(OpeningStatusText(3, true, false), "Not Installed");
    EXPECT_EQ(OpeningStatusText(0, false, false), "Not Used") << "a sensor card's channels are its own";
}

// Every cell of the status table: step, checked, head, result and blink.
TEST(AdjustTexts, StatusOfEveryStep)
{
    // Head values other than kHead420 behave as a direct channel in these rows: head 2 at step 4
    // and head 1 at step 9 give the same texts as kDirect.
    constexpr uint8_t kDirect = 0, kHead420 = 3;
    constexpr AdjustKind A = AdjustKind::FreshAir, G = AdjustKind::Gas;
    // The aggregate passed to AdjustStatusText takes these fields in another order (step, result,
    // checked, head, state, blink), so a new field must be placed in both.
    struct Row {
        AdjustKind kind;
        uint8_t step;
        bool checked;
        uint8_t head;
        uint8_t result;
        bool blink;
        uint8_t state;
        const char* text;
    };
    const Row rows[] = {
        // step 1: by the channel state
        {A, 1, true, kDirect, 0, false, 0, "Not Used"},
        {A, 1, true, kDirect, 0, false, 1, "Offline"},
        {G, 1, false, kDirect, 0, false, 2, ""},
        {G, 1, false, kHead420, 0, false, 7, "Not Used"},
        // fresh air
        {A, 2, true, kDirect, 0, false, 2, "Apply zero air if needed"},
        {A, 2, false, kDirect, 0, false, 2, ""},
        {A, 2, true, kHead420, 0, false, 2, "Calibrate at head"},
        {A, 2, false, kHead420, 0, false, 2, ""},
        {A, 3, true, kDirect, 0, false, 2, "Adjusting Fresh Air"},
        {A, 4, true, 2, 0, false, 2, "Adjusting Fresh Air"},
        {A, 4, false, kDirect, 0, false, 2, ""},
        {A, 3, true, kHead420, 0, false, 2, "Calibrate at head"},
        {A, 4, false, kHead420, 0, false, 2, ""},
        {A, 5, true, kDirect, 0, false, 2, "Passed"},
        {A, 5, true, kDirect, 0, true, 2, "Passed"},
        {A, 5, true, kDirect, 7, false, 2, "Calculated zero is too low"},
        {A, 5, true, kDirect, 7, true, 2, "Apply zero air if needed"},
        {A, 5, false, kDirect, 17, false, 2, ""},
        {A, 5, true, kHead420, 0, false, 2, ""},
        {A, 5, true, kHead420, 3, true, 2, ""},
        {A, 6, true, kDirect, 0, false, 2, "???"},
        {A, 9, true, kDirect, 0, false, 2, "???"},
        {A, 0, true, kDirect, 0, false, 2, "???"},
        // gas
        {G, 2, true, kDirect, 0, false, 2, "???"},
        {G, 5, true, kDirect, 0, false, 2, "???"},
        {G, 6, true, kDirect, 0, false, 2, "Apply Gas"},
        {G, 6, false, kDirect, 0, false, 2, ""},
        {G, 6, true, kHead420, 0, false, 2, "Calibrate at head"},
        {G, 6, false, kHead420, 0, false, 2, ""},
        {G, 7, true, kDirect, 0, false, 2, "Adjusting Gas"},
        {G, 8, false, kDirect, 0, false, 2, "Adjusting Gas"}, // whether checked or not
        {G, 7, true, kHead420, 0, false, 2, "Calibrate at head"},
        {G, 8, false, kHead420, 0, false, 2, ""},
        {G, 9, true, kDirect, 0, false, 2, "Passed"},
        {G, 9, true, kDirect, 2, false, 2, "Sensor too weak"},
        {G, 9, true, kDirect, 2, true, 2, "Apply Gas"},
        {G, 9, true, 1, 16, false, 2, "Calibrate at head"},
        {G, 9, true, kHead420, 5, false, 2, ""},
        {G, 10, true, kDirect, 0, false, 2, "???"},
        {G, 255, true, kDirect, 0, false, 2, "???"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.kind == A ? "fresh air" : "gas") << " step " << int(row.step)
                                        << " checked " << row.checked << " head " << int(row.head) << " result "
                                        << int(row.result) << " blink " << row.blink);
        // The trace names each row, so a failing cell can be found in the table.
        EXPECT_EQ(AdjustStatusText(row.kind, {row.step, row.result, row.checked, row.head, row.state, row.blink}),
                  row.text);
    }
}

// CheckPwmText takes only plain decimal digits from 0 to 65535, leading zeros allowed ("00042"
// gives 42); a sign, a space anywhere, a letter, a decimal point or anything above 65535 is
// refused, with the message naming the point being entered.
TEST(Calibration420, PwmEntries)
{
    struct Row {
        const char* text;
        Point420 point;
        // The value is the number the text must yield; -1 marks a text that must be refused.
        int value; // -1: refused
    };
    const Row rows[] = {
        {"0", Point420::At4mA, 0},
        {"2979", Point420::At4mA, 2979},
        {"14895", Point420::At20mA, 14895},
        {"65535", Point420::At20mA, 65535},
        {"00042", Point420::At4mA, 42},
        {"", Point420::At4mA, -1},
        {"-5", Point420::At4mA, -1},
        {"3 000", Point420::At4mA, -1},
        {"12a", Point420::At20mA, -1},
        {" 12", Point420::At20mA, -1},
        {"1.5", Point420::At4mA, -1},
        // The field is 16 bits: a bigger number would be cut to another value on the wire.
        {"65536", Point420::At4mA, -1},
        {"70000", Point420::At20mA, -1},
        {"99999999999", Point420::At20mA, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto checked = CheckPwmText(row.text, row.point);
        if (row.value < 0) {
            ASSERT_FALSE(checked.Ok());
            EXPECT_EQ(checked.Error().Text(), row.point == Point420::At4mA ? "Please enter a valid 4 mA."
                                                                           : "Please enter a valid 20 mA.");
        } else {
            ASSERT_TRUE(checked.Ok());
            EXPECT_EQ(*checked, row.value);
        }
    }
    // MilliampsText takes microamps and prints milliamps with two decimals: 4000 gives "4.00 mA",
    // 20140 gives "20.14 mA".
    EXPECT_EQ(MilliampsText(4000), "4.00 mA");
    EXPECT_EQ(MilliampsText(20140), "20.14 mA");

    // An entry packs the 20 mA point in its high 16 bits and the 4 mA point in its low 16 bits:
    // 14895 << 16 | 2979; EntryPoints splits it back.
    CALIBRATION_420 record{};
    SetEntryPoints(record, 5, {2979, 14895});
    EXPECT_EQ(record.m_entries[5], (14895u << 16) | 2979u);
    EXPECT_EQ(EntryPoints(record, 5).at4mA, 2979);
    EXPECT_EQ(EntryPoints(record, 5).at20mA, 14895);
}

} // namespace
