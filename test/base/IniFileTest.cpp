/*
 * Tests CIniFile's editing, reading and saving of INI text, ParseIniInteger's decimal parsing, and
 * ReadWholeFile's size limit. Set keeps foreign lines and their spelling where they are, and
 * Text() writes every line with CR LF. Reads match sections and keys without regard to case and
 * strip matching quotes. Save leaves the old file and no temporary file behind when a write fails.
 * CTestFolder, WriteBytes, ReadBytes and CrLf come from the config test support header.
 */
#include "base/IniFile.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "base/AtomicFile.h"
#include "test/config/ConfigTestSupport.h"

namespace {

// A file as another program (or a person) left it: LF line ends, comments, foreign keys, a
// second section, odd spacing and case.
const char* const kForeign = "; written by hand\n"
                             "[general]\n"
                             "  Alpha = 1 \n"
                             "# a comment\n"
                             "beta=two\n"
                             "\n"
                             "[Other]\n"
                             "alpha=99\n";

TEST(IniFile, UpdatesInPlaceAppendsToSectionAndAddsMissingSectionAtEnd)
{
    CIniFile ini(kForeign);
    ini.Set("General", "ALPHA", "5");   // in place, the file's spelling of the key kept
    ini.Set("GENERAL", "gamma", "3");   // after the section's last line, before the blank
    ini.Set("Third", "delta", "4");     // a new section at the end
    // Only the changed line is rewritten as plain key=value. A blank line is put before the new
    // section, and every line ends in CR LF.
    EXPECT_EQ(ini.Text(), CrLf({"; written by hand", "[general]", "Alpha=5", "# a comment", "beta=two", "gamma=3", "",
                                "[Other]", "alpha=99", "", "[Third]", "delta=4"}));
}

TEST(IniFile, ReadsAsThePrivateProfileFunctions)
{
    // The first "a" wins over "A", which differs only in case. The value's spaces are trimmed,
    // giving "12". A matching pair of double or single quotes is removed, and an unmatched quote
    // stays. A key with no "=" reads as present and empty, and a long value is cut to
    // kMaxValueChars.
    CIniFile ini(std::string("[General]\r\n"
                             "a= 12 \r\n"
                             "A=13\r\n"          // a second key of the same name is never seen
                             "quoted=\"x y\"\r\n"
                             "single='z'\r\n"
                             "half=\"open\r\n"
                             "bare\r\n"
                             "text=") +
                 std::string(200, 'x') + "\r\n");
    EXPECT_EQ(ini.String("general", "A"), "12");
    EXPECT_EQ(ini.Integer("GENERAL", "a"), 12u);
    EXPECT_EQ(ini.String("General", "quoted"), "x y");
    EXPECT_EQ(ini.String("General", "single"), "z");
    EXPECT_EQ(ini.String("General", "half"), "\"open");
    EXPECT_EQ(ini.Value("General", "bare"), "");
    EXPECT_EQ(ini.String("General", "text").size(), CIniFile::kMaxValueChars);
    // Value gives an empty optional for a missing key or section, unlike "bare", which is present
    // but empty.
    EXPECT_FALSE(ini.Value("General", "missing").has_value());
    EXPECT_FALSE(ini.Value("Missing", "a").has_value());
    // The default applies only when the key is absent. A present value that is not a number parses
    // to 0.
    EXPECT_EQ(ini.Integer("General", "missing", 3), 3u);
    EXPECT_EQ(ini.Integer("General", "quoted", 3), 0u); // present but not a number
}

TEST(IniFile, IntegersAreDecimalAndKeepTheirLow64Bits)
{
    // Leading spaces and one sign are taken, then decimal digits up to the first non-digit. With
    // no digits the result is 0, and "0x10" stops at the "x" with 0. A minus negates modulo 2^64,
    // so "-1" is UINT64_MAX. Overflow keeps the low 64 bits: 2^64 + 1 gives 1.
    const struct {
        const char* text;
        uint64_t value;
    } rows[] = {
        {"300", 300},
        {"-1", UINT64_MAX},
        {"+7", 7},
        {"  42", 42},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"0x10", 0},
        {"1704067200000", 1704067200000ULL},
        {"-1082130432", static_cast<uint64_t>(INT64_C(-1082130432))},
        {"18446744073709551617", 1}, // 2^64 + 1 wraps
    };
    for (const auto& row : rows)
        EXPECT_EQ(ParseIniInteger(row.text), row.value) << row.text;
}

TEST(IniFile, AValueCannotAddLines)
{
    CIniFile ini;
    // The CR and LF inside the value each become a space. The saved text then holds one line, and
    // reading it back finds no s_sensorRange key.
    ini.Set("General", "s_location", "Room\r\ns_sensorRange=5");
    EXPECT_EQ(ini.Text(), CrLf({"[General]", "s_location=Room  s_sensorRange=5"}));
    EXPECT_FALSE(CIniFile(ini.Text()).HasKey("General", "s_sensorRange"));
}

