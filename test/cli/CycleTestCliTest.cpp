// olvane-cli cycle-test as a factory script runs it: documents written and read back byte for
// byte, the start rules refusing before any board is touched, a run against olvane-sim to its
// end, and a relay run on a simulated relay card canceled by SIGTERM.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "protocol/CommandSet.h"
#include "test/support/SimProcess.h"
#include "test/support/TestProcess.h"

using namespace std::chrono_literals;

namespace {

// Each test process gets its own folder named after its pid, so test binaries running side by side
// do not share documents, traces or the data dir.
const std::string kDir = "/tmp/olvane-cycle-cli-" + std::to_string(::getpid());
// A static instance creates the folder before any test runs and removes it, with its contents, at
// exit; remove_all takes an error_code so a failure there cannot throw out of a destructor.
struct DirCleanup {
    DirCleanup() { std::filesystem::create_directories(kDir); }
    ~DirCleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(kDir, ec);
    }
} s_dir;

// Puts the binary and a --data-dir inside the scratch folder ahead of the given arguments, so
// element 0 is the path that RunProcess and execv start.
std::vector<std::string> CliArgs(std::vector<std::string> args)
{
    args.insert(args.begin(), {OLVANE_CLI_PATH, "--data-dir", kDir + "/data"});
    return args;
}

ProcessResult Cli(std::vector<std::string> args) { return RunProcess(CliArgs(std::move(args))); }

// Packs each value as four little-endian bytes, two's complement for negatives: {30} gives 1E 00
// 00 00 and {-25} gives E7 FF FF FF.
std::string Bytes(std::initializer_list<int32_t> values)
{
    std::string out;
    for (int32_t v : values)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF));
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The 32-bit payloads of one command in olvane-sim's trace ("<ms> rx <hex bytes>" for what the
// card received: command, type, u16 length, payload).
std::vector<uint32_t> ReceivedPayloads(const std::string& tracePath, uint8_t command)
{
    std::vector<uint32_t> out;
    std::istringstream in(ReadFile(tracePath));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string ms, direction;
        fields >> ms >> direction;
        // Only frames the card received count; the sim's own replies are skipped.
        if (direction != "rx")
            continue;
        std::vector<uint32_t> bytes;
        for (std::string hex; fields >> hex;)
            bytes.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
        // Lines too short to hold the header and a 32-bit payload are skipped; bytes 4 to 7 are
        // joined low byte first, so 01 00 00 00 becomes 1.
        if (bytes.size() >= 8 && bytes[0] == command)
            out.push_back(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
    }
    return out;
}

// olvane-cli started in the background with stdout and stderr in files.
struct BackgroundCli {
    pid_t pid = -1;
    std::string out = kDir + "/bg-out.txt";
    std::string err = kDir + "/bg-err.txt";

