// olvane-cli calibrate as a factory station runs it: the real program against olvane-sim in its
// own process. Adjustments that all pass, one that fails with the board's reason, channels that
// are refused before anything is sent, and the ways out (time-out, SIGINT) that still take the
// channels out of the procedure, as the simulator's trace shows; the 4-20 mA points and outputs.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "protocol/CommandSet.h"
#include "protocol/RecordBytes.h"
#include "test/support/SimProcess.h"
#include "test/support/TraceFile.h"
#include "test/support/TestProcess.h"

namespace {

// Runs olvane-cli calibrate against olvane-sim sensor or main boards in separate processes and
// checks the printed per-channel results against the calibration and operating-mode frames in the
// simulator's trace. Sim starts one board, and its helpers decode every received CMD_CALIBRATE and
// CMD_SET_OPERATING_MODE payload into records. Marked and Operations reduce those records to
// channel indices and operation codes, so each test can compare whole sequences. The adjustment,
// refusal, time-out, signal, and 4-20 mA tests each read the trace only after the CLI has exited.
// The directory name carries the process id, so concurrent runs never share files.
const std::string kDir = "/tmp/olvane-cli-calibrate-" + std::to_string(::getpid());

// Removal only: the directory is created lazily by File, and the error_code overload keeps a
// failed removal from throwing at exit.
struct DirCleanup {
    ~DirCleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(kDir, ec);
    }
} s_cleanup;

// Creating the directory on every call means any path handed out already has an existing parent.
std::string File(const std::string& name)
{
    std::filesystem::create_directories(kDir);
    return kDir + "/" + name;
}

std::vector<std::string> CliArgs(std::vector<std::string> args)
{
    // The CLI's data lives in a subdirectory, apart from the trace and socket files.
    args.insert(args.begin(), {OLVANE_CLI_PATH, "--data-dir", kDir + "/data"});
    return args;
}

ProcessResult Cli(std::vector<std::string> args) { return RunProcess(CliArgs(std::move(args))); }

// getline drops each newline, and a final newline adds no empty last line, so "a\nb\n" gives {"a",
// "b"}.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// An olvane-sim process with its trace; `Device()` is what olvane-cli opens.
struct Sim {
    // Only the "main" kind is given a socket and a "unix:" device, and the same flag is handed to
    // TracedFrames when reading the trace.
    bool hid;
    std::string trace;
    std::unique_ptr<CSimProcess> process;
    Sim(const std::string& kind, std::vector<std::string> args, const std::string& name)
        : hid(kind == "main"), trace(File(name + "-trace.txt"))
    {
        // The kind and trace options are placed ahead of the caller's options.
        args.insert(args.begin(), {"--kind", kind, "--trace", trace});
        if (hid)
            args.insert(args.end(), {"--socket", File(name + ".sock")});
        process = std::make_unique<CSimProcess>(OLVANE_SIM_PATH, args);
    }
    std::string Device() const { return hid ? "unix:" + process->Device() : process->Device(); }
    // What the board received of one command, in order.
    std::vector<std::vector<uint8_t>> Received(uint8_t command) const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const TracedFrame& f : TracedFrames(trace, hid))
            if (!f.tx && f.number == command)
                out.push_back(f.payload);
        return out;
    }
    std::vector<CALIBRATION_COMMAND> Calibrations() const
    {
        std::vector<CALIBRATION_COMMAND> out;
        for (const auto& p : Received(CMD_CALIBRATE))
            out.push_back(RecordFrom<CALIBRATION_COMMAND>(p));
        return out;
    }
    std::vector<OPERATING_MODE> Modes() const
    {
        std::vector<OPERATING_MODE> out;
        for (const auto& p : Received(CMD_SET_OPERATING_MODE))
            out.push_back(RecordFrom<OPERATING_MODE>(p));
        return out;
    }
};

// Returns zero-based indices of the flagged channels, so sensor channels "1,2" come back as {0,
// 1}.
std::vector<int> Marked(const CALIBRATION_COMMAND& c)
{
    std::vector<int> out;
    for (int i = 0; i < kMaxChannels; ++i)
        if (c.m_channels[i])
            out.push_back(i);
    return out;
}

