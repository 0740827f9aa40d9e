/*
 * Checks frame encoding and decoding. A frame is the type, a checksum, a two-byte little-endian
 * length and the payload. The checksum is the NOT of the byte sum of the type, both length bytes
 * and the payload. Header decoding accepts lengths up to 256, and HID report IDs step up with the
 * length carried.
 */
#include <gtest/gtest.h>

#include "protocol/CommandSet.h"
#include "protocol/Frame.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Frame, EncodesTheWorkedExamples)
{
    // ~0x15 is 0xEA. For the second frame, 0x03 + 0x04 + 0x00 + 0x01 = 0x05, and ~0x05 is 0xFA.
    EXPECT_EQ(EncodeFrame(CMD_READ_RELAY_STATUS, {}), (Bytes{0x15, 0xEA, 0x00, 0x00}));
    const Bytes mode{0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(EncodeFrame(CMD_SET_TEST_MODE, mode), (Bytes{0x03, 0xF7, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00}));
}

TEST(Frame, ReadCommandChecksumIsTheNotOfTheCommand)
{
    for (int cmd = 0; cmd < 256; ++cmd) {
        Bytes f = EncodeFrame(static_cast<uint8_t>(cmd), {});
        ASSERT_EQ(f.size(), 4u);
        EXPECT_EQ(f[1], static_cast<uint8_t>(~cmd));
    }
}

TEST(Frame, ChecksumCountsBothLengthBytes)
{
    Bytes payload(256, 0x00);
    // sum = type + 0x01 (high length byte) + 0x00 (low) = 0x0E + 1
    EXPECT_EQ(FrameChecksum(0x0E, payload), static_cast<uint8_t>(~0x0F));
}

TEST(Frame, HeaderLengthLimit)
{
    struct Row { Bytes header; bool accepted; uint16_t length; };
    // The length is stored even when it is refused, for example 257 from bytes 0x01 0x01.
    const Row rows[] = {
        {{0x01, 0x00, 0x00, 0x01}, true, 256},
        {{0x01, 0x00, 0x01, 0x01}, false, 257},
        {{0x01, 0x00, 0x78, 0x00}, true, 120},
        {{0xFE, 0x00, 0xFF, 0xFF}, false, 0xFFFF},
    };
    for (const Row& r : rows) {
        FrameHeader h;
        EXPECT_EQ(DecodeFrameHeader(r.header, h), r.accepted);
        EXPECT_EQ(h.length, r.length);
    }
    FrameHeader h;
    EXPECT_FALSE(DecodeFrameHeader(Bytes{0x01, 0x00, 0x00}, h)) << "short header";
}

TEST(Frame, ResponseChecksumRoundTrip)
{
    Bytes frame = EncodeFrame(RSP_ACK, Bytes{CMD_SET_CLOCK});
    FrameHeader h;
    ASSERT_TRUE(DecodeFrameHeader(frame, h));
    std::span<const uint8_t> payload(frame.data() + 4, h.length);
    EXPECT_TRUE(FrameChecksumMatches(h, payload));
    frame[4] ^= 1;
    EXPECT_FALSE(FrameChecksumMatches(h, payload));
    // A length-0 response is checked over the three header terms only.
    Bytes empty = EncodeFrame(RSP_IDENTITY, {});
    ASSERT_TRUE(DecodeFrameHeader(empty, h));
    EXPECT_TRUE(FrameChecksumMatches(h, {}));
}

TEST(HidReport, IdFollowsTheLengthOfWhatItCarries)
{
    // Lengths 0 → 2, 1 to 12 → 3, 13 to 60 → 4, 61 to 120 → 5, and 121 or more → 6.
    const std::pair<std::size_t, uint8_t> rows[] = {{0, 2}, {1, 3}, {4, 3}, {12, 3}, {13, 4}, {60, 4},
                                                    {61, 5}, {120, 5}, {121, 6}, {172, 6}, {2048, 6}};
    for (auto [length, id] : rows)
        EXPECT_EQ(HidReportIdForLength(length), id) << length;
}

} // namespace
