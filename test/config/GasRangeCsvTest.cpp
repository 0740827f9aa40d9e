/*
 * Tests the gas range CSV. The built-in list must match a stored reference file byte for byte.
 * Fields with commas or quotes are quoted so that Python's csv reader sees seven columns. An
 * unopenable path is reported. The command-line tool must write the same text, include saved
 * custom ranges and fail on a damaged names file.
 */
#include "config/GasRangeCsv.h"

#include "config/CustomNameStorage.h"
#include "config/GasTables.h"
#include "test/config/ConfigTestSupport.h"

namespace {

const std::string kGolden = std::string(OLVANE_CONFIG_TEST_DATA) + "/gas_ranges.csv";

TEST(GasRangeCsv, TheListOfBuiltInRangesIsByteExact)
{
    const std::string csv = GasRangeCsvText(CGasTables());
    EXPECT_EQ(csv, ReadBytes(kGolden));
    // The dead band column keeps a trailing space, "2 % LEL ", and the custom row below keeps it
    // too.
    EXPECT_NE(csv.find("\r\nRWGB,Methane,100 % LEL,2 % LEL ,10 % LEL,20 % LEL,50 % LEL\r\n"), std::string::npos);
    // rfind from position 0 can only match at the very start, so this checks that the header line
    // comes first.
    EXPECT_EQ(csv.rfind("Gas Type,Gas Name,Gas Range,Dead Band,Alarm 1,Alarm 2,Alarm3\r\n", 0), 0u);
}

TEST(GasRangeCsv, FieldsWithCommasOrQuotesAreQuoted)
{
    CGasTables t;
    ASSERT_FALSE(t.AddCustomGas("Gas, \"natural\""));
    ASSERT_FALSE(t.AddCustomUnit("a,b"));
    ASSERT_FALSE(t.AddCustomGasRange(GAS_RANGE{6, 40, 3, 1, 100000}));
    const std::string csv = GasRangeCsvText(t);
    // Quotes inside a field are doubled, and any field containing a comma or quote is wrapped in
    // quotes.
    EXPECT_NE(csv.find("\r\nVOC,\"Gas, \"\"natural\"\"\",\"100 a,b\",\"2 a,b \",\"10 a,b\",\"20 a,b\",\"50 a,b\"\r\n"),
              std::string::npos);

    // Python's csv module, as a peer, sees seven columns on every line and our texts in them.
    CTestFolder folder;
    ASSERT_FALSE(WriteGasRangeCsv(t, folder / "list.csv"));
    bool ok = false;
    const std::string peer = RunPython("import csv, sys\n"
                                       "rows = list(csv.reader(open(sys.argv[1], encoding='cp1252', newline='')))\n"
                                       "assert all(len(r) == 7 for r in rows), [r for r in rows if len(r) != 7]\n"
                                       "print(len(rows))\n"
                                       "print([r for r in rows if r[0] == 'VOC' and r[1].startswith('Gas')][0])\n",
                                       folder / "list.csv", &ok);
    ASSERT_TRUE(ok) << peer;
    EXPECT_EQ(peer, "116\n['VOC', 'Gas, \"natural\"', '100 a,b', '2 a,b ', '10 a,b', '20 a,b', '50 a,b']\n");
}

TEST(GasRangeCsv, AnUnwritableFileIsReported)
{
    CTestFolder folder;
    const auto error = WriteGasRangeCsv(CGasTables(), folder / "missing/list.csv");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), "Failed to open file.");
}

int RunCli(const std::string& args)
{
    // std::system returns a wait status, which WEXITSTATUS turns into the exit code. A run that
    // did not exit normally gives -1, and the tool's standard error is discarded.
    const int status = std::system((std::string(OLVANE_CLI) + " " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GasRangeCsv, CliWritesTheListWithTheCustomRanges)
{
    CTestFolder folder;
    // The scratch folder has no names file, so only the built-in ranges are written.
    ASSERT_EQ(RunCli("--data-dir " + folder.Path().string() + " gas-ranges -o " + (folder / "a.csv")), 0);
    EXPECT_EQ(ReadBytes(folder / "a.csv"), ReadBytes(kGolden));

    CGasTables t;
    ASSERT_FALSE(t.AddCustomGas("Xenon"));
    ASSERT_FALSE(t.AddCustomGasRange(GAS_RANGE{0, 40, 1, 1, 50000}));
    ASSERT_FALSE(CCustomNameStorage(folder.Path().string()).Save(t));
    ASSERT_EQ(RunCli("--data-dir " + folder.Path().string() + " gas-ranges --output " + (folder / "b.csv")), 0);
    // The tool's output must equal the library's text for the same tables, with the saved range
    // included.
    EXPECT_EQ(ReadBytes(folder / "b.csv"), GasRangeCsvText(t));
    EXPECT_NE(ReadBytes(folder / "b.csv").find("PreAmp,Xenon,50 ppm,1 ppm ,5 ppm,10 ppm,25 ppm\r\n"), std::string::npos);

    // A damaged names file fails the command rather than leaving its ranges out.
    WriteBytes(folder / "CustomNames.cfg", std::string("\x06\x00\x00\x00\x01", 5));
    // The failed load ends with exit status 1 and no output file, rather than a list without the
    // custom ranges.
    EXPECT_EQ(RunCli("--data-dir " + folder.Path().string() + " gas-ranges -o " + (folder / "c.csv")), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "c.csv"));
    // Without a data directory or output option the tool exits with 2, which differs from the 1 of
    // a failed load.
    EXPECT_EQ(RunCli("gas-ranges"), 2);
}

} // namespace