std::vector<uint32_t> Operations(const std::vector<CALIBRATION_COMMAND>& commands)
{
    std::vector<uint32_t> out;
    for (const auto& c : commands)
        out.push_back(c.m_operation);
    return out;
}

// The min keeps the start iterator at or after begin(), so asking for more lines than exist
// returns all of them.
std::vector<std::string> Last(const std::vector<std::string>& lines, std::size_t n)
{
    return {lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end()};
}

// The adjustments below are bounded (--timeout 60) so that a procedure that never finishes fails
// the test instead of holding it for the default ten minutes.
TEST(CliCalibrate, EveryListedChannelPassesOnASensorCard)
{
    // --adjust-time sets how long the simulated adjustment runs, well within the 60 passed as
    // --timeout below.
    Sim sim("sensor", {"--adjust-time", "600"}, "pass");
    ASSERT_FALSE(sim.process->Device().empty());
    const ProcessResult r = Cli({"calibrate", "fresh-air", "-d", sim.Device(), "--channels", "1,2", "--timeout", "60"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const auto lines = Lines(r.out);
    // The per-channel results are the final lines, after the status changes.
    EXPECT_EQ(Last(lines, 2), (std::vector<std::string>{"1 Passed", "2 Passed"}));
    // Each change of a channel's status, as the dialog would show it.
    for (const char* line : {"1 Apply zero air if needed", "1 Adjusting Fresh Air", "2 Adjusting Fresh Air"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;

    // The calibrate mode for the listed channels, the procedure as the dialog runs it, its way
    // out, and the running mode again.
    const auto modes = sim.Modes();
    ASSERT_GE(modes.size(), 2u);
    // The mode before the last is the calibrate mode, since the last one returns the board to
    // running.
    const OPERATING_MODE& calibrate = modes[modes.size() - 2];
    EXPECT_EQ(calibrate.m_mode, uint32_t{OPERATING_MODE_CALIBRATE});
    // Listed channels 1 and 2 carry one channel mode, unlisted 3 and 4 another.
    EXPECT_EQ(std::vector<int>(calibrate.m_channelModes, calibrate.m_channelModes + 4), (std::vector<int>{5, 5, 2, 2}));
    EXPECT_EQ(modes.back().m_mode, uint32_t{OPERATING_MODE_RUNNING});
    const auto commands = sim.Calibrations();
    // The fresh-air sequence: the first command flags every channel, the second and last flag only
    // the listed ones, and the third carries the parameter checked below.
    EXPECT_EQ(Operations(commands), (std::vector<uint32_t>{1, 2, 3, 1}));
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(Marked(commands[0]), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Marked(commands[1]), (std::vector<int>{0, 1}));
    EXPECT_EQ(commands[2].m_parameter, 2000u);
    EXPECT_EQ(Marked(commands[3]), (std::vector<int>{0, 1}));
}

TEST(CliCalibrate, AScriptedFailureEndsWithItsReason)
{
    // "1B=2" scripts result 2 for channel 1B only, so 1A still passes.
    Sim sim("main", {"--adjust-time", "600", "--adjust-result", "1B=2"}, "fail");
    ASSERT_FALSE(sim.process->Device().empty());
    // The lowercase "1b" is accepted and reported as "1B".
    const ProcessResult r = Cli({"calibrate", "gas", "-d", sim.Device(), "--channels", "1A,1b", "--json", "--timeout", "60"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const auto lines = Lines(r.out);
    EXPECT_EQ(Last(lines, 2), (std::vector<std::string>{"{\"channel\":\"1A\",\"result\":0,\"text\":\"Passed\"}",
                                                        "{\"channel\":\"1B\",\"result\":2,\"text\":\"Sensor too weak\"}"}));
    // The reason once, never the blinking prompt after it.
    const std::string reason = "{\"channel\":\"1B\",\"step\":9,\"text\":\"Sensor too weak\"}";
    // Step 9 is where the failure reason is shown. Every line after it is checked to hold no
    // further "Apply Gas" prompt.
    const auto at = std::find(lines.begin(), lines.end(), reason);
    ASSERT_NE(at, lines.end()) << r.out;
    for (auto it = at + 1; it != lines.end(); ++it)
        EXPECT_EQ(it->find("Apply Gas"), std::string::npos) << *it;
    const auto commands = sim.Calibrations();
    // The gas sequence has four operations, unlike the 1, 2, 3, 1 of fresh air.
    EXPECT_EQ(Operations(commands), (std::vector<uint32_t>{1, 4, 5, 6}));
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[2].m_values[0], 50000) << "1A's own auto-calibration value";
    EXPECT_EQ(commands[3].m_parameter, 60000u);
    EXPECT_EQ(sim.Modes().back().m_mode, uint32_t{OPERATING_MODE_RUNNING});
}

TEST(CliCalibrate, AutocalValueGoesToEveryListedChannel)
{
    Sim sim("sensor", {"--adjust-time", "300"}, "autocal");
    // Sensor channels 2 and 3 sit at indices 1 and 2 of m_values.
    const ProcessResult r = Cli({"calibrate", "gas", "-d", sim.Device(), "--channels", "2,3", "--autocal", "12.5", "--timeout", "60"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto commands = sim.Calibrations();
    ASSERT_EQ(Operations(commands), (std::vector<uint32_t>{1, 4, 5, 6}));
    // 12.5 arrives as 12500 in each listed channel's slot.
    EXPECT_EQ(commands[2].m_values[1], 12500);
    EXPECT_EQ(commands[2].m_values[2], 12500);
}

// "all" is every channel that takes part, as Select All checks them, never a refusal of the
// ones that do not.
TEST(CliCalibrate, AllIsEveryChannelThatTakesPart)
{
    Sim sim("main", {"--adjust-time", "300"}, "all");
    const ProcessResult r = Cli({"calibrate", "fresh-air", "-d", sim.Device(), "--channels", "all", "--timeout", "60"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(Last(Lines(r.out), 13),
              (std::vector<std::string>{"1A Passed", "1B Passed", "1C Passed", "1D Passed", "2A Passed", "2B Passed",
                                        "2C Passed", "2D Passed", "4B Passed", "4C Passed", "6A Passed", "6B Passed",
                                        "6C Passed"}));
    const auto commands = sim.Calibrations();
    ASSERT_EQ(Operations(commands), (std::vector<uint32_t>{1, 2, 3, 1}));
    // Indices run four to a number: 1A is 0, 2A is 4, 4B is (4 - 1) × 4 + 1 = 13, and 6A is 20.
    EXPECT_EQ(Marked(commands[1]), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 13, 14, 20, 21, 22}));

    // With "all", the 4-20 mA input command reaches only the channels that have a transmitter in
    // use, which gives a single output line.
    const ProcessResult outputs =
        Cli({"calibrate", "420-input", "-d", sim.Device(), "--channels", "all", "--point", "4"});
    ASSERT_EQ(outputs.exitCode, 0) << outputs.err;
    ASSERT_EQ(Lines(outputs.out).size(), 1u) << outputs.out;
    EXPECT_EQ(Lines(outputs.out)[0].substr(0, 3), "2A ") << "the one 4-20 mA transmitter in use";
}

TEST(CliCalibrate, ChannelsThatDoNotTakePartAreRefusedBeforeAnythingIsSent)
{
    // No adjust time is given, since every row here must be refused before the board is asked for
    // anything.
    Sim sim("main", {}, "refused");
    const struct {
        const char* channels;
        const char* why;
        int exit;
    } rows[] = {
        {"1A,4A", "olvane-cli: channel 4A does not take part: its head is Modbus M2A\n", 1},
        {"3A", "olvane-cli: channel 3A does not take part: Not Installed\n", 1},
        {"4D", "olvane-cli: channel 4D does not take part: Not Used\n", 1},
        {"9A", "olvane-cli: there is no channel 9A on a main board\n", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channels);
        // Each refusal must leave stdout empty, with only the reason on stderr.
        const ProcessResult r = Cli({"calibrate", "fresh-air", "-d", sim.Device(), "--channels", row.channels});
        EXPECT_EQ(r.exitCode, row.exit);
        EXPECT_EQ(r.err, row.why);
        EXPECT_EQ(r.out, "");
    }
    // Across all four rows, the board saw neither a calibration command nor a mode change.
    EXPECT_TRUE(sim.Received(CMD_CALIBRATE).empty());
    EXPECT_TRUE(sim.Received(CMD_SET_OPERATING_MODE).empty());

    // Each of these argument sets names the device "sim:main" and must end with exit code 2.
    for (std::vector<std::string> args : {std::vector<std::string>{"fresh-air", "-d", "sim:main"},
                                          std::vector<std::string>{"fresh-air", "-d", "sim:main", "--channels", "1A",
                                                                   "--autocal", "5"},
                                          std::vector<std::string>{"gas", "-d", "sim:main", "--channels", "1A",
                                                                   "--autocal", "5 ppm"},
                                          std::vector<std::string>{"gas", "-d", "sim:main", "--channels", "1A",
                                                                   "--timeout", "0"},
                                          std::vector<std::string>{"420-output", "-d", "sim:main", "--channels", "1A",
                                                                   "--point", "4", "--pwm", "70000"},
                                          std::vector<std::string>{"420-input", "-d", "sim:main", "--channels", "2A"},
                                          std::vector<std::string>{"zero", "-d", "sim:main"}}) {
        args.insert(args.begin(), "calibrate");
        EXPECT_EQ(Cli(args).exitCode, 2) << args[1];
    }
    const ProcessResult pwm =
        Cli({"calibrate", "420-output", "-d", "sim:main", "--channels", "1A", "--point", "20", "--pwm", "70000"});
    // The message names the point given, here 20 mA.
    EXPECT_EQ(pwm.err, "olvane-cli: --pwm 70000: Please enter a valid 20 mA.\n");
}

// Timed out, the channels still leave the procedure and the board runs normally again.
TEST(CliCalibrate, ATimeOutStillLeavesTheProcedure)
{
    // The adjustment outlasts the 2 given as --timeout, so every channel times out.
    Sim sim("sensor", {"--adjust-time", "60000"}, "timeout");
    const ProcessResult r = Cli({"calibrate", "fresh-air", "-d", sim.Device(), "--channels", "2,4", "--timeout", "2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Last(Lines(r.out), 2), (std::vector<std::string>{"2 Timed out", "4 Timed out"}));
    const auto commands = sim.Calibrations();
    EXPECT_EQ(Operations(commands), (std::vector<uint32_t>{1, 2, 3, 1}));
    ASSERT_EQ(commands.size(), 4u);
    // The closing command still flags the listed channels 2 and 4, at indices 1 and 3.
    EXPECT_EQ(Marked(commands.back()), (std::vector<int>{1, 3}));
    EXPECT_EQ(sim.Modes().back().m_mode, uint32_t{OPERATING_MODE_RUNNING});
}

// Interrupted, the gas session ends and the board runs normally again.
TEST(CliCalibrate, SigintStillLeavesTheProcedure)
{
    // SIGTERM must behave like SIGINT. Each signal gets its own simulator and trace, so the checks
    // count one run only.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Sim sim("main", {"--adjust-time", "60000"}, "sigint" + std::to_string(signal));
        CStartedProcess cli(CliArgs({"calibrate", "gas", "-d", sim.Device(), "--channels", "1A"}));
        std::optional<std::string> line;
        // Reads until the adjusting line appears, or until ReadLine gives nothing within its 10000
        // wait.
        while ((line = cli.ReadLine(10000)) && *line != "1A Adjusting Gas") {
        }
        ASSERT_TRUE(line.has_value()) << "the adjustment started";
        cli.Signal(signal);
        const ProcessResult r = cli.Wait();
        EXPECT_EQ(r.exitCode, 1);
        // The only listed channel's final line records the interruption.
        EXPECT_EQ(Last(Lines(r.out), 1), std::vector<std::string>{"1A Interrupted"});
        const auto commands = sim.Calibrations();
        // The same four gas operations as a completed run, so the session is still closed.
        EXPECT_EQ(Operations(commands), (std::vector<uint32_t>{1, 4, 5, 6}));
        EXPECT_EQ(sim.Modes().back().m_mode, uint32_t{OPERATING_MODE_RUNNING});
    }
}

TEST(CliCalibrate, InputPointsAreTakenAndSaved)
{
    Sim sim("main", {}, "input");
    ProcessResult r = Cli({"calibrate", "420-input", "-d", sim.Device(), "--channels", "2A", "--point", "20", "--save"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    std::istringstream fields(lines[0]);
    std::string channel;
    int at4 = -1, at20 = -1;
    // The line holds the channel followed by its 4 mA and 20 mA counts, separated by spaces.
    fields >> channel >> at4 >> at20;
    EXPECT_EQ(channel, "2A");
    EXPECT_EQ(at4, 3277 + 4) << "the 4 mA point stays the board's";
    const auto writes = sim.Received(CMD_WRITE_420_INPUT_CALIBRATION);
    ASSERT_EQ(writes.size(), 1u);
    const auto record = RecordFrom<CALIBRATION_420>(writes[0]);
    // Channel 2A is entry 4, and it packs the 20 mA count in the high 16 bits over the 4 mA count
    // in the low 16 bits.
    EXPECT_EQ(record.m_entries[4], static_cast<uint32_t>(at20) << 16 | static_cast<uint32_t>(at4));
    EXPECT_EQ(record.m_entries[0], (16384u << 16) | 3277u) << "every other channel keeps its points";

    // 1A exists but has no transmitter in use, so it is refused with exit 1.
    r = Cli({"calibrate", "420-input", "-d", sim.Device(), "--channels", "1A", "--point", "4"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "olvane-cli: channel 1A has no 4-20 mA transmitter in use\n");
}

TEST(CliCalibrate, OutputsAreDrivenMeasuredAndReleased)
{
    Sim sim("sensor", {}, "output");
    ProcessResult r = Cli({"calibrate", "420-output", "-d", sim.Device(), "--channels", "1,3", "--point", "4", "--pwm",
                           "2979"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each driven channel reports its measured current, one line per channel, numbered as given.
    EXPECT_EQ(r.out, "1 4.00 mA\n3 4.00 mA\n");
    r = Cli({"calibrate", "420-output", "-d", sim.Device(), "--channels", "2", "--point", "20", "--pwm", "15000",
             "--save", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "{\"channel\":\"2\",\"pwm\":15000,\"current\":\"20.14 mA\"}\n");

    const auto commands = sim.Calibrations();
    // Three commands per run, all with operation 8. Commands 0 and 3 are not examined.
    ASSERT_EQ(commands.size(), 6u);
    EXPECT_EQ(Operations(commands), (std::vector<uint32_t>{8, 8, 8, 8, 8, 8}));
    // Run one drives channels 1 and 3 (indices 0 and 2) together, with the --pwm value in channel
    // 1's slot.
    EXPECT_EQ(Marked(commands[1]), (std::vector<int>{0, 2}));
    EXPECT_EQ(commands[1].m_values[0], 2979);
    EXPECT_TRUE(Marked(commands[2]).empty()) << "driving ends";
    EXPECT_EQ(Marked(commands[4]), (std::vector<int>{1}));
    EXPECT_EQ(commands[4].m_values[1], 15000);
    // Nothing is flagged in the last command, so the outputs are released before --save writes the
    // record.
    EXPECT_TRUE(Marked(commands[5]).empty()) << "driving ends before the save";
    const auto writes = sim.Received(CMD_WRITE_420_OUTPUT_CALIBRATION);
    ASSERT_EQ(writes.size(), 1u);
    const auto record = RecordFrom<CALIBRATION_420>(writes[0]);
    // Channel 2's entry now holds the 20 mA PWM of 15000 in its high 16 bits, from this run's
    // --save.
    EXPECT_EQ(record.m_entries[1] >> 16, 15000u);
    EXPECT_EQ(record.m_entries[1] & 0xFFFF, 2979u + 1);
    EXPECT_EQ(record.m_entries[0], (14895u << 16) | 2979u) << "every other channel keeps its points";
}

} // namespace
