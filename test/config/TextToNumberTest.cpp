/*
 * Tests three parsers of typed text. IntegerFieldValue checks a whole field against a range and
 * returns either the value or a refusal text. LeadingInteger reads a signed 32-bit integer from
 * the start of a text and ignores what follows. DigitsBeforePoint reads the unsigned digits before
 * any decimal point. Empty, malformed or oversized input gives a refusal or nullopt instead of a
 * value.
 */
#include "config/TextToNumber.h"

#include <gtest/gtest.h>

namespace {

TEST(TextToNumber, IntegerFieldValueTakesWholeIntegersInRange)
{
    struct Case {
        const char* text;
        int64_t value;      // when accepted
        const char* message; // when refused
    };
    // Surrounding spaces and a plus sign are accepted. A whole number outside the range gets the
    // range message. Anything that is not a whole integer, including a decimal point or a comma,
    // gets the plain message.
    const Case cases[] = {
        {"0", 0, nullptr},        {"255", 255, nullptr},     {" 17 ", 17, nullptr}, {"+5", 5, nullptr},
        {"256", 0, "Enter an integer between 0 and 255."},  {"-1", 0, "Enter an integer between 0 and 255."},
        {"", 0, "Enter an integer."}, {"12abc", 0, "Enter an integer."}, {"1.5", 0, "Enter an integer."},
        {"1,5", 0, "Enter an integer."}, {"--1", 0, "Enter an integer."},
    };
    for (const Case& c : cases) {
        const CResult<int64_t> r = IntegerFieldValue(c.text, 0, 255);
        if (c.message) {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.Error().Text(), c.message) << c.text;
        } else {
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, c.value) << c.text;
        }
    }
}

TEST(TextToNumber, LeadingIntegerReadsAsPercentD)
{
    EXPECT_EQ(LeadingInteger("12"), 12);
    EXPECT_EQ(LeadingInteger("  -7"), -7);
    EXPECT_EQ(LeadingInteger("+3"), 3);
    EXPECT_EQ(LeadingInteger("12abc"), 12) << "what follows the number is not looked at";
    EXPECT_EQ(LeadingInteger("2147483647"), 2147483647);
    EXPECT_EQ(LeadingInteger("-2147483648"), -2147483648LL);
    // One past the 32-bit maximum gives nullopt rather than a wrapped value.
    EXPECT_EQ(LeadingInteger("2147483648"), std::nullopt);
    EXPECT_EQ(LeadingInteger("99999999999999999999"), std::nullopt);
    EXPECT_EQ(LeadingInteger(""), std::nullopt);
    EXPECT_EQ(LeadingInteger("-"), std::nullopt);
    EXPECT_EQ(LeadingInteger("abc"), std::nullopt);
}

TEST(TextToNumber, DigitsBeforePointStopAtThePoint)
{
    EXPECT_EQ(DigitsBeforePoint("2345"), 2345);
    EXPECT_EQ(DigitsBeforePoint("2345.9"), 2345);
    EXPECT_EQ(DigitsBeforePoint("30.5x"), 30) << "nothing after the point is read";
    EXPECT_EQ(DigitsBeforePoint(".5"), 0);
    EXPECT_EQ(DigitsBeforePoint(""), std::nullopt);
    EXPECT_EQ(DigitsBeforePoint("23a4"), std::nullopt);
    EXPECT_EQ(DigitsBeforePoint("-5"), std::nullopt);
    // Neither a sign nor a leading space is accepted before the digits.
    EXPECT_EQ(DigitsBeforePoint(" 5"), std::nullopt);
    EXPECT_EQ(DigitsBeforePoint("1234567890"), std::nullopt) << "ten digits fit no field";
}

} // namespace
