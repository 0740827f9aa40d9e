// olvane-cli test NAME as a factory script runs it, against olvane-sim processes and the
// in-process simulated boards: the test mode entered and left on every way out (done, a refused
// or failed enter, the board dropping out, Ctrl-C, SIGTERM, a lost connection), the exit codes,
// what each test prints and the bytes each test sends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "test/support/SimProcess.h"
#include "test/support/TestProcess.h"
#include "test/support/TraceFile.h"

namespace {

using namespace std::chrono_literals;

const std::string kDataDir = "/tmp/olvane-cli-hwtest-" + std::to_string(::getpid());
struct DataDirCleanup {
    DataDirCleanup() { std::filesystem::create_directories(kDataDir); }
    ~DataDirCleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(kDataDir, ec);
    }
} s_cleanup;

constexpr int kSetTestMode = 3;

std::string TestFile(const std::string& name) { return kDataDir + "/" + name; }

std::vector<std::string> CliArgs(std::vector<std::string> args)
{
    args.insert(args.begin(), {OLVANE_CLI_PATH, "--data-dir", kDataDir});
    return args;
}

ProcessResult Cli(std::vector<std::string> args) { return RunProcess(CliArgs(std::move(args))); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

uint32_t U32(const std::vector<uint8_t>& p, std::size_t at = 0)
{
    uint32_t v = 0;
    if (p.size() >= at + 4)
        std::memcpy(&v, p.data() + at, 4);
    return v;
}

// The payloads of `command` in a trace, sent (tx) or received (rx) by the trace's writer.
std::vector<std::vector<uint8_t>> Payloads(const std::string& trace, bool hid, int command, bool tx)
{
    std::vector<std::vector<uint8_t>> out;
    for (const TracedFrame& f : TracedFrames(trace, hid))
        if (f.tx == tx && f.number == command)
            out.push_back(f.payload);
    return out;
}

// The test modes the board was asked for, from the PC's trace (olvane-cli --trace: tx).
std::vector<uint32_t> ModesSent(const std::string& trace, bool hid, bool tx = true)
{
    std::vector<uint32_t> modes;
    for (const auto& p : Payloads(trace, hid, kSetTestMode, tx))
        modes.push_back(U32(p));
    return modes;
}

// A simulated board in its own process, as a fixture's board would be: its device name for
// olvane-cli and the trace of what it received.
struct SimBoard {
    std::string kind;
    std::string trace;
    std::unique_ptr<CSimProcess> process;
    bool hid() const { return kind == "main"; }
    std::string Device() const { return hid() ? "unix:" + process->Device() : process->Device(); }
    // What the board received.
    std::vector<uint32_t> Modes() const { return ModesSent(trace, hid(), false); }

    SimBoard(std::string k, std::vector<std::string> extra, const std::string& name) : kind(std::move(k))
    {
        trace = TestFile(name + "-sim-trace.txt");
        std::vector<std::string> args{"--kind", kind, "--trace", trace};
        if (hid())
            args.insert(args.end(), {"--socket", TestFile(name + ".sock")});
        args.insert(args.end(), extra.begin(), extra.end());
        process = std::make_unique<CSimProcess>(OLVANE_SIM_PATH, args);
    }
};

TEST(CliHardwareTest, BadUsageIsExitTwoAndTouchesNoBoard)
{
    const struct {
        std::vector<std::string> args;
        const char* says;
    } rows[] = {
        {{"test"}, "test needs a NAME"},
        {{"test", "bogus", "-d", "sim:main"}, "unknown test 'bogus'"},
        {{"test", "leds", "--set", "zz", "-d", "sim:main"}, "--set takes the LED bits in hexadecimal"},
        {{"test", "leds", "-d", "sim:main", "--hold", "soon"}, "--hold takes a number of seconds"},
        {{"test", "leds", "-d", "sim:main", "--hold", "-1"}, "--hold takes a number of seconds"},
        {{"test", "leds", "-d", "sim:main", "--colour", "red"}, "unexpected argument '--colour'"},
        {{"test", "leds"}, "-d DEV is required"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.size() > 1 ? row.args[1] : row.args[0]);
        const ProcessResult r = Cli(row.args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(Contains(r.err, row.says)) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // The list of tests names every test with its options.
    EXPECT_TRUE(Contains(Cli({"test"}).err, "test leds -d DEV [--set HEX]"));
}

TEST(CliHardwareTest, LedsOnEveryBoardSetsTheBitsAndShowsWhatTheBoardReports)
{
    const struct {
        const char* device;
        bool hid;
    } rows[] = {{"sim:main", true}, {"sim:relay", false}, {"sim:sensor", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.device);
        const std::string trace = TestFile(std::string(row.device + 4) + "-leds-trace.txt");
        const ProcessResult r =
            RunProcess({OLVANE_CLI_PATH, "--data-dir", kDataDir, "--trace", trace, "test", "leds", "-d", row.device, "--set", "5"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The running board's LEDs first (all lit, no error), then what changed.
        EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"Heartbeat: on", "Fault: off", "Communication: on"}))
            << r.out;
        EXPECT_EQ(ModesSent(trace, row.hid), (std::vector<uint32_t>{2, 0}));
        const auto leds = Payloads(trace, row.hid, 7, true);
        ASSERT_EQ(leds.size(), 1u);
        EXPECT_EQ(U32(leds[0]), 5u);
    }
    // All on: every bit of the u32, the three LEDs lit; JSON lines.
    const ProcessResult r = Cli({"test", "leds", "-d", "sim:relay", "--set", "FFFFFFFF", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{R"({"control":"Heartbeat","value":true})",
                                                      R"({"control":"Fault","value":false})",
                                                      R"({"control":"Communication","value":true})",
                                                      R"({"control":"Fault","value":true})"}));
}

TEST(CliHardwareTest, CtrlCAndSigtermLeaveTheTestModeBeforeTheProgramEnds)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        SimBoard board("main", {}, "signal-" + std::to_string(signal));
        ASSERT_FALSE(board.process->Device().empty());
        CStartedProcess cli(CliArgs({"test", "leds", "-d", board.Device(), "--set", "2", "--hold", "60"}));
        ASSERT_TRUE(cli.WaitForOutput("Fault: on", 10000)) << "set and read back";
        const auto stopped = std::chrono::steady_clock::now();
        cli.Signal(signal);
        const ProcessResult r = cli.Wait();
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "olvane-cli: interrupted\n");
        EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{2, 0})) << "the board was taken out of the mode";
    }
}

TEST(CliHardwareTest, ABoardThatDropsOutOfTheModeFailsTheTestWithItsText)
{
    SimBoard board("sensor", {"--fault", "test-exit:700"}, "drop");
    const ProcessResult r = Cli({"test", "leds", "-d", board.Device(), "--set", "1", "--hold", "10"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "olvane-cli: Firmware exited test mode. Will exit dialog.\n");
    EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{2, 0})) << "leaving is still requested";
}

TEST(CliHardwareTest, ABoardThatDoesNotFollowFailsTheEnterAndIsToldToLeave)
{
    SimBoard board("relay", {"--test-state-delay", "never"}, "never");
    const ProcessResult r = Cli({"test", "leds", "-d", board.Device(), "--set", "1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "olvane-cli: Failed to enter test mode\n");
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{2, 0}));
}

TEST(CliHardwareTest, ALostConnectionFailsTheTestAndTheBoardLeavesOnceItIsBack)
{
    SimBoard board("main", {"--fault", "unplug:800@after=2500"}, "unplug");
    const ProcessResult r = Cli({"test", "leds", "-d", board.Device(), "--set", "1", "--hold", "20"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "olvane-cli: Communication lost with device\n");
    EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{2, 0}));
}

} // namespace
