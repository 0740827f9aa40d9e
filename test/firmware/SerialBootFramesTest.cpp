// The boot-loader frames byte for byte, the reply checks, the pages an upgrade erases and the
// texts the progress dialog shows.
#include <gtest/gtest.h>

#include "firmware/SerialBootFrames.h"
#include "protocol/Records.h"
#include "test/firmware/DfuTestFiles.h"

using Bytes = std::vector<uint8_t>;

TEST(SerialBootFrames, CommandAddressAndCountFrames)
{
    EXPECT_EQ(BootCommandFrame(BOOT_GET), (Bytes{0x00, 0xFF}));
    EXPECT_EQ(BootCommandFrame(BOOT_WRITE_MEMORY), (Bytes{0x31, 0xCE}));
    EXPECT_EQ(BootCommandFrame(BOOT_EXTENDED_ERASE), (Bytes{0x44, 0xBB}));
    EXPECT_EQ(BootAddressFrame(0x08000105), (Bytes{0x08, 0x00, 0x01, 0x05, 0x0C}));
    EXPECT_EQ(BootReadCountFrame(256), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(BootReadCountFrame(88), (Bytes{0x57, 0xA8}));
}

TEST(SerialBootFrames, WriteDataIsFilledUpToWholeWords)
{
    // The last block of a 600-byte element: 88 bytes, a whole number of words already.
    const Bytes data = dfutest::Bytes(88, 1);
    Bytes frame = BootWriteDataFrame(data);
    ASSERT_EQ(frame.size(), 90u);
    EXPECT_EQ(frame[0], 0x57);
    uint8_t x = 0;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i)
        x ^= frame[i];
    EXPECT_EQ(frame.back(), x);

    // 89 bytes go out as 92, the three added ones erased, the checksum over all of them.
    frame = BootWriteDataFrame(dfutest::Bytes(89, 2));
    ASSERT_EQ(frame.size(), 94u);
    EXPECT_EQ(frame[0], 91);
    EXPECT_EQ(Bytes(frame.begin() + 90, frame.begin() + 93), (Bytes{0xFF, 0xFF, 0xFF}));
    x = 0;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i)
        x ^= frame[i];
    EXPECT_EQ(frame.back(), x);
    EXPECT_EQ(BootWriteDataFrame(Bytes{0x12}), (Bytes{0x03, 0x12, 0xFF, 0xFF, 0xFF, 0xEE}));
}

TEST(SerialBootFrames, EraseFrames)
{
    EXPECT_EQ(BootEraseAllFrame(BOOT_EXTENDED_ERASE), (Bytes{0xFF, 0xFF, 0x00}));
    EXPECT_EQ(BootEraseAllFrame(BOOT_ERASE), (Bytes{0xFF, 0x00}));
    const uint16_t three[] = {0, 1, 2};
    EXPECT_EQ(BootErasePagesFrame(three), (Bytes{0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x01}));
    const uint16_t high[] = {0x012C, 0x0301};
    EXPECT_EQ(BootErasePagesFrame(high), (Bytes{0x00, 0x01, 0x01, 0x2C, 0x03, 0x01, 0x2E}));
}

TEST(SerialBootFrames, RepliesAreCheckedWhole)
{
    Bytes get = {0x79, 11, 0x31, 0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x44, 0x63, 0x73, 0x82, 0x92, 0x79};
    BOOT_GET_INFO info;
    ASSERT_TRUE(ParseBootGetReply(get, info));
    EXPECT_EQ(info.m_version, 0x31);
    EXPECT_EQ(info.m_eraseCommand, 0x44);
    get[9] = 0x43;
    ASSERT_TRUE(ParseBootGetReply(get, info));
    EXPECT_EQ(info.m_eraseCommand, 0x43);
    struct Bad {
        std::size_t at;
        uint8_t value;
    };
    for (const Bad bad : {Bad{1, 10}, Bad{9, 0x45}, Bad{3, 0x01}, Bad{14, 0x1F}, Bad{0, 0x1F}}) {
        Bytes broken = get;
        broken[bad.at] = bad.value;
        EXPECT_FALSE(ParseBootGetReply(broken, info)) << bad.at;
    }
    EXPECT_FALSE(ParseBootGetReply(Bytes(get.begin(), get.end() - 1), info));

    BOOT_VERSION_INFO version;
    ASSERT_TRUE(ParseBootGetVersionReply(Bytes{0x79, 0x31, 0xAA, 0x55, 0x79}, version));
    EXPECT_EQ(version.m_optionByte1, 0xAA);
    EXPECT_EQ(version.m_optionByte2, 0x55);
    EXPECT_FALSE(ParseBootGetVersionReply(Bytes{0x79, 0x31, 0x00, 0x00, 0x1F}, version));

    uint16_t pid = 0;
    ASSERT_TRUE(ParseBootGetIdReply(Bytes{0x79, 0x01, 0x04, 0x48, 0x79}, pid));
    EXPECT_EQ(pid, 0x448);
    EXPECT_FALSE(ParseBootGetIdReply(Bytes{0x79, 0x02, 0x04, 0x48, 0x79}, pid));
    EXPECT_FALSE(ParseBootGetIdReply(Bytes{0x79, 0x01, 0x04, 0x48}, pid));
}

