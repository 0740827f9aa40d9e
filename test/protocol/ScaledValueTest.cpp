/*
 * Checks the conversion of signed values in thousandths to display text by format code, the parse
 * back, and small conversions between record units and shown units. Rows pair an input with its
 * expected output, and each failure names its input.
 */
#include <gtest/gtest.h>

#include "protocol/ScaledValue.h"

namespace {

TEST(ScaledValue, Renders)
{
    struct Row { int32_t value; int format; const char* text; };
    // Formats 1 to 4 show 0 to 3 decimals and format 0 shows tens, so 15000 rounds to 20 but 14999
    // to 10. Too-large values clamp to the widest display, and INT32_MIN or a format outside 0 to
    // 4 gives N/A. Negatives that round to zero lose their sign.
    const Row rows[] = {
        {12500, 2, "12.5"},         {-12500, 2, "-12.5"},     {125, 4, "0.125"},
        {-4, 3, "0.00"},            {-4, 0, "0"},             {-16000, 0, "-10"},
        {15000, 0, "20"},           {14999, 0, "10"},         {123456789, 4, "999.999"},
        {123456789, 2, "99999.9"},  {-123456789, 4, "-99.999"}, {INT32_MIN, 2, "N/A"},
        {1000, 5, "N/A"},           {1000, -1, "N/A"},        {999999000, 1, "999999"},
        {-400, 1, "0"},             {2500, 3, "2.50"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(RenderScaled(r.value, r.format), r.text) << r.value << " format " << r.format;
}

TEST(ScaledValue, Parses)
{
    struct Row { const char* text; std::optional<int32_t> value; };
    // Up to three decimals and a trailing dot are accepted; an exponent or a leading space is not.
    // 4294968 is refused because 4294968000 would wrap to 704 in 32 bits.
    const Row rows[] = {
        {"12", 12000},       {"1.5", 1500},     {"-0.25", -250},     {"0.0005", std::nullopt},
        {"", std::nullopt},  {"1.", 1000},      {"--1", std::nullopt}, {"1.2.3", std::nullopt},
        {"1e3", std::nullopt}, {" 1", std::nullopt}, {"2147483.647", INT32_MAX},
        // Values that do not fit the s32 field are refused rather than wrapped.
        {"4294968", std::nullopt}, {"2147484", std::nullopt}, {"99999999999999999999999", std::nullopt},
        {"-2147483.648", INT32_MIN},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ParseScaled(r.text), r.value) << '"' << r.text << '"';
}

TEST(ScaledValue, RecordConversions)
{
    EXPECT_EQ(VoltsToMillivolts(3.3f), 3300);
    EXPECT_EQ(VoltsToMillivolts(3.3337f), 3333);
    EXPECT_FLOAT_EQ(MillivoltsToVolts(24500), 24.5f);
    // A stored filter length of 0 stands for 256 shown, and 256 is stored back as 0.
    EXPECT_EQ(FilterLengthShown(0), 256);
    EXPECT_EQ(FilterLengthStored(256), 0);
    EXPECT_EQ(FilterLengthStored(128), 128);
}

} // namespace
