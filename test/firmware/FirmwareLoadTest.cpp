/*
 * Tests that DfuSe files built with the dfutest helpers load into main-board firmware or a card's
 * element list. LoadMainBoardFirmware takes a transfer size and fills elements, a block count and
 * an optional directory record. LoadCardFirmware takes a device type and fills a plain element
 * list. The tests cover target address offsets, block counting, the directory record, and target
 * selection by card type. They also check that each refused load leaves the previously loaded
 * result untouched.
 */
#include <gtest/gtest.h>

#include "firmware/FirmwareLoad.h"
#include "protocol/Records.h"
#include "test/firmware/DfuTestFiles.h"

using namespace dfutest;

namespace {

// Addresses of the elements in their loaded order, so the comparisons check both selection and
// order.
std::vector<uint32_t> Addresses(const std::vector<FIRMWARE_ELEMENT>& elements)
{
    std::vector<uint32_t> out;
    for (const auto& e : elements)
        out.push_back(e.m_address);
    return out;
}

// A directory record: the directory address sits at byte 32.
std::vector<uint8_t> DirectoryBytes(std::size_t size, uint32_t address)
{
    // Pseudo-random filler from seed 3, with the address written little-endian over bytes 32 to
    // 35.
    std::vector<uint8_t> bytes = Bytes(size, 3);
    SetU32(bytes, 32, address);
    return bytes;
}

} // namespace

// With named set to 2 the target carries an offset. The main board adds it, so 0x08000000 +
// 0x00010000 gives 0x08010000, while a card load keeps the element's own address.
TEST(FirmwareLoad, TargetAddressOffsetAppliesToTheMainBoardOnly)
{
    ScratchDir dir;
    const std::string path = dir.Write("o.dfu", File({Target{.named = 2,
                                                             .name = "FirmwareRelay",
                                                             .offset = 0x00010000,
                                                             .elements = {{0x08000000, Bytes(100, 1)}}}}));
    MainBoardFirmware main;
    std::string error;
    ASSERT_TRUE(LoadMainBoardFirmware(path, 2048, main, error)) << error;
    EXPECT_EQ(Addresses(main.m_elements), std::vector<uint32_t>{0x08010000});
    std::vector<FIRMWARE_ELEMENT> card;
    ASSERT_TRUE(LoadCardFirmware(path, DEVICE_TYPE_RELAY, card, error)) << error;
    EXPECT_EQ(Addresses(card), std::vector<uint32_t>{0x08000000});
}

TEST(FirmwareLoad, BlockCountAndOrder)
{
    ScratchDir dir;
    const std::string path = dir.Write(
        "b.dfu", File({Target{.elements = {{0x08000000, Bytes(20000, 1)}, {0x08010000, Bytes(2048, 2)}}},
                       Target{.elements = {{0x08020000, Bytes(1, 3)}}}}));
    MainBoardFirmware main;
    std::string error;
    ASSERT_TRUE(LoadMainBoardFirmware(path, 2048, main, error)) << error;
    EXPECT_EQ(Addresses(main.m_elements), (std::vector<uint32_t>{0x08000000, 0x08010000, 0x08020000}));
    // With 2048-byte blocks, 20000 bytes take 10 blocks (9 full and one partial), 2048 bytes take
    // exactly 1, and 1 byte takes 1: 12 in all.
    EXPECT_EQ(main.m_totalBlocks, 10u + 1u + 1u);
    EXPECT_EQ(main.m_elements[0].m_data, Bytes(20000, 1));
    // No target is named "Directory", so no directory address is set.
    EXPECT_FALSE(main.m_directoryAddress);

    // A default Target has no name and no elements. Loading it into the same object replaces the
    // earlier elements and count instead of adding to them.
    const std::string empty = dir.Write("e.dfu", File({Target{}}));
    ASSERT_TRUE(LoadMainBoardFirmware(empty, 2048, main, error)) << error;
    EXPECT_TRUE(main.m_elements.empty());
    EXPECT_EQ(main.m_totalBlocks, 0u);
}

