// olvane-cli clock as a script runs it: the board's clock in the board's own zone, set from the
// PC or to a table zone, against the in-process boards and olvane-sim processes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <unistd.h>

#include "test/support/SimProcess.h"
#include "test/support/TestProcess.h"

namespace {

const std::string kDataDir = "/tmp/olvane-cli-clock-test-" + std::to_string(::getpid());
struct DataDirCleanup {
    ~DataDirCleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(kDataDir, ec);
    }
} s_cleanup;

ProcessResult Cli(std::vector<std::string> args)
{
    args.insert(args.begin(), {OLVANE_CLI_PATH, "--data-dir", kDataDir, "clock"});
    return RunProcess(args);
}

// The value of "key":"text" or "key":number in one line of JSON output.
std::string Member(const std::string& json, const std::string& key)
{
    const std::string tag = "\"" + key + "\":";
    const std::size_t at = json.find(tag);
    if (at == std::string::npos)
        return {};
    std::size_t begin = at + tag.size();
    if (json[begin] == '"')
        return json.substr(begin + 1, json.find('"', begin + 1) - begin - 1);
    return json.substr(begin, json.find_first_of(",}", begin) - begin);
}

// "YYYY-MM-DD HH:MM:SS" as seconds since 1970, read as UTC.
int64_t Seconds(const std::string& stamp)
{
    std::tm tm{};
    if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6)
        return -1;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<int64_t>(timegm(&tm));
}

int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TEST(CliClock, SetZoneShowsTheClockInThatZoneOnEveryBoardKind)
{
    for (const char* device : {"sim:main", "sim:relay"}) {
        SCOPED_TRACE(device);
        const ProcessResult r = Cli({"-d", device, "--set-zone", "21", "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Member(r.out, "m_timeZoneIndex"), "21") << r.out;
        EXPECT_EQ(Member(r.out, "zoneName"), "-3 Newfoundland");
        EXPECT_EQ(Member(r.out, "m_timeZone.m_bias"), "-210");
        // Local time is UTC - 3:30, or - 2:30 in daylight saving time.
        const int64_t offset = Seconds(Member(r.out, "local")) - Seconds(Member(r.out, "utc"));
        EXPECT_EQ(offset, Member(r.out, "daylight") == "1" ? -150 * 60 : -210 * 60) << r.out;
        // The clock is the board's, near the PC's (the simulator starts from it).
        const int64_t time = std::stoll(Member(r.out, "m_time"));
        EXPECT_LT(std::llabs(time - NowMs()), 10000);
        EXPECT_EQ(Seconds(Member(r.out, "utc")), time / 1000);
    }
}

TEST(CliClock, SetNowSetsAnUnsetClock)
{
    const std::string socket = kDataDir + "-main.sock";
    std::filesystem::create_directories(kDataDir);
    CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "main", "--socket", socket, "--clock-unset"});
    ASSERT_EQ(sim.Device(), socket);

    // A clock never set stands at 2000-01-01 00:00:00 UTC: the last evening of 1999 in the
    // board's (default) Pacific zone, as people read it.
    ProcessResult r = Cli({"-d", "unix:" + socket});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("local ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" \"1999-12-31 16:00:00\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" \"2000-01-01 00:00:00\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" -8 Pacific\n"), std::string::npos) << r.out;

    const int64_t before = NowMs() / 1000 * 1000;
    r = Cli({"-d", "unix:" + socket, "--set-now", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const int64_t time = std::stoll(Member(r.out, "m_time"));
    EXPECT_GE(time, before);
    EXPECT_LE(time, NowMs());
    // Left standing, the board's clock goes on from there.
    r = Cli({"-d", "unix:" + socket, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GE(std::stoll(Member(r.out, "m_time")), time);
}

TEST(CliClock, RefusalsAndUsage)
{
    {
        CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "relay", "--fault", "error:3@cmd=5"});
        ASSERT_FALSE(sim.Device().empty());
        const ProcessResult r = Cli({"-d", sim.Device(), "--set-zone", "7"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("Device responded to command 5 with"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    struct Row {
        std::vector<std::string> args;
        const char* error;
    };
    const Row rows[] = {
        {{"--set-now"}, "-d DEV is required"},
        {{"-d", "sim:main", "--set-zone", "64"}, "--set-zone needs a zone index 0 to 63"},
        {{"-d", "sim:main", "--set-zone", "-1"}, "--set-zone needs a zone index 0 to 63"},
        {{"-d", "sim:main", "--set-zone", "x"}, "--set-zone needs a zone index 0 to 63"},
        {{"-d", "sim:main", "--set-now", "--set-zone", "5"}, "give at most one of --set-now and --set-zone"},
    };
    for (const Row& row : rows) {
        const ProcessResult r = Cli(row.args);
        EXPECT_EQ(r.exitCode, 2) << row.error;
        EXPECT_NE(r.err.find(row.error), std::string::npos) << r.err;
    }
}

} // namespace
