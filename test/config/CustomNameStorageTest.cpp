/*
 * Tests the custom names file. It checks Serialize and Parse against a layout spelled out by hand,
 * and Save and Load through a scratch folder. It also checks that a missing new file falls back to
 * the old file name. Empty, foreign-version, truncated and over-counted files must be reported
 * while leaving the tables as they were.
 */
#include "config/CustomNameStorage.h"

#include <cstring>

#include "test/config/ConfigTestSupport.h"

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

std::string S32(int32_t v)
{
    // The word is copied in host byte order, the same order the storage reads and writes.
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

CustomNames Sample()
{
    CustomNames n;
    n.ranges.push_back({3, 40, 3, 2, 75000});
    // Head and gas of 255 are stored as -1 in the file, and Parse turns them back into 255.
    n.ranges.push_back({255, 255, 1, 4, -1});
    std::array<char, 20> gas{};
    std::memcpy(gas.data(), "Krypton\0junk", 12); // bytes after the end of the name are kept
    n.gases.push_back(gas);
    // The name fills all 20 bytes with no terminator, so no terminator may be assumed on either
    // side.
    std::memcpy(gas.data(), "ABCDEFGHIJKLMNOPQRST", 20);
    n.gases.push_back(gas);
    std::array<char, 6> unit{};
    std::memcpy(unit.data(), "mg/m3", 5);
    n.units.push_back(unit);
    return n;
}

// The file as its layout describes it, built by hand.
std::string SampleFile()
{
    // The layout is the version 6, then the range count and five words per range. The range value
    // comes before the format, so {3, 40, 3, 2, 75000} is written as 3, 40, 3, 75000, 2. Then come
    // the gas count with 20 bytes per name and the unit count with 6 bytes per unit.
    return S32(6) + S32(2) + S32(3) + S32(40) + S32(3) + S32(75000) + S32(2) + S32(-1) + S32(-1) + S32(1) + S32(-1) +
           S32(4) + S32(2) + std::string("Krypton\0junk\0\0\0\0\0\0\0\0", 20) + "ABCDEFGHIJKLMNOPQRST" + S32(1) +
           std::string("mg/m3\0", 6);
}

TEST(CustomNameStorage, WritesTheVersion6LayoutAndRoundTripsByteForByte)
{
    EXPECT_EQ(Bytes(CCustomNameStorage::Serialize(Sample())), SampleFile());

    const std::string file = SampleFile();
    const auto parsed = CCustomNameStorage::Parse(std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    ASSERT_EQ(parsed.status, CCustomNameStorage::Status::Loaded);
    // Serializing what was parsed must give the same bytes, including the junk kept after
    // "Krypton".
    EXPECT_EQ(Bytes(CCustomNameStorage::Serialize(parsed.names)), file);
    EXPECT_EQ(parsed.names.ranges[1], (GAS_RANGE{255, 255, 1, 4, -1}));

    CTestFolder folder;
    CGasTables tables;
    ASSERT_TRUE(tables.ReplaceCustom(Sample()));
    // Save returns an error only on failure, and writes CustomNames.cfg in the given folder.
    ASSERT_FALSE(CCustomNameStorage(folder.Path().string()).Save(tables));
    EXPECT_EQ(ReadBytes(folder / "CustomNames.cfg"), file);
}

TEST(CustomNameStorage, ReadsBackTheFileItSavesAndStillReadsTheOldName)
{
    CTestFolder folder;
    const CCustomNameStorage storage(folder.Path().string());
    CGasTables tables;

    // Only an old-named file: it is read, so no custom gas is lost.
    WriteBytes(folder / "CustomNames1.cfg", SampleFile());
    auto result = storage.Load(tables);
    EXPECT_EQ(result.status, CCustomNameStorage::Status::Loaded);
    EXPECT_EQ(result.path, folder / "CustomNames1.cfg");
    EXPECT_EQ(tables.GasName(40), "Krypton");

    // After a save the saved file is what is read back, not the old one.
    ASSERT_FALSE(tables.AddCustomGas("Xenon"));
    ASSERT_FALSE(storage.Save(tables));
    CGasTables again;
    result = storage.Load(again);
    // The old file is still there, yet the newly saved CustomNames.cfg is the one read.
    EXPECT_EQ(result.path, folder / "CustomNames.cfg");
    EXPECT_EQ(again.GasName(42), "Xenon");
}

TEST(CustomNameStorage, DamagedFilesAreRefusedWithAMessageAndChangeNothing)
{
    CTestFolder folder;
    const CCustomNameStorage storage(folder.Path().string());
    const std::string path = folder / "CustomNames.cfg";
    const std::string good = SampleFile();

    // Truncation is tested at several points. Eight bytes hold only the version and range count.
    // 27 bytes end one byte before the first 28-byte range is complete, and the full file minus
    // one byte ends inside the last unit. Each count must be 0 to 16, so 17, -1 and 1000000 are
    // refused. An empty file or version 5 gives a status but no message.
    const struct {
        std::string bytes;
        CCustomNameStorage::Status status;
        std::string message;
    } rows[] = {
        {"", CCustomNameStorage::Status::Empty, ""},
        {S32(5) + S32(0) + S32(0) + S32(0), CCustomNameStorage::Status::ForeignVersion, ""},
        {"\x06\x00", CCustomNameStorage::Status::Damaged, "it ends early"},
        {good.substr(0, 8), CCustomNameStorage::Status::Damaged, "it ends early"},
        {good.substr(0, 27), CCustomNameStorage::Status::Damaged, "it ends early"},
        {good.substr(0, good.size() - 1), CCustomNameStorage::Status::Damaged, "it ends early"},
        {S32(6) + S32(17), CCustomNameStorage::Status::Damaged, "it lists 17 custom gas ranges (0 to 16 are allowed)"},
        {S32(6) + S32(0) + S32(-1), CCustomNameStorage::Status::Damaged,
         "it lists -1 custom gas names (0 to 16 are allowed)"},
        {S32(6) + S32(0) + S32(0) + S32(1000000), CCustomNameStorage::Status::Damaged,
         "it lists 1000000 custom unit names (0 to 16 are allowed)"},
    };
    for (const auto& row : rows) {
        CGasTables tables;
        // A custom gas added before each load shows that a refused file leaves the tables
        // untouched.
        ASSERT_FALSE(tables.AddCustomGas("Kept"));
        WriteBytes(path, row.bytes);
        const auto result = storage.Load(tables);
        EXPECT_EQ(result.status, row.status) << row.message;
        EXPECT_EQ(result.error ? result.error->Message() : "",
                  row.message.empty() ? "" : path + " is not a valid custom names file: " + row.message + ".");
        ASSERT_EQ(tables.Custom().gases.size(), 1u);
        EXPECT_EQ(tables.GasName(40), "Kept");
    }

    // No file at all: silence, nothing changed.
    std::filesystem::remove(path);
    CGasTables tables;
    EXPECT_EQ(storage.Load(tables).status, CCustomNameStorage::Status::Missing);
}

TEST(CustomNameStorage, AFailedSaveIsReported)
{
    CTestFolder folder;
    // The folder "gone" is never created, so writing CustomNames.cfg inside it must fail.
    const CCustomNameStorage storage((folder / "gone"));
    const auto error = storage.Save(CGasTables());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), "Could not save data in " + (folder / "gone/CustomNames.cfg") + ".");
}

} // namespace