TEST(FirmwareLoad, DirectoryTarget)
{
    ScratchDir dir;
    std::string error;
    MainBoardFirmware main;
    // Only the last element of a target named exactly "Directory" is the directory record; at
    // most 72 of its bytes are kept, and it is programmed like any other element.
    const auto record = DirectoryBytes(100, 0x08060000);
    // The first element is also shaped like a directory record, with address 0x11111111, but only
    // the last element counts. The 100-byte record is cut to its first 72 bytes.
    ASSERT_TRUE(LoadMainBoardFirmware(
        dir.Write("d.dfu", File({Target{.name = "Directory",
                                        .elements = {{0x08000000, DirectoryBytes(40, 0x11111111)},
                                                     {0x08008000, record}}}})),
        2048, main, error))
        << error;
    ASSERT_TRUE(main.m_directoryAddress);
    EXPECT_EQ(*main.m_directoryAddress, 0x08060000u);
    EXPECT_EQ(main.m_directory, std::vector<uint8_t>(record.begin(), record.begin() + 72));
    // The directory element is still one of the two programmed elements.
    EXPECT_EQ(main.m_elements.size(), 2u);

    // A later load without a directory forgets the earlier one.
    ASSERT_TRUE(LoadMainBoardFirmware(
        dir.Write("l.dfu", File({Target{.name = "directory", .elements = {{0x08000000, record}}}})), 2048,
        main, error))
        << error;
    // The lower-case "directory" is not taken as a directory, so the name match is case-sensitive.
    EXPECT_FALSE(main.m_directoryAddress);
    EXPECT_TRUE(main.m_directory.empty());
}

TEST(FirmwareLoad, RefusedLoadsLeaveTheLoadedFirmwareAlone)
{
    ScratchDir dir;
    std::string error;
    MainBoardFirmware main;
    const std::string good = dir.Write("g.dfu", File({Target{.elements = {{0x08000000, Bytes(10, 1)}}}}));
    // With a transfer size of 64, the 10-byte element is one block; this is the state every
    // refused row must leave as it is.
    ASSERT_TRUE(LoadMainBoardFirmware(good, 64, main, error)) << error;

    std::vector<uint8_t> badCrc = File({Target{.elements = {{0x09000000, Bytes(10, 1)}}}});
    // Flipping one bit of the stored CRC makes the suffix check fail, giving "Bad Suffix."
    badCrc.back() ^= 1;
    const struct {
        std::string path;
        uint16_t transferSize;
        std::string text;
    } rows[] = {
        {dir.Path("missing.dfu"), 64, "Failed to open \"" + dir.Path("missing.dfu") + "\""},
        {dir.Write("c.dfu", badCrc), 64, "Bad Suffix."},
        // The directory address needs bytes 32 to 35.
        {dir.Write("s.dfu", File({Target{.name = "Directory", .elements = {{0x08000000, Bytes(35, 2)}}}})),
         64, "The \"Directory\" element is too short."},
        // No device open: no block size to count with.
        {good, 0, "Unknown DFU transfer size."},
    };
    // Each refusal must set its own error text and keep the single 0x08000000 element and its
    // block count.
    for (const auto& row : rows) {
        EXPECT_FALSE(LoadMainBoardFirmware(row.path, row.transferSize, main, error)) << row.text;
        EXPECT_EQ(error, row.text);
        EXPECT_EQ(Addresses(main.m_elements), std::vector<uint32_t>{0x08000000}) << row.text;
        EXPECT_EQ(main.m_totalBlocks, 1u);
    }
    // A directory of exactly 36 bytes is enough.
    EXPECT_TRUE(LoadMainBoardFirmware(
        dir.Write("36.dfu",
                  File({Target{.name = "Directory", .elements = {{0x08000000, DirectoryBytes(36, 5)}}}})),
        64, main, error));
    // Thirty-six bytes hold bytes 32 to 35 exactly, so the address written there, 5, is read back.
    EXPECT_EQ(main.m_directoryAddress, 5u);
}

