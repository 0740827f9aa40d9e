// olvane-cli test for the tests the board runs by itself (memory, SD card, flash drive, save
// logs, Modbus loop-back) and the communication tests (Ethernet, card slots), against olvane-sim
// processes: each passes on a sound board, fails with its text on a board scripted to fail, and
// on Ctrl-C stops the board's test the way the dialog's Stop does before it leaves the mode.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "test/support/EchoSocket.h"
#include "test/support/SimProcess.h"
#include "test/support/TestProcess.h"
#include "test/support/TraceFile.h"

namespace {

// Runs the real olvane-cli against olvane-sim main-board processes and checks two things: what the
// CLI prints, and the frames each simulated board traced as received. SimMain starts one board
// with its own trace file and socket under kDataDir. Its helpers filter that trace by command
// number and read test-mode values and main-test request codes out of the payloads. Every test
// lets the CLI finish (or signals it and waits) before reading the trace, so the frame checks see
// everything the CLI sent. The directory name carries the process id, so concurrent runs never
// share files.
const std::string kDataDir = "/tmp/olvane-cli-boardtest-" + std::to_string(::getpid());
// s_cleanup is a namespace-scope object: it creates the directory before any test runs and removes
// it at program exit. The error_code overload keeps a failed removal from throwing during static
// destruction.
struct DataDirCleanup {
    DataDirCleanup() { std::filesystem::create_directories(kDataDir); }
    ~DataDirCleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(kDataDir, ec);
    }
} s_cleanup;

// Command numbers are compared with TracedFrame::number. A kSetTestMode payload carries the mode
// as its first 32-bit word.
constexpr int kSetTestMode = 3;
constexpr int kMainTest = 37;
constexpr int kMemoryTest = 40;

std::string TestFile(const std::string& name) { return kDataDir + "/" + name; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Copies four bytes in host order starting at `at`. A payload too short for them yields 0: for
// example, a 3-byte payload read at 0 gives 0. A zero mode or code can therefore also mean a
// truncated frame.
uint32_t U32(const std::vector<uint8_t>& p, std::size_t at = 0)
{
    uint32_t v = 0;
    if (p.size() >= at + 4)
        std::memcpy(&v, p.data() + at, 4);
    return v;
}

// A main board in its own process, and what it received, in order.
struct SimMain {
    std::string trace;
    std::unique_ptr<CSimProcess> process;

    // The name forms both the trace path and the socket path, so every SimMain alive at once needs
    // a distinct name. The extra options come after the fixed ones.
    SimMain(const std::string& name, std::vector<std::string> extra = {})
    {
        trace = TestFile(name + "-sim-trace.txt");
        std::vector<std::string> args{"--kind", "main", "--trace", trace, "--socket", TestFile(name + ".sock")};
        args.insert(args.end(), extra.begin(), extra.end());
        process = std::make_unique<CSimProcess>(OLVANE_SIM_PATH, args);
    }
    // olvane-cli reaches the board through the socket path with a "unix:" prefix.
    std::string Device() const { return "unix:" + process->Device(); }
    // Frames marked tx are dropped; the rest come back in trace order.
    std::vector<TracedFrame> Received() const
    {
        std::vector<TracedFrame> out;
        for (const TracedFrame& f : TracedFrames(trace, true))
            if (!f.tx)
                out.push_back(f);
        return out;
    }
    std::vector<std::vector<uint8_t>> Payloads(int command) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const TracedFrame& f : Received())
            if (f.number == command)
                out.push_back(f.payload);
        return out;
    }
    // A run that enters mode 1 and then leaves it gives {1, 0}.
    std::vector<uint32_t> Modes() const
    {
        std::vector<uint32_t> modes;
        for (const auto& p : Payloads(kSetTestMode))
            modes.push_back(U32(p));
        return modes;
    }
    // The request codes of CMD_MAIN_TEST received.
    std::vector<int> MainTestCodes() const
    {
        std::vector<int> codes;
        // An empty payload is kept as -1, so it still counts toward the number and order of
        // requests.
        for (const auto& p : Payloads(kMainTest))
            codes.push_back(p.empty() ? -1 : p[0]);
        return codes;
    }
};

// Every CLI run shares kDataDir as its data directory, which s_cleanup removes at exit.
std::vector<std::string> CliArgs(std::vector<std::string> args)
{
    args.insert(args.begin(), {OLVANE_CLI_PATH, "--data-dir", kDataDir});
    return args;
}

struct Case {
    const char* name;
    std::vector<std::string> options;
    uint32_t mode;              // 0: none
    const char* failure;        // olvane-sim --self-test-failure
    // Each entry must appear in stdout as a whole line, with its newline.
    std::vector<std::string> passOut;
    // This must equal the whole of stderr, not just part of it.
    const char* failErr;
};