    explicit BackgroundCli(std::vector<std::string> args)
    {
        // The argument strings are built before fork, so the child only has to point into them.
        const std::vector<std::string> argv = CliArgs(std::move(args));
        pid = ::fork();
        if (pid == 0) {
            // Both files are truncated on each start and every instance uses the same two paths,
            // so reading them shows only the latest background run.
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(o, STDOUT_FILENO);
            ::dup2(e, STDERR_FILENO);
            std::vector<char*> raw;
            for (const std::string& a : argv)
                raw.push_back(const_cast<char*>(a.c_str()));
            // execv needs a null-terminated array; if it returns, the child leaves through
            // _exit(127), which skips the static destructors, such as the folder cleanup, that a
            // normal exit would run in the copied process.
            raw.push_back(nullptr);
            ::execv(raw[0], raw.data());
            ::_exit(127);
        }
    }
    // The exit status, or -1 when it did not exit by itself within `limit`.
    int Wait(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // WNOHANG polls without blocking; a reaped child sets pid to -1 so the destructor
            // sends nothing to a reused pid, and a death by a signal also returns -1.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }
    ~BackgroundCli()
    {
        // A child still running after a timeout or a failed assertion is killed and reaped, so no
        // process outlives the test.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    // done is checked before the deadline, so a condition already true returns true even with a
    // zero limit; otherwise it polls every 50 ms.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

TEST(CycleTestCli, NewWritesTheDocumentsBytes)
{
    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::string bytes;
    };
    // Each document is its int32 fields after a leading 1: relay files hold days, hours, minutes,
    // rate and order, the other kinds days, hours and minutes. Options left out default to 0 days,
    // 1 hour and 0 minutes, plus rate 1 and order 0 for relay, and -o gets the kind's extension
    // unless it already has it.
    const Case cases[] = {
        {{"relay", "-o", kDir + "/r", "--days", "3", "--hours", "5", "--minutes", "7", "--rate", "4", "--order", "2"},
         kDir + "/r.QelRelayTest", Bytes({1, 3, 5, 7, 4, 2})},
        {{"main", "-o", kDir + "/m.QelMainTest"}, kDir + "/m.QelMainTest", Bytes({1, 0, 1, 0})},
        {{"sensor", "--minutes", "30", "--hours", "0", "-o", kDir + "/s"}, kDir + "/s.QelSensorTest",
         Bytes({1, 0, 0, 30})},
        {{"wireless", "-o", kDir + "/w", "--days", "30"}, kDir + "/w.QelWirelessTest", Bytes({1, 30, 1, 0})},
        {{"relay", "-o", kDir + "/d"}, kDir + "/d.QelRelayTest", Bytes({1, 0, 1, 0, 1, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {"cycle-test", "new"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessResult r = Cli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // stdout is exactly the path written, with its extension, on one line.
        EXPECT_EQ(r.out, c.file + "\n");
        EXPECT_EQ(ReadFile(c.file), c.bytes);
    }
    const ProcessResult shown = Cli({"cycle-test", "show", kDir + "/r.QelRelayTest", "--json"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    // durationMs adds up the fields: 3 days are 259200000, 5 hours 18000000 and 7 minutes 420000,
    // 277620000 in all.
    EXPECT_EQ(shown.out,
              "{\"kind\":\"relay\",\"days\":3,\"hours\":5,\"minutes\":7,\"rate\":4,\"order\":2,\"durationMs\":277620000}\n");
}

TEST(CycleTestCli, UsageErrors)
{
    // No subcommand, an unknown kind, new without -o, --rate for a kind without one, a word for a
    // number, 4294967296 one past what 32 bits hold, run without a file, and an unknown option.
    const std::vector<std::string> cases[] = {
        {"cycle-test"},
        {"cycle-test", "new", "lamp", "-o", kDir + "/x"},
        {"cycle-test", "new", "main"},
        {"cycle-test", "new", "main", "-o", kDir + "/x", "--rate", "2"},
        {"cycle-test", "new", "relay", "-o", kDir + "/x", "--days", "two"},
        {"cycle-test", "new", "relay", "-o", kDir + "/x", "--days", "4294967296"},
        {"cycle-test", "run"},
        {"cycle-test", "run", kDir + "/m.QelMainTest", "--bogus"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // rfind at 0 checks for a prefix: every message starts with the program name.
        EXPECT_EQ(r.err.rfind("olvane-cli: ", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // None of the refused new commands left a document behind.
    EXPECT_FALSE(std::filesystem::exists(kDir + "/x.QelMainTest"));
    EXPECT_FALSE(std::filesystem::exists(kDir + "/x.QelRelayTest"));
}

// What the start rules and the file checks refuse, before any board is opened (the device
// named does not exist).
TEST(CycleTestCli, RunRefusesWhatTheProgramRefuses)
{
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
    };
    // zero adds up to 0; negative is 1 day minus 25 hours, below zero; norate is a relay file with
    // rate 0; v2 leads with 2; short is a relay file with only four fields; soak.bin has no known
    // extension. A run that reached the port would fail on its missing device instead.
    const Case cases[] = {
        {"zero.QelMainTest", Bytes({1, 0, 0, 0}), "olvane-cli: Enter the Test Duration.\n"},
        {"negative.QelSensorTest", Bytes({1, 1, -25, 0}), "olvane-cli: Enter the Test Duration.\n"},
        {"norate.QelRelayTest", Bytes({1, 0, 1, 0, 0, 0}), "olvane-cli: Select the Relay Change Rate\n"},
        {"v2.QelMainTest", Bytes({2, 0, 1, 0}), ""},
        {"short.QelRelayTest", Bytes({1, 0, 1, 0}), ""},
        {"soak.bin", Bytes({1, 0, 1, 0}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = kDir + "/" + c.name;
        WriteFile(path, c.bytes);
        const ProcessResult r = Cli({"cycle-test", "run", path, "-d", kDir + "/no-such-port"});
        EXPECT_EQ(r.exitCode, 1);
        // Format refusals begin with the path and the reader's text, while duration and rate
        // refusals are the whole of stderr.
        if (c.message.empty())
            EXPECT_EQ(r.err.rfind("olvane-cli: " + path + ": Unexpected file format.", 0), 0u) << r.err;
        else
            EXPECT_EQ(r.err, c.message);
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

// A one-minute test on a main board in an olvane-sim process runs to its end: a progress line at
// the start, the finished text last, exit 0.
TEST(CycleTestCli, RunFinishesAfterItsDuration)
{
    CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "main"});
    ASSERT_FALSE(sim.Device().empty());
    const std::string file = kDir + "/minute.QelMainTest";
    ASSERT_EQ(Cli({"cycle-test", "new", "main", "-o", file, "--hours", "0", "--minutes", "1"}).exitCode, 0);
    const auto started = std::chrono::steady_clock::now();
    // The sim's socket is named with the unix: prefix here; with --json each event is one JSON
    // object per line.
    const ProcessResult r = Cli({"cycle-test", "run", file, "-d", "unix:" + sim.Device(), "--json"});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The run lasts at least its one minute of duration.
    EXPECT_GE(took, 60s);
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // Only the opening progress line comes before the end event in this one-minute run.
    EXPECT_EQ(lines[0], "{\"event\":\"progress\",\"percent\":0,\"remainingSeconds\":60,\"text\":\"0% done. 0:01:00 left\"}");
    EXPECT_EQ(lines[1], "{\"event\":\"end\",\"how\":\"finished\",\"text\":\"Test finised after 0:01:00\"}");
}

// SIGTERM cancels a relay run: the card saw the relay test mode entered, its relays changed one
// after another each second, and the mode left; the canceled text is the last line, exit 1.
TEST(CycleTestCli, SigtermCancelsARelayRunAndTheCardLeavesItsTestMode)
{
    const std::string trace = kDir + "/relay-trace.txt";
    // --trace makes the sim log every frame it receives, which ReceivedPayloads reads while the
    // run goes on.
    CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "relay", "--trace", trace});
    ASSERT_FALSE(sim.Device().empty());
    const std::string file = kDir + "/relays.QelRelayTest";
    // Rate 1 and order 0 on the default one-hour duration, which is where the 1:00:00 line below
    // comes from.
    ASSERT_EQ(Cli({"cycle-test", "new", "relay", "-o", file, "--rate", "1", "--order", "0"}).exitCode, 0);
    BackgroundCli run({"cycle-test", "run", file, "-d", sim.Device()});
    // Three relay changes show the run is cycling before it is signaled; the 15 s limit ends the
    // wait for a run that never starts.
    ASSERT_TRUE(WaitUntil([&] { return ReceivedPayloads(trace, CMD_SET_RELAYS).size() >= 3; }, 15s))
        << ReadFile(run.err);
    ::kill(run.pid, SIGTERM);
    // Exit 1 within 10 s, rather than -1 for a timeout or a death by the signal itself, shows the
    // program handled SIGTERM.
    EXPECT_EQ(run.Wait(10s), 1) << ReadFile(run.err);

    const std::vector<uint32_t> relays = ReceivedPayloads(trace, CMD_SET_RELAYS);
    for (std::size_t i = 0; i < relays.size(); ++i)
        EXPECT_EQ(relays[i], 1u << (i % 8)) << i;
    // Exactly two test-mode commands, entering relay mode and leaving it, so the cancel still took
    // the card out of its mode.
    EXPECT_EQ(ReceivedPayloads(trace, CMD_SET_TEST_MODE), (std::vector<uint32_t>{TEST_MODE_RELAYS, TEST_MODE_NONE}));
    const auto lines = Lines(ReadFile(run.out));
    ASSERT_EQ(lines.size(), 2u) << ReadFile(run.out);
    // Without --json the lines are the plain texts; the cancel line is checked only up to the
    // minutes, since the seconds left depend on timing.
    EXPECT_EQ(lines[0], "0% done. 1:00:00 left");
    EXPECT_EQ(lines[1].rfind("Test canceled after 0% done. 0:59:", 0), 0u) << lines[1];
}

} // namespace