TEST(IniFile, SavesWithCrLfAndLoadsBack)
{
    CTestFolder folder;
    const std::string path = folder / "a.ini";
    WriteBytes(path, kForeign);
    CIniFile ini;
    bool existed = false;
    // Load returns no error on success, and existed tells whether the file was there. A missing
    // file is therefore not an error and leaves the text empty.
    ASSERT_FALSE(ini.Load(path, &existed));
    EXPECT_TRUE(existed);
    ini.Set("General", "beta", "three");
    ASSERT_FALSE(ini.Save(path));
    // "  Alpha = 1 " is kept byte for byte because only beta was set. The file's LF line ends
    // become CR LF.
    EXPECT_EQ(ReadBytes(path), CrLf({"; written by hand", "[general]", "  Alpha = 1 ", "# a comment", "beta=three", "",
                                     "[Other]", "alpha=99"}));

    CIniFile missing;
    ASSERT_FALSE(missing.Load(folder / "none.ini", &existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(missing.Text(), "");
}

TEST(IniFile, AFailedSaveIsReportedAndLeavesTheOldFile)
{
    CTestFolder folder;
    CIniFile ini;
    // The 4096-byte value makes the text larger than the 100-byte file-size limit set below.
    ini.Set("General", "key", std::string(4096, 'v'));

    auto error = ini.Save(folder / "no/such/folder/a.ini");
    ASSERT_TRUE(error);
    // The text names the path, Code() is the errno from the missing folder, and Message() adds the
    // reason in brackets.
    EXPECT_EQ(error->Text(), "Could not save data in " + (folder / "no/such/folder/a.ini") + ".");
    EXPECT_EQ(error->Code(), ENOENT);
    EXPECT_EQ(error->Message(), error->Text() + " (No such file or directory)");

    // A write that fails half-way (here: the file-size limit; root ignores permissions).
    const std::string path = folder / "keep.ini";
    WriteBytes(path, "[General]\r\nold=1\r\n");
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    // With SIGXFSZ ignored, going past RLIMIT_FSIZE makes the write fail instead of killing the
    // test process. The limit and the handler are restored before any ASSERT can return early.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    error = ini.Save(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(error);
    EXPECT_EQ(ReadBytes(path), "[General]\r\nold=1\r\n");
    // Only keep.ini is left in the folder after the failed save.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1) << "temporary file left";
}

TEST(IniFile, AReadOnlyFileIsNotReplaced)
{
    // Root passes file permission checks, so the read-only file would be replaced.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    CTestFolder folder;
    const std::string path = folder / "ro.ini";
    WriteBytes(path, "[General]\r\nold=1\r\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    CIniFile ini;
    ini.Set("General", "old", "2");
    // Save reports an error, and the old content stays.
    EXPECT_TRUE(ini.Save(path));
    EXPECT_EQ(ReadBytes(path), "[General]\r\nold=1\r\n");
}

TEST(IniFile, SaveKeepsModeAndFollowsLinks)
{
    CTestFolder folder;
    const std::string target = folder / "target.ini", link = folder / "link.ini";
    WriteBytes(target, "[General]\r\n");
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    std::filesystem::create_symlink(target, link);
    CIniFile ini;
    ini.Set("General", "k", "v");
    // Saving through the link writes the target and leaves the link a link. The target keeps its
    // 0640 mode.
    ASSERT_FALSE(ini.Save(link));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), "[General]\r\nk=v\r\n");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));
}

TEST(AtomicFile, ReadRefusesFilesAboveTheLimit)
{
    CTestFolder folder;
    WriteBytes(folder / "big", std::string(10, 'x'));
    // A limit of 9 refuses the 10-byte file and names the limit in the message, while a limit of
    // exactly 10 reads it, so the limit is inclusive. Only a path that does not exist counts as
    // missing; a directory fails with EISDIR.
    const CResult<std::string> big = ReadWholeFile(folder / "big", 9);
    ASSERT_FALSE(big);
    EXPECT_FALSE(IsMissingFile(big.Error()));
    EXPECT_EQ(big.Error().Message(), "Could not read " + (folder / "big") + ". (the file is larger than 9 bytes)");
    EXPECT_EQ(*ReadWholeFile(folder / "big", 10), std::string(10, 'x'));
    const CResult<std::string> none = ReadWholeFile(folder / "none", 10);
    ASSERT_FALSE(none);
    EXPECT_TRUE(IsMissingFile(none.Error()));
    const CResult<std::string> directory = ReadWholeFile(folder.Path().string(), 10);
    ASSERT_FALSE(directory);
    EXPECT_FALSE(IsMissingFile(directory.Error()));
    EXPECT_EQ(directory.Error().Code(), EISDIR);
}

} // namespace
