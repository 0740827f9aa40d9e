// olvane-cli test NAME as a factory script runs it, against olvane-sim processes and the
// in-process simulated boards: the test mode entered and left on every way out (done, a refused
// or failed enter, the board dropping out, Ctrl-C, SIGTERM, a lost connection), the exit codes,
// what each test prints and the bytes each test sends.
#include <gtest/gtest.h>

#include <algorithm>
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

// Per-process folder, made at start-up because the simulator sockets and traces are written there
// before any CLI run.
const std::string kDataDir = "/tmp/olvane-cli-hwtest-" + std::to_string(::getpid());
struct DataDirCleanup {
    DataDirCleanup() { std::filesystem::create_directories(kDataDir); }
    ~DataDirCleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(kDataDir, ec);
    }
} s_cleanup;

// The command number whose payload is the requested test mode; ModesSent collects its first u32.
constexpr int kSetTestMode = 3;

std::string TestFile(const std::string& name) { return kDataDir + "/" + name; }

std::vector<std::string> CliArgs(std::vector<std::string> args)
{
    args.insert(args.begin(), {OLVANE_CLI_PATH, "--data-dir", kDataDir});
    return args;
}

ProcessResult Cli(std::vector<std::string> args) { return RunProcess(CliArgs(std::move(args))); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// std::getline drops the final newline, so output ending in "\n" gives no empty last line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Reads four bytes at `at` in host byte order; a payload too short for them reads as 0, not past
// its end.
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
    // TracedFrames parses the trace with the framing chosen by `hid`; only frames of the wanted
    // direction and command number are kept, in trace order.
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
    // The board kind as given to olvane-sim; only "main" is treated as a HID board.
    std::string kind;
    // The simulator's own trace, so frames it received are its rx side, read with tx false in
    // Modes().
    std::string trace;
    std::unique_ptr<CSimProcess> process;
    bool hid() const { return kind == "main"; }
    // A main board is reached through its socket with a "unix:" prefix; other kinds use the device
    // name the process reports as it stands.
    std::string Device() const { return hid() ? "unix:" + process->Device() : process->Device(); }
    // What the board received.
    std::vector<uint32_t> Modes() const { return ModesSent(trace, hid(), false); }

    // Starts olvane-sim with its trace and, for a main board, a socket under the data folder;
    // `name` keeps files of different tests apart. The process is destroyed with the SimBoard.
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

// Usage errors must exit 2 before any board is opened, so the "-d sim:main" rows never reach a
// board.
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
        // Names the row by the test name when there is one, or by "test" alone.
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
        // Skipping the first four characters drops "sim:", so "sim:main" gives
        // "main-leds-trace.txt".
        const std::string trace = TestFile(std::string(row.device + 4) + "-leds-trace.txt");
        const ProcessResult r =
            RunProcess({OLVANE_CLI_PATH, "--data-dir", kDataDir, "--trace", trace, "test", "leds", "-d", row.device, "--set", "5"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The running board's LEDs first (all lit, no error), then what changed.
        EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"Heartbeat: on", "Fault: off", "Communication: on"}))
            << r.out;
        // Mode 2 entered, then 0 sent to leave, and exactly one LED payload carrying the value of
        // --set (5).
        EXPECT_EQ(ModesSent(trace, row.hid), (std::vector<uint32_t>{2, 0}));
        const auto leds = Payloads(trace, row.hid, 7, true);
        ASSERT_EQ(leds.size(), 1u);
        EXPECT_EQ(U32(leds[0]), 5u);
    }
    // All on: every bit of the u32, the three LEDs lit; JSON lines.
    const ProcessResult r = Cli({"test", "leds", "-d", "sim:relay", "--set", "FFFFFFFF", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // After the three running LEDs comes one line per LED that changed; with every bit set only
    // Fault differs from what was first shown.
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{R"({"control":"Heartbeat","value":true})",
                                                      R"({"control":"Fault","value":false})",
                                                      R"({"control":"Communication","value":true})",
                                                      R"({"control":"Fault","value":true})"}));
}