// The failure name given to olvane-sim can differ from the CLI test name, as "modbus" does for
// "modbus-loopback".
const Case kCases[] = {
    {"memory", {"--iterations", "5", "--size", "16"}, 1, "memory",
     {"Start Address: C0000000", "End Address: C01FFFFF", "Total: 0"},
     "olvane-cli: 5 memory errors, the last at C0001234 reading 2345\n"},
    {"sdcard", {"--blocks", "5", "--first-block", "100", "--iterations", "20"}, 9, "sdcard",
     {"Status: Ready", "Total Capacity: 3,781 MB", "Free Capacity: 2,441 MB (65%)", "Result: Test Passed",
      "Progress: 20"},
     "olvane-cli: the SD card test ended with \"Failure\"\n"},
    {"usb-drive", {"--file-size", "1000", "--files", "2", "--iterations", "10"}, 10, "usb-drive",
     {"Drive Status: Ready", "Total Capacity: 8 GB", "DFU File: OLV0203.dfu", "Log Files: 12", "Status: Test Passed",
      "Progress: 10"},
     "olvane-cli: the flash drive test ended with \"Write Data Failure\" at \"File Write\"\n"},
    {"save-logs", {}, 0, "save-logs", {"Status: Finished writing log files", "Files: 3 of 3"},
     "olvane-cli: Failed to read SD card file\n"},
    {"modbus-loopback", {"--size", "256", "--iterations", "40"}, 8, "modbus",
     {"Message Size: 256", "Iterations: 40", "Status: Test Passed", "Progress: 40"},
     "olvane-cli: the Modbus loop-back test ended with \"Failure\"\n"},
};

TEST(CliBoardTest, EachTestPassesOnASoundBoardAndFailsWithItsTextOnAFailingOne)
{
    for (const Case& c : kCases) {
        for (bool failing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (failing ? " failing" : " passing"));
            std::vector<std::string> extra;
            if (failing)
                extra = {"--self-test-failure", c.failure};
            // The suffix gives the passing and failing runs of one case separate trace and socket
            // files.
            SimMain board(std::string(c.name) + (failing ? "-fail" : "-pass"), extra);
            // An empty device means the simulator never came up, and nothing below would mean
            // anything.
            ASSERT_FALSE(board.process->Device().empty());
            std::vector<std::string> args{"test", c.name, "-d", board.Device()};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const ProcessResult r = RunProcess(CliArgs(args));
            if (failing) {
                EXPECT_EQ(r.exitCode, 1) << r.out;
                EXPECT_EQ(r.err, c.failErr);
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                for (const std::string& line : c.passOut)
                    EXPECT_TRUE(Contains(r.out, line + "\n")) << line << " in:\n" << r.out;
            }
            // A test with a mode must enter that mode and then send 0 to leave it. save-logs must
            // send no mode change at all.
            if (c.mode)
                EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{c.mode, 0}));
            else
                EXPECT_TRUE(board.Modes().empty());
        }
    }
}

TEST(CliBoardTest, SendsWhatTheOptionsAsk)
{
    SimMain board("requests");
    ASSERT_EQ(RunProcess(CliArgs({"test", "memory", "-d", board.Device(), "--type", "scope", "--start", "C0000100",
                                  "--end", "C00001FF", "--data", "A5", "--access", "write", "--size", "8",
                                  "--iterations", "3"}))
                  .exitCode,
              0);
    // Layout checked here: start at offset 0, end at 4, data at 8, iterations at 12, then single
    // bytes from 16. Byte 16 is the request type that the Ctrl-C test reads as 3 for a stop.
    const auto memory = board.Payloads(kMemoryTest);
    ASSERT_EQ(memory.size(), 1u);
    EXPECT_EQ(U32(memory[0], 0), 0xC0000100u);
    EXPECT_EQ(U32(memory[0], 4), 0xC00001FFu);
    EXPECT_EQ(U32(memory[0], 8), 0xA5u);
    EXPECT_EQ(U32(memory[0], 12), 3u);
    EXPECT_EQ(memory[0][16], 0);
    EXPECT_EQ(memory[0][17], 1);
    EXPECT_EQ(memory[0][18], 0);
    // Refused before anything is sent: the end above the board's memory, with the dialog's text.
    const ProcessResult refused = RunProcess(CliArgs({"test", "memory", "-d", board.Device(), "--end", "C0200000"}));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "olvane-cli: End address must not be greater than C01FFFFF.\n");
    // Still one frame: the refused run added no memory-test request.
    EXPECT_EQ(board.Payloads(kMemoryTest).size(), 1u);
    const ProcessResult tooBig =
        RunProcess(CliArgs({"test", "modbus-loopback", "-d", board.Device(), "--size", "257"}));
    EXPECT_EQ(tooBig.exitCode, 1);
    EXPECT_EQ(tooBig.err, "olvane-cli: Maximum message size is 256.\n");
    // Neither the memory run nor the refused modbus run sent any main-test request.
    EXPECT_TRUE(board.MainTestCodes().empty());
}