TEST(SerialBootFrames, ProductIdSelectsCardAndPageSize)
{
    EXPECT_EQ(IdentifyBootCard(0x444).m_cardType, uint32_t{DEVICE_TYPE_RELAY});
    EXPECT_EQ(IdentifyBootCard(0x444).m_pageSize, 1024u);
    EXPECT_EQ(IdentifyBootCard(0x448).m_cardType, uint32_t{DEVICE_TYPE_SENSOR});
    EXPECT_EQ(IdentifyBootCard(0x448).m_pageSize, 2048u);
    EXPECT_EQ(IdentifyBootCard(0x440).m_cardType, uint32_t{DEVICE_TYPE_UNKNOWN});
    EXPECT_EQ(IdentifyBootCard(0x440).m_pageSize, 2048u);
}

namespace {

FIRMWARE_ELEMENT Element(uint32_t address, std::size_t size)
{
    FIRMWARE_ELEMENT e;
    e.m_address = address;
    e.m_size = static_cast<uint32_t>(size);
    e.m_data.assign(size, 0x5A);
    return e;
}

} // namespace

TEST(SerialBootFrames, UpgradeErasesThePagesItsElementsCover)
{
    struct Case {
        std::vector<FIRMWARE_ELEMENT> elements;
        uint32_t pageSize;
        std::vector<uint16_t> pages;
    };
    const Case cases[] = {
        // One 5000-byte element from the start of a 2 KiB-page flash: pages 0, 1 and 2.
        {{Element(0x08000000, 5000)}, 2048, {0, 1, 2}},
        // Far apart, and the far one last: each covers its own pages, nothing in between.
        {{Element(0x08000000, 100), Element(0x08003000, 5000)}, 2048, {0, 6, 7, 8}},
        // Ending exactly on a page's last byte does not reach into the next page.
        {{Element(0x08000400, 1024)}, 1024, {1}},
        // Overlapping pages are erased once, in order, whatever the element order.
        {{Element(0x08000C00, 16), Element(0x08000000, 3100)}, 1024, {0, 1, 2, 3}},
        // Page numbers past 255 need the two-byte form.
        {{Element(0x08000000 + 300 * 1024, 8)}, 1024, {300}},
        // Empty elements cover nothing.
        {{Element(0x08000000, 0), Element(0x08000800, 4)}, 2048, {1}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> pages;
        std::string error;
        ASSERT_TRUE(BootErasePages(c.elements, c.pageSize, pages, error)) << error;
        EXPECT_EQ(pages, c.pages);
    }
}

TEST(SerialBootFrames, RefusesImagesTheBootLoaderCannotWrite)
{
    struct Case {
        std::vector<FIRMWARE_ELEMENT> elements;
        const char* error;
    };
    const Case cases[] = {
        {{Element(0x08000002, 16)}, "The element at 0x08000002 does not start on a word boundary."},
        {{Element(0x07FFFF00, 512)}, "The element at 0x07FFFF00 lies outside the card's flash."},
        {{Element(0x08000000 + 0x10000u * 1024, 4)}, "The element at 0x0C000000 lies outside the card's flash."},
        {{Element(0x08000000, 0)}, "The file holds no firmware bytes for this card."},
        {{}, "The file holds no firmware bytes for this card."},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> pages;
        std::string error;
        EXPECT_FALSE(BootErasePages(c.elements, 1024, pages, error));
        EXPECT_EQ(error, c.error);
    }
}