TEST(CliHardwareTest, CtrlCAndSigtermLeaveTheTestModeBeforeTheProgramEnds)
{
    // Run once per signal, each with a fresh simulator, so the mode history of one run cannot pass
    // for the other.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        SimBoard board("main", {}, "signal-" + std::to_string(signal));
        ASSERT_FALSE(board.process->Device().empty());
        CStartedProcess cli(CliArgs({"test", "leds", "-d", board.Device(), "--set", "2", "--hold", "60"}));
        // Waiting for the value read back makes sure the signal arrives during the 60 s hold, not
        // before the mode is entered.
        ASSERT_TRUE(cli.WaitForOutput("Fault: on", 10000)) << "set and read back";
        const auto stopped = std::chrono::steady_clock::now();
        cli.Signal(signal);
        const ProcessResult r = cli.Wait();
        // Well under the 60 s hold, so the signal ended the hold rather than the hold running out.
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "olvane-cli: interrupted\n");
        // The board's own trace, not the CLI's, proves the leave request (0) was received before
        // the CLI exited.
        EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{2, 0})) << "the board was taken out of the mode";
    }
}

TEST(CliHardwareTest, ABoardThatDropsOutOfTheModeFailsTheTestWithItsText)
{
    // The simulator leaves the test mode by itself; the CLI must report the board's text and still
    // send 0.
    SimBoard board("sensor", {"--fault", "test-exit:700"}, "drop");
    const ProcessResult r = Cli({"test", "leds", "-d", board.Device(), "--set", "1", "--hold", "10"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "olvane-cli: Firmware exited test mode. Will exit dialog.\n");
    EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{2, 0})) << "leaving is still requested";
}

TEST(CliHardwareTest, ABoardThatDoesNotFollowFailsTheEnterAndIsToldToLeave)
{
    // The relay simulator never reports the requested test state, so entering fails; the CLI still
    // sends 0 after the failed enter.
    SimBoard board("relay", {"--test-state-delay", "never"}, "never");
    const ProcessResult r = Cli({"test", "leds", "-d", board.Device(), "--set", "1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "olvane-cli: Failed to enter test mode\n");
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{2, 0}));
}

TEST(CliHardwareTest, ALostConnectionFailsTheTestAndTheBoardLeavesOnceItIsBack)
{
    // The simulator drops the connection during the hold; the leave request (0) still appears in
    // the board's trace, received after the connection is back.
    SimBoard board("main", {"--fault", "unplug:800@after=2500"}, "unplug");
    const ProcessResult r = Cli({"test", "leds", "-d", board.Device(), "--set", "1", "--hold", "20"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "olvane-cli: Communication lost with device\n");
    EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{2, 0}));
}

// One run against an in-process simulated board, with the PC's trace.
struct TracedRun {
    ProcessResult result;
    std::string trace;
    bool hid;
    std::vector<std::vector<uint8_t>> Sent(int command) const { return Payloads(trace, hid, command, true); }
};

TracedRun RunTraced(const std::string& name, std::vector<std::string> args)
{
    TracedRun run;
    run.trace = TestFile(name + "-trace.txt");
    // Removes any file left under this name so only this run's frames are read.
    std::filesystem::remove(run.trace);
    // The framing of the trace follows the board: only sim:main is read as HID.
    run.hid = std::find(args.begin(), args.end(), "sim:main") != args.end();
    args.insert(args.begin(), {"--trace", run.trace});
    run.result = Cli(args);
    return run;
}

// The length is clamped to the payload size, so a short payload gives a shorter result instead of
// reading past its end.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& p, std::size_t n) { return {p.begin(), p.begin() + std::min(n, p.size())}; }

