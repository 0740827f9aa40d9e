/*
 * Checks ParseMemoryMap, which turns a DFU memory string of the form "@name/0xaddress/count*size
 * unit type,..." into a DFU_MAP whose sectors follow one another from the address. Each test
 * parses into a fresh map and compares the flattened sectors. A false return can therefore be
 * checked together with the number of sectors already added.
 */
#include <gtest/gtest.h>

#include "firmware/MemoryMap.h"

namespace {

struct Sector {
    uint32_t start, size;
    uint8_t type;
    bool operator==(const Sector&) const = default;
};

// Flattens the map into comparable Sectors. On the way it checks that each m_index equals the
// sector's position, so indexes run on across groups and segments.
std::vector<Sector> Sectors(const DFU_MAP& map)
{
    std::vector<Sector> out;
    for (std::size_t i = 0; i < map.m_sectors.size(); ++i) {
        const DFU_MAP_SECTOR& s = map.m_sectors[i];
        EXPECT_EQ(s.m_index, i);
        out.push_back({s.m_startAddress, s.m_sectorSize, s.m_sectorType});
    }
    return out;
}

// Lets gtest print a mismatched Sector as hex start/size/type. The unary plus prints the uint8_t
// type as a number rather than a character.
void PrintTo(const Sector& s, std::ostream* os)
{
    *os << std::hex << s.start << "/" << s.size << "/" << +s.type;
}

} // namespace

TEST(MemoryMap, InternalFlashOfTwelveSectors)
{
    DFU_MAP map;
    // The three groups give 4 + 1 + 7 = 12 sectors, all of type 7, and the trailing spaces of the
    // name are dropped.
    ASSERT_TRUE(ParseMemoryMap("@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg", map));
    EXPECT_EQ(map.m_name, "Internal Flash");
    std::vector<Sector> expected;
    for (uint32_t i = 0; i < 4; ++i)
        expected.push_back({0x08000000 + i * 0x4000, 0x4000, 7});
    expected.push_back({0x08010000, 0x10000, 7});
    for (uint32_t i = 0; i < 7; ++i)
        expected.push_back({0x08020000 + i * 0x20000, 0x20000, 7});
    EXPECT_EQ(Sectors(map), expected);
    // The seventh 128 KiB sector starts at 0x08020000 + 6 * 0x20000 = 0x080E0000.
    EXPECT_EQ(map.m_sectors.back().m_startAddress, 0x080E0000u);
}

TEST(MemoryMap, UnitsTypesSegmentsAndAliases)
{
    const struct {
        const char* text;
        const char* name;
        std::vector<Sector> sectors;
    } rows[] = {
        {"@Flash/0x08000000/02*001Ka", "Flash", {{0x08000000, 1024, 1}, {0x08000400, 1024, 1}}},
        {"@Option Bytes  /0x1FFFC000/01*016 e", "Option Bytes", {{0x1FFFC000, 16, 5}}},
        {"@B/0x20000000/1*8Bb,1*1Mc,1*4Kd,1*4Kf,1*4Kg,1*4Kh",
         "B",
         {{0x20000000, 8, 2},
          {0x20000008, 0x100000, 3},
          {0x20100008, 0x1000, 4},
          {0x20101008, 0x1000, 6},
          {0x20102008, 0x1000, 7},
          {0x20103008, 0x1000, 0}}},
        // Further address/groups pairs continue the same memory; the index counts on.
        {"@Two/0x08000000/02*002Kg/0x1FFF7800/01*512 e",
         "Two",
         {{0x08000000, 2048, 7}, {0x08000800, 2048, 7}, {0x1FFF7800, 512, 5}}},
        // An alias address after "-" is not used.
        {"@A/0x08000000-0x00000000/01*4Ka", "A", {{0x08000000, 4096, 1}}},
        {"@Name only", "Name only", {}},
        {"@Upper/0X0800ABCD/1*1Ka", "Upper", {{0x0800ABCD, 1024, 1}}},
        // The last sector may end at the top of the address space.
        {"@Top/0xFFFFF000/4*1Kg",
         "Top",
         {{0xFFFFF000, 1024, 7}, {0xFFFFF400, 1024, 7}, {0xFFFFF800, 1024, 7}, {0xFFFFFC00, 1024, 7}}},
    };
    for (const auto& row : rows) {
        DFU_MAP map;
        // The rows show the units B, K and M, and a space for plain bytes. The type letters a to g
        // give 1 to 7, while h gives 0.
        EXPECT_TRUE(ParseMemoryMap(row.text, map)) << row.text;
        EXPECT_EQ(map.m_name, row.name) << row.text;
        EXPECT_EQ(Sectors(map), row.sectors) << row.text;
    }
}

TEST(MemoryMap, MalformedPartStopsTheBuildKeepingWhatCameBefore)
{
    const struct {
        const char* text;
        std::size_t sectorsKept;
    } rows[] = {
        {"", 0},
        {"Internal Flash/0x08000000/04*016Kg", 0}, // no "@"
        {"@F/0x08000000/02*001Ka,01*016Xg,01*016Kg", 2},
        {"@F/0x08000000/02*001Ka/08000000/01*016Kg", 2}, // address without 0x
        {"@F/0x/01*016Kg", 0},
        {"@F/0x1FFFFFFFF/01*016Kg", 0},
        {"@F/0x08000000/01*016Kg,", 1},
        {"@F/0x08000000/01016Kg", 0},
        {"@F/0x08000000/01*016", 0},
        {"@F/0x08000000/01*016Kgx", 0},
        {"@F/0x08000000/01*000Kg", 0},
        // Sectors past the 32-bit address space, and counts beyond any real device, are refused
        // before a single sector of that group is added.
        {"@F/0xFFFFF000/05*1Kg", 0},
        {"@F/0x00000000/99999999*1 a", 0},
        {"@F/0x00000000/4294967296*1 a", 0},
        {"@F/0x00000000/65535*1 a,2*1 a", 65535},
    };
    for (const auto& row : rows) {
        DFU_MAP map;
        // Every row fails, and the map keeps what was added before the failure. A trailing comma
        // keeps its one sector. Five 1 KiB sectors from 0xFFFFF000 overrun the 4 KiB left below
        // the top, so none of them is kept.
        EXPECT_FALSE(ParseMemoryMap(row.text, map)) << row.text;
        EXPECT_EQ(map.m_sectors.size(), row.sectorsKept) << row.text;
    }
}
