// The olvane-cli time-zone commands, run as the factory scripts run them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "test/support/TempDir.h"
#include "test/support/TestProcess.h"

namespace {

// Puts the built binary's path in front of the arguments, so the child process receives it as its
// program name the way a shell would pass it.
ProcessResult Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), OLVANE_CLI_PATH);
    return RunProcess(args);
}

TEST(TzCli, ConvertsBothWays)
{
    struct Row {
        std::vector<std::string> args;
        const char* out;
    };
    // Each row is one tz-convert run. Zone 5 is UTC-8 in winter: 09:59:59 UTC reads 01:59:59, and
    // one second later daylight time begins, so 10:00:00 UTC reads 03:00:00. Zone 21, given in the
    // --zone=21 form, is 3.5 hours behind, so 12:00 local is 15:30 UTC. The last two rows sit on
    // the final convertible second, 2100-01-01 07:59:59 UTC.
    const Row rows[] = {
        {{"--zone", "5", "--utc", "2021-03-14 09:59:59"}, "2021-03-14 01:59:59\n"},
        {{"--zone", "5", "--utc", "2021-03-14 10:00:00", "--json"},
         "{\"zone\":5,\"utc\":\"2021-03-14 10:00:00\",\"local\":\"2021-03-14 03:00:00\",\"daylight\":true}\n"},
        {{"--zone", "5", "--local", "2021-07-01 12:00:00"}, "2021-07-01 19:00:00\n"},
        {{"--zone=21", "--local", "2021-01-15 12:00:00", "--json"},
         "{\"zone\":21,\"utc\":\"2021-01-15 15:30:00\",\"local\":\"2021-01-15 12:00:00\",\"daylight\":false}\n"},
        {{"--zone", "5", "--utc", "2100-01-01 07:59:59"}, "2099-12-31 23:59:59\n"},
        {{"--zone", "5", "--local", "2099-12-31 23:59:59"}, "2100-01-01 07:59:59\n"},
    };
    for (const Row& r : rows) {
        std::vector<std::string> args{"tz-convert"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const ProcessResult result = Cli(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, r.out);
    }
}

TEST(TzCli, RefusesWhatItCannotConvert)
{
    struct Row {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 1 marks a well-formed time outside the convertible range, after 2100-01-01
    // 07:59:59 UTC or before 2000. Exit code 2 marks a bad command line: a zone outside 0..63, a
    // missing or doubled time, an impossible date such as 2021-02-29, a "T" separator, hour 24 or
    // a stray argument.
    const Row rows[] = {
        {{"--zone", "5", "--utc", "2100-01-01 08:00:00"}, 1},
        {{"--zone", "5", "--utc", "1999-12-31 23:59:59"}, 1},
        {{"--zone", "5", "--local", "2100-01-01 00:00:00"}, 1},
        {{"--zone", "64", "--utc", "2021-01-01 00:00:00"}, 2},
        {{"--zone", "-1", "--utc", "2021-01-01 00:00:00"}, 2},
        {{"--utc", "2021-01-01 00:00:00"}, 2},
        {{"--zone", "5"}, 2},
        {{"--zone", "5", "--utc", "2021-01-01 00:00:00", "--local", "2021-01-01 00:00:00"}, 2},
        {{"--zone", "5", "--utc", "2021-02-29 00:00:00"}, 2},
        {{"--zone", "5", "--utc", "2021-01-01T00:00:00"}, 2},
        {{"--zone", "5", "--utc", "2021-01-01 24:00:00"}, 2},
        {{"--zone", "5", "--utc", "2021-01-01 00:00:00", "extra"}, 2},
    };
    for (const Row& r : rows) {
        std::vector<std::string> args{"tz-convert"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const ProcessResult result = Cli(args);
        EXPECT_EQ(result.exitCode, r.exitCode) << testing::PrintToString(r.args);
        // A refusal prints nothing to standard output, so scripts cannot mistake a partial answer
        // for a result; the reason goes to standard error.
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
}

TEST(TzCli, WritesTheZoneTable)
{
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.Path() + "/TimeZoneList.txt";
    const ProcessResult result = Cli({"tz-table", "-o", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::ifstream in(path);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // rfind with position 0 checks that the file begins with the enum header, not just that it
    // contains it.
    EXPECT_EQ(text.rfind("typedef enum _TIMEZONE {\n\tTIMEZONE_CUSTOM=-1,\n", 0), 0u);
    EXPECT_NE(text.find("{-480,0,-60,{3,2,0,2,0,0},{11,1,0,2,0,0}},\t// TIMEZONE_Pacific\t-8 Pacific\n"),
              std::string::npos);

    // An output folder that does not exist gives exit 1 with the message. tz-table without -o is a
    // usage error and gives exit 2.
    const ProcessResult missing = Cli({"tz-table", "-o", "/nonexistent-folder/TimeZoneList.txt"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "olvane-cli: Failed to open file.\n");
    EXPECT_EQ(Cli({"tz-table"}).exitCode, 2);
}

} // namespace
