#include <gtest/gtest.h>

#include <vector>

#include "links/HidReportDescriptor.h"
#include "links/HidrawTransport.h"

namespace {

// The main board's layout: pushed status in input report 1, answers in input report 2 (type
// byte + the 2040-byte diagnostics at most), commands in output reports 2..6 by length.
const std::vector<uint8_t> kMainBoard = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x15, 0x00, 0x26, 0xFF, 0x00,
    0x85, 0x01, 0x95, 0x3E, 0x09, 0x01, 0x81, 0x02,       // in 1: 62
    0x85, 0x02, 0x96, 0xF9, 0x07, 0x09, 0x01, 0x81, 0x02, // in 2: 2041
    0x85, 0x02, 0x95, 0x01, 0x09, 0x01, 0x91, 0x02,       // out 2: 1
    0x85, 0x03, 0x95, 0x0D, 0x09, 0x01, 0x91, 0x02,       // out 3: 13
    0x85, 0x04, 0x95, 0x3D, 0x09, 0x01, 0x91, 0x02,       // out 4: 61
    0x85, 0x05, 0x95, 0x79, 0x09, 0x01, 0x91, 0x02,       // out 5: 121
    0x85, 0x06, 0x96, 0x01, 0x08, 0x09, 0x01, 0x91, 0x02, // out 6: 2049
    0xC0};

TEST(HidReportDescriptor, GivesTheLongestReportOfEachKindWithItsIdByte)
{
    HidReportSizes sizes;
    ASSERT_TRUE(ParseHidReportDescriptor(kMainBoard, sizes));
    EXPECT_TRUE(sizes.numbered);
    EXPECT_EQ(sizes.InputLength(), 2042u);
    EXPECT_EQ(sizes.OutputLength(), 2050u);
    EXPECT_EQ(sizes.FeatureLength(), 0u);
    EXPECT_EQ(sizes.OutputLength(3), 14u);
    EXPECT_EQ(sizes.OutputLength(9), 0u);
}

TEST(HidReportDescriptor, HandlesDevicesWithoutIdsPushPopLongItemsAndBitFields)
{
    const std::vector<uint8_t> d = {
        0x06, 0x00, 0xFF, 0xA1, 0x01,
        0x75, 0x08, 0x95, 0x40, 0x81, 0x02, // in: 64 bytes
        0xA4,                               // push (size 8, count 64)
        0x75, 0x01, 0x95, 0x05, 0x91, 0x02, // out: 5 bits
        0xB4,                               // pop
        0x95, 0x02, 0xB1, 0x02,             // feature: 2 bytes
        0xFE, 0x02, 0x10, 0xAA, 0xBB,       // a long item is skipped
        0x75, 0x01, 0x95, 0x03, 0x91, 0x02, // out: 3 more bits -> 1 byte in all
        0xC0};
    HidReportSizes sizes;
    ASSERT_TRUE(ParseHidReportDescriptor(d, sizes));
    EXPECT_FALSE(sizes.numbered);
    EXPECT_EQ(sizes.InputLength(), 65u) << "the id byte 0 counts, as on every HID stack";
    EXPECT_EQ(sizes.OutputLength(), 2u);
    EXPECT_EQ(sizes.FeatureLength(), 3u);
}

TEST(HidReportDescriptor, RefusesMalformedDescriptors)
{
    const std::vector<std::vector<uint8_t>> bad = {
        {0x75},                   // item data missing
        {0x96, 0x01},             // two-byte item cut short
        {0x85, 0x00},             // report id 0
        {0x86, 0x00, 0x01},       // report id 256
        {0xB4},                   // pop without push
        {0xFE, 0x05, 0x10, 0x00}, // long item running past the end
    };
    for (const auto& d : bad) {
        HidReportSizes sizes;
        EXPECT_FALSE(ParseHidReportDescriptor(d, sizes)) << d.size();
    }
    std::vector<uint8_t> deep(17, 0xA4);
    HidReportSizes sizes;
    EXPECT_FALSE(ParseHidReportDescriptor(deep, sizes)) << "push stack overflow";
}

TEST(HidReportDescriptor, HugeDeclarationsSaturateInsteadOfWrapping)
{
    // 0xFFFFFFFF items of 0xFFFFFFFF bits would wrap a 32-bit sum to a small, plausible size.
    const std::vector<uint8_t> d = {0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02};
    HidReportSizes sizes;
    ASSERT_TRUE(ParseHidReportDescriptor(d, sizes));
    EXPECT_GT(sizes.InputLength(), 2050u);
}

TEST(HidrawTransport, ConvertsBetweenHidrawReportsAndWholeReports)
{
    HidReportSizes board;
    ASSERT_TRUE(ParseHidReportDescriptor(kMainBoard, board));
    // A command in report 3 goes to hidraw at report 3's own length, not the longest one.
    std::vector<uint8_t> out(2050, 0);
    out[0] = 3;
    EXPECT_EQ(CHidrawTransport::WriteLength(board, out), 14u);
    out[0] = 6;
    EXPECT_EQ(CHidrawTransport::WriteLength(board, out), 2050u);

    // A status report arrives at its own 63 bytes and is handed on as a whole, zero-filled report.
    std::vector<uint8_t> in(2042, 0xEE);
    in[0] = 1;
    EXPECT_EQ(CHidrawTransport::WholeInputReport(board, in, 63), 2042u);
    EXPECT_EQ(in[62], 0xEE);
    EXPECT_EQ(in[63], 0x00);
    EXPECT_EQ(in[2041], 0x00);

    // Without report ids the id byte 0 is put in front.
    const std::vector<uint8_t> plain = {0xA1, 0x01, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0xC0};
    HidReportSizes sizes;
    ASSERT_TRUE(ParseHidReportDescriptor(plain, sizes));
    std::vector<uint8_t> buf = {9, 8, 7, 6, 0x55};
    EXPECT_EQ(CHidrawTransport::WholeInputReport(sizes, buf, 4), 5u);
    EXPECT_EQ(buf, (std::vector<uint8_t>{0, 9, 8, 7, 6}));
}

} // namespace