TEST(CliBoardTest, CtrlCStopsTheBoardsTestBeforeLeavingTheMode)
{
    const struct {
        const char* name;
        std::vector<std::string> options;
        const char* running; // a line shown while the test runs
        uint32_t mode;
        // The stop is the main-test request whose first byte equals stopCode, as isStop below
        // checks.
        int stopCommand, stopCode; // the stop request: CMD_MEMORY_TEST type 3, or CMD_MAIN_TEST's code
    } rows[] = {
        {"memory", {"--iterations", "1000000"}, "Progress: ", 1, kMemoryTest, 3},
        {"modbus-loopback", {"--iterations", "9999999"}, "Status: Testing", 8, kMainTest, 24},
        {"sdcard", {"--iterations", "1000000"}, "Result: Testing", 9, kMainTest, 28},
        {"usb-drive", {"--iterations", "60000"}, "Status: Testing", 10, kMainTest, 33},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SimMain board(std::string("sigint-") + row.name);
        std::vector<std::string> args{"test", row.name, "-d", board.Device()};
        args.insert(args.end(), row.options.begin(), row.options.end());
        // The CLI starts without waiting, so it can be signalled while the board's test is in
        // progress.
        CStartedProcess cli(CliArgs(args));
        // The running line proves the test started before SIGINT is sent. Without it, the signal
        // could land before the start request and no stop would be expected.
        ASSERT_TRUE(cli.WaitForOutput(row.running, 10000));
        cli.Signal(SIGINT);
        const ProcessResult r = cli.Wait();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "olvane-cli: interrupted\n");
        EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{row.mode, 0}));
        // The stop went out after the start and before the mode was left.
        const std::vector<TracedFrame> received = board.Received();
        int stopAt = -1, leaveAt = -1;
        for (int i = 0; i < static_cast<int>(received.size()); ++i) {
            const TracedFrame& f = received[i];
            // A memory stop is a memory-test payload longer than 16 bytes with 3 at byte 16. A
            // main-test stop has the row's code in byte 0 and, except for code 28, a zero word at
            // offset 32.
            const bool isStop = f.number == row.stopCommand && !f.payload.empty() &&
                                (row.stopCommand == kMemoryTest ? f.payload.size() > 16 && f.payload[16] == 3
                                                                : f.payload[0] == row.stopCode &&
                                                                      (row.stopCode == 28 || U32(f.payload, 32) == 0));
            // Only the first stop frame is recorded.
            if (isStop && stopAt < 0)
                stopAt = i;
            // leaveAt is overwritten on each match, so it ends at the last frame that set mode 0.
            if (f.number == kSetTestMode && U32(f.payload) == 0)
                leaveAt = i;
        }
        EXPECT_GE(stopAt, 0) << "the board's test was stopped";
        // Together with the Modes check above, this proves the order start, stop, leave.
        EXPECT_LT(stopAt, leaveAt) << "before the test mode was left";
    }
}

TEST(CliBoardTest, EthernetPingsTheBoardsAddressAndCardSlotsShowEverySlot)
{
    SimMain board("comm");
    // Where echo sockets are not allowed, the Ethernet part is skipped without failing, and only
    // the card slots are checked.
    if (EchoSocketAllowed()) {
        const ProcessResult r = RunProcess(CliArgs({"test", "ethernet", "-d", board.Device()}));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const char* line : {"IP Address: 127.0.0.1", "Subnet Mask: 255.0.0.0", "Status: Success!"})
            EXPECT_TRUE(Contains(r.out, std::string(line) + "\n")) << line << " in:\n" << r.out;
        EXPECT_TRUE(board.Modes().empty()) << "the Ethernet test has no test mode";
    }
    const ProcessResult slots =
        RunProcess(CliArgs({"test", "card-slots", "-d", board.Device(), "--slot", "3", "--reset", "on"}));
    EXPECT_EQ(slots.exitCode, 0) << slots.err;
    for (const char* line : {"Card Slot: 1", "Card Slot: 3", "Reset: on", "Card Slot Status: Card is Reset", "1: Sensor",
                             "3: Relay", "5: Empty", "8: Empty"})
        EXPECT_TRUE(Contains(slots.out, std::string(line) + "\n")) << line << " in:\n" << slots.out;
    // The card-slot run is the only one here that changes the test mode, so the trace holds just
    // its enter and leave.
    EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{6, 0}));
    // Two main-test requests go out, the select (19) first.
    EXPECT_EQ(board.MainTestCodes(), (std::vector<int>{19, 20}));
    const auto select = board.Payloads(kMainTest).at(0);
    // Slots are numbered from 0 on the wire, so --slot 3 arrives as 2 in the word at offset 40.
    EXPECT_EQ(U32(select, 40), 2u) << "slot 3 is number 2";
}

} // namespace