TEST(CliHardwareTest, RelayTestsSendTheirFormAndShowTheLists)
{
    constexpr int kSetRelays = 8;
    // Relay card: list 3 is bit 2 of the 4-byte form.
    TracedRun r = RunTraced("relays", {"test", "relays", "-d", "sim:relay", "--set", "3"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    ASSERT_EQ(r.Sent(kSetRelays).size(), 1u);
    EXPECT_EQ(r.Sent(kSetRelays)[0], (std::vector<uint8_t>{4, 0, 0, 0}));
    EXPECT_EQ(Lines(r.result.out).back(), "3: Activated");
    EXPECT_TRUE(Contains(r.result.out, "1: Inactive\n"));
    // Mode 4 entered and left; the relay card is not HID.
    EXPECT_EQ(ModesSent(r.trace, false), (std::vector<uint32_t>{4, 0}));

    // Main board: system relay 3-1 is bit 16, R2 bit 1 of byte 8.
    r = RunTraced("system-relays", {"test", "system-relays", "-d", "sim:main", "--set", "3-1,R2"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    ASSERT_EQ(r.Sent(kSetRelays).size(), 1u);
    EXPECT_EQ(Prefix(r.Sent(kSetRelays)[0], 9), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 0, 0, 2}));
    EXPECT_TRUE(Contains(r.result.out, "3-1: Activated\nR2: Activated\n")) << r.result.out;
    EXPECT_FALSE(Contains(r.result.out, "6-1:")) << "slot 6 holds no relay card";

    // A relay the board does not have is refused before anything is switched; the mode is left.
    r = RunTraced("system-relays-absent", {"test", "system-relays", "-d", "sim:main", "--set", "3-1,6-1"});
    // The absent relay is found before any relay payload is sent, yet mode 4 is still entered and
    // left.
    EXPECT_EQ(r.result.exitCode, 1);
    EXPECT_EQ(r.result.err, "olvane-cli: system relay 6-1 is not present on this board\n");
    EXPECT_TRUE(r.Sent(kSetRelays).empty());
    EXPECT_EQ(ModesSent(r.trace, true), (std::vector<uint32_t>{4, 0}));
}

TEST(CliHardwareTest, McuPinsSetValueAndMaskAndShowThePinsAfterTheAnswer)
{
    constexpr int kSetMcuPins = 6;
    // "--value 800" is read as hexadecimal like "--mask 0x800", so both u32s of the payload are
    // 0x800.
    TracedRun r = RunTraced("mcu-pins", {"test", "mcu-pins", "-d", "sim:main", "--value", "800", "--mask", "0x800"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    ASSERT_EQ(r.Sent(kSetMcuPins).size(), 1u);
    EXPECT_EQ(U32(r.Sent(kSetMcuPins)[0], 0), 0x800u);
    EXPECT_EQ(U32(r.Sent(kSetMcuPins)[0], 4), 0x800u);
    EXPECT_TRUE(Contains(r.result.out, "Cardslot Boot0: on\n")) << r.result.out;
    EXPECT_TRUE(Contains(r.result.out, "Input SD Card Detect: on\n")) << r.result.out;
    // Mode 3 for the pin test, then 0.
    EXPECT_EQ(ModesSent(r.trace, true), (std::vector<uint32_t>{3, 0}));

    // Bit 14 is no output pin of a main board.
    r = RunTraced("mcu-pins-bad", {"test", "mcu-pins", "-d", "sim:main", "--value", "0", "--mask", "4000"});
    EXPECT_EQ(r.result.exitCode, 1);
    EXPECT_TRUE(Contains(r.result.err, "--mask 0x4000 names pins that are not outputs of this board")) << r.result.err;
    EXPECT_TRUE(r.Sent(kSetMcuPins).empty());
    // --value without --mask is a usage error.
    EXPECT_EQ(Cli({"test", "mcu-pins", "-d", "sim:main", "--value", "1"}).exitCode, 2);
}

TEST(CliHardwareTest, PeripheralsSendTheRequestsAndShowWhatTheBoardReports)
{
    constexpr int kMainTest = 37, kSensorTest = 39;
    TracedRun r = RunTraced("peripherals-main",
                            {"test", "peripherals", "-d", "sim:main", "--speaker", "440:60", "--ovp", "pulse", "--buzzer", "on"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    const auto requests = r.Sent(kMainTest);
    ASSERT_EQ(requests.size(), 3u);
    // The requests go out in a fixed order, OVP, speaker, buzzer, not in the order of the options.
    EXPECT_EQ(requests[0][0], 10) << "OVP reset first";
    // The speaker request carries volume 60 in byte 3 and frequency 440 = 0x01B8 as little-endian
    // bytes 0xB8 0x01 at offsets 10 and 11.
    EXPECT_EQ(Prefix(requests[1], 12), (std::vector<uint8_t>{4, 0, 0, 60, 0, 0, 0, 0, 0, 0, 0xB8, 0x01}));
    EXPECT_EQ(requests[2][0], 14);
    EXPECT_TRUE(Contains(r.result.out, "OVP Reset: Pulsing\nSpeaker Volume: 60\nSpeaker Frequency: 440\nBuzzer: On\n"))
        << r.result.out;
    EXPECT_EQ(ModesSent(r.trace, true), (std::vector<uint32_t>{5, 0}));

    r = RunTraced("peripherals-sensor", {"test", "peripherals", "-d", "sim:sensor", "--dac", "7=8192", "--switch", "2=on"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    ASSERT_EQ(r.Sent(kSensorTest).size(), 2u);
    // The DAC request carries channel 7 in byte 1 and 8192 = 0x2000 as little-endian bytes 0x00
    // 0x20, in a 16-byte payload.
    EXPECT_EQ(r.Sent(kSensorTest)[0], (std::vector<uint8_t>{3, 7, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Prefix(r.Sent(kSensorTest)[1], 2), (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(Contains(r.result.out, "LEL Current Control 4: 8192\nLEL O2 Offset 3 switch: on\n")) << r.result.out;

    // Options of the other board are refused with the reason; so are values out of range.
    EXPECT_EQ(Cli({"test", "peripherals", "-d", "sim:sensor", "--buzzer", "on"}).exitCode, 1);
    const struct {
        const char* option;
        const char* value;
    } bad[] = {{"--backlight", "150"}, {"--speaker", "440"}, {"--play", "440:0"}, {"--dac", "12=1"}, {"--switch", "1=maybe"}};
    for (const auto& row : bad) {
        const ProcessResult u = Cli({"test", "peripherals", "-d", "sim:main", row.option, row.value});
        EXPECT_EQ(u.exitCode, 2) << row.option << " " << row.value;
        // Each refusal must name the option it rejects.
        EXPECT_TRUE(Contains(u.err, row.option)) << u.err;
    }
}

TEST(CliHardwareTest, LelCurrentRestoresDefaultsAndPrintsTheSampleTable)
{
    constexpr int kSetLelCurrent = 57;
    TracedRun r = RunTraced("lel-current", {"test", "lel-current", "-d", "sim:sensor", "--defaults", "--read"});
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    ASSERT_EQ(r.Sent(kSetLelCurrent).size(), 1u);
    // The expected payload is 28 bytes with byte 0 set to 3 and the rest zero.
    std::vector<uint8_t> defaults(28, 0);
    defaults[0] = 3;
    EXPECT_EQ(r.Sent(kSetLelCurrent)[0], defaults) << "code 3, every other field 0";
    EXPECT_TRUE(Contains(r.result.out, "PID Sample Interval: 100\n")) << r.result.out;
    int samples = 0;
    for (const std::string& line : Lines(r.result.out))
        samples += line.rfind("Sensor ", 0) == 0;
    EXPECT_EQ(samples, 40);
    EXPECT_TRUE(Contains(r.result.out, "Sensor 4 9: Time -900 PWM ")) << r.result.out;
    // This test runs without a test mode, so no kSetTestMode frame may appear.
    EXPECT_TRUE(ModesSent(r.trace, false).empty()) << "no test mode";
}

TEST(CliHardwareTest, CtrlCLeavesTheModeOfEveryTest)
{
    const struct {
        const char* kind;
        std::vector<std::string> args;
        const char* shown;
        // The mode each test enters; the board must have received it and then 0.
        uint32_t mode;
    } rows[] = {
        {"relay", {"test", "relays", "--set", "1"}, "1: Activated", 4},
        {"main", {"test", "system-relays", "--set", "7-8"}, "7-8: Activated", 4},
        {"sensor", {"test", "mcu-pins", "--value", "0", "--mask", "1"}, "TOX Gain Enable 1: off", 3},
        {"main", {"test", "peripherals", "--strobe", "on"}, "Strobe: on", 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args[1]);
        // Each row gets its own simulator, named by the test, so traces and sockets do not
        // collide.
        SimBoard board(row.kind, {}, "int-" + row.args[1]);
        ASSERT_FALSE(board.process->Device().empty());
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"-d", board.Device(), "--hold", "60"});
        CStartedProcess cli(CliArgs(args));
        // The row's shown line appears once the test's setting has been made, so SIGINT lands
        // during the hold.
        ASSERT_TRUE(cli.WaitForOutput(row.shown, 10000));
        cli.Signal(SIGINT);
        const ProcessResult r = cli.Wait();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "olvane-cli: interrupted\n");
        EXPECT_EQ(board.Modes(), (std::vector<uint32_t>{row.mode, 0}));
    }
}

} // namespace