TEST(FirmwareLoad, CardTakesOnlyTheTargetOfItsName)
{
    ScratchDir dir;
    const std::string combined = dir.Write(
        "c.dfu",
        File({Target{.name = "FirmwareSensor", .elements = {{0x08000000, Bytes(10, 1)}}},
              Target{.name = "FirmwareRelay", .elements = {{0x08000100, Bytes(10, 2)}, {0x08000200, {}}}},
              Target{.name = "FirmwareRelay", .elements = {{0x08000300, Bytes(10, 3)}}}}));
    std::string error;
    std::vector<FIRMWARE_ELEMENT> elements;
    ASSERT_TRUE(LoadCardFirmware(combined, DEVICE_TYPE_RELAY, elements, error)) << error;
    // Only the first target of the card's name is taken: its empty element is kept and the second
    // relay target's element is not loaded.
    EXPECT_EQ(Addresses(elements), (std::vector<uint32_t>{0x08000100, 0x08000200}));
    ASSERT_TRUE(LoadCardFirmware(combined, DEVICE_TYPE_SENSOR, elements, error)) << error;
    EXPECT_EQ(Addresses(elements), std::vector<uint32_t>{0x08000000});
    EXPECT_EQ(elements[0].m_data, Bytes(10, 1));

    // A file without the card's target is not for this card: refused, the loaded list kept.
    EXPECT_FALSE(LoadCardFirmware(combined, DEVICE_TYPE_WIRELESS, elements, error));
    EXPECT_EQ(error, "No \"FirmwareWireless\" target in the file.");
    EXPECT_EQ(Addresses(elements), std::vector<uint32_t>{0x08000000});
    const std::string lowerCase =
        dir.Write("l.dfu", File({Target{.name = "firmwarerelay", .elements = {{0x08000000, Bytes(4, 1)}}}}));
    // The name match is case-sensitive, so "firmwarerelay" does not count as the relay card's
    // target.
    EXPECT_FALSE(LoadCardFirmware(lowerCase, DEVICE_TYPE_RELAY, elements, error));
    EXPECT_EQ(error, "No \"FirmwareRelay\" target in the file.");

}

// A boot loader of no known card (a wireless card's) takes its own target, else a file's only
// target; a file of other cards' targets is never written whole into it.
TEST(FirmwareLoad, CardOfUnknownTypeTakesTheWirelessOrTheOnlyTarget)
{
    ScratchDir dir;
    const Target sensor{.name = "FirmwareSensor", .elements = {{0x08000000, Bytes(10, 1)}}};
    const Target relay{.name = "FirmwareRelay", .elements = {{0x08000100, Bytes(10, 2)}}};
    const Target wireless{.name = "FirmwareWireless", .elements = {{0x08000200, Bytes(10, 3)}}};
    // named set to 0 gives a target without a name; the error texts list it as "(unnamed)".
    const Target unnamed{.named = 0, .elements = {{0x08000300, Bytes(10, 4)}}};
    const struct {
        const char* what;
        std::vector<Target> targets;
        std::vector<uint32_t> addresses; // empty: refused with `error`
        const char* error;
    } rows[] = {
        {"wireless among others", {sensor, wireless, relay}, {0x08000200}, ""},
        {"wireless after an unnamed target", {unnamed, wireless}, {0x08000200}, ""},
        {"only target, another card's name", {relay}, {0x08000100}, ""},
        {"only target, unnamed", {unnamed}, {0x08000300}, ""},
        {"several, none for the card",
         {sensor, relay, relay},
         {},
         "No target for this card in the file, which holds \"FirmwareSensor\", \"FirmwareRelay\"."},
        {"several with an unnamed one",
         {unnamed, relay},
         {},
         "No target for this card in the file, which holds (unnamed), \"FirmwareRelay\"."},
        {"no target at all", {}, {}, "No target for this card in the file, which holds no target."},
    };
    // Each row rewrites the same file. The error lists each distinct target name once in file
    // order, so sensor, relay, relay is named as two.
    for (const auto& row : rows) {
        const std::string path = dir.Write("u.dfu", File(row.targets));
        std::string error;
        // Address 1 marks the list as it was before the call, to show whether a load replaced it.
        std::vector<FIRMWARE_ELEMENT> elements = {FIRMWARE_ELEMENT{.m_address = 1}};
        const bool loaded = LoadCardFirmware(path, DEVICE_TYPE_UNKNOWN, elements, error);
        if (row.addresses.empty()) {
            EXPECT_FALSE(loaded) << row.what;
            EXPECT_EQ(error, row.error) << row.what;
            EXPECT_EQ(Addresses(elements), std::vector<uint32_t>{1}) << row.what << ": the list is kept";
        } else {
            EXPECT_TRUE(loaded) << row.what << ": " << error;
            EXPECT_EQ(Addresses(elements), row.addresses) << row.what;
        }
    }
}
