// olvane-sim as a separate process: the device line on stdout, the main board over its
// socket, faults and the trace from the command line, a clean end on SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "links/HidSocketTransport.h"
#include "protocol/CommandSet.h"
#include "protocol/Frame.h"
#include "test/sim/SimClients.h"

// posix_spawn is given the test's own environment through environ.
extern char** environ;

namespace {

// One olvane-sim process with its stdout on a pipe.
class CSimProcess {
public:
    // args is taken by value because the program path is inserted into it, and argv points into
    // these strings, which must live until posix_spawn returns.
    explicit CSimProcess(std::vector<std::string> args)
    {
        int out[2];
        // If the pipe cannot be made, both m_pid and m_stdout stay -1.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child gets the write end as its stdout. The dup2 copy does not carry O_CLOEXEC,
        // while both original pipe ends close on exec.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        args.insert(args.begin(), OLVANE_SIM_PATH);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, OLVANE_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_stdout = out[0];
    }
    ~CSimProcess()
    {
        // Only a child not yet reaped by End or Wait is killed and reaped here, so no simulator
        // outlives its test.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_stdout >= 0)
            ::close(m_stdout);
    }
    // The next line on stdout, without its newline; empty after `timeoutMs`.
    std::string ReadLine(int timeoutMs = 5000)
    {
        std::string line;
        char c;
        // Reads one byte at a time, so nothing after the newline is taken from the pipe. The
        // timeout restarts for each byte, and a time-out or end of file drops the part of the line
        // already read.
        for (;;) {
            pollfd p{m_stdout, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0 || ::read(m_stdout, &c, 1) != 1)
                return {};
            if (c == '\n')
                return line;
            line += c;
        }
    }
    // Sends `signal` and returns the exit status, or -1.
    int End(int signal = SIGTERM)
    {
        ::kill(m_pid, signal);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        // A child ended by the signal itself counts as -1, so 0 means it handled the signal and
        // exited normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string ReadAll()
    {
        std::string all;
        char buf[4096];
        ssize_t n;
        // Reads until end of file, which comes only after the child has exited and its stdout is
        // closed.
        while ((n = ::read(m_stdout, buf, sizeof buf)) > 0)
            all.append(buf, static_cast<std::size_t>(n));
        return all;
    }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
};

std::string TempPath(const std::string& name)
{
    // The process id keeps the paths of concurrent runs apart; /tmp/ is used when gtest gives no
    // temporary folder.
    return (testing::TempDir().empty() ? std::string("/tmp/") : testing::TempDir()) + name + "-" +
           std::to_string(::getpid());
}

} // namespace

TEST(OlvaneSimProcess, MainBoardIdentityOverItsSocketThenACleanEnd)
{
    const std::string socket = TempPath("olvane-main.sock");
    const std::string trace = TempPath("olvane-main.trace");
    // The fault holds back the answer to command 1, which is checked below by the elapsed time of
    // at least 50 ms.
    CSimProcess sim({"--kind", "main", "--socket", socket, "--trace", trace, "--fault", "late:50@cmd=1"});
    // The first stdout line is the socket path, so the client connects only after the simulator
    // has printed it.
    ASSERT_EQ(sim.ReadLine(), socket);

    CHidClient pc(CHidSocketTransport::FromDeviceName("unix:" + socket));
    ASSERT_TRUE(pc.Open()) << strerror(errno);
    EXPECT_EQ(pc.Info().productId, 0x8002);
    uint8_t type = 0;
    const auto sent = std::chrono::steady_clock::now();
    const auto id = RecordFrom<DEVICE_IDENTITY>(pc.Exchange(CMD_READ_IDENTITY, {}, type));
    EXPECT_EQ(type, RSP_IDENTITY);
    EXPECT_EQ(id.m_deviceType, DEVICE_TYPE_MAIN);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(50)) << "the fault from the command line";

    // SIGTERM must end the process with status 0 and remove its socket file.
    EXPECT_EQ(sim.End(SIGTERM), 0);
    struct stat st {};
    EXPECT_NE(::lstat(socket.c_str(), &st), 0) << "the socket is removed at the end";

    std::ifstream lines(trace);
    std::string line, firstRx;
    int count = 0;
    // Counts the trace lines and keeps the first one with " rx " in it.
    while (std::getline(lines, line)) {
        ++count;
        if (firstRx.empty() && line.find(" rx ") != std::string::npos)
            firstRx = line;
    }
    EXPECT_GE(count, 3) << "declaration, the answer and pushed reports";
    EXPECT_NE(firstRx.find(" rx 02 01 00 00"), std::string::npos) << firstRx;
    std::remove(trace.c_str());
}

TEST(OlvaneSimProcess, CardPrintsItsPtyAndTakesFaultsAndOptionsFromTheCommandLine)
{
    CSimProcess sim({"--kind", "relay", "--fault", "error:6@cmd=25", "--clock-unset", "--test-state-delay", "never"});
    const std::string pty = sim.ReadLine();
    // rfind at position 0 checks that the line starts with /dev/pts/.
    ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;
    CCardClient pc(pty);
    ASSERT_TRUE(pc.IsOpen());
    const auto id = RecordFrom<DEVICE_IDENTITY>(pc.Record(CMD_READ_IDENTITY));
    EXPECT_EQ(id.m_deviceType, DEVICE_TYPE_RELAY);
    // Bit 0 of the identity flags must be clear when the clock is started unset.
    EXPECT_EQ(id.m_identityFlags & 1, 0) << "--clock-unset";
    // The injected fault answers this command with an error frame naming the command and code 6.
    EXPECT_EQ(pc.Exchange(CMD_READ_RELAY_CONFIGURATION),
              EncodeFrame(RSP_ERROR, std::vector<uint8_t>{CMD_READ_RELAY_CONFIGURATION, 6}));
    EXPECT_EQ(pc.Record(CMD_SET_TEST_MODE, U32Payload(TEST_MODE_LEDS)), std::vector<uint8_t>{CMD_SET_TEST_MODE});
    // Test mode is set, yet with --test-state-delay never the relay status must keep its test
    // state at 0 for the whole 300 ms.
    EXPECT_FALSE(WaitUntil([&] { return RecordFrom<RELAY_STATUS>(pc.Record(CMD_READ_RELAY_STATUS)).m_header.m_testState != 0; },
                           300))
        << "--test-state-delay never";
    EXPECT_EQ(sim.End(SIGINT), 0);
}

TEST(OlvaneSimProcess, HelpNamesEveryOptionAndFaultAndBadArgumentsAreRefused)
{
    CSimProcess help({"--help"});
    const std::string text = help.ReadAll();
    // Wait reaps the process after ReadAll has drained its output to end of file.
    EXPECT_EQ(help.Wait(), 0);
    for (const char* word : {"--kind", "--socket", "--trace", "--fault", "--clock-unset", "--status-period",
                             "--test-state-delay", "no-answer", "late:MS", "bad-checksum", "length-257", "wrong-type",
                             "error:CODE", "short", "restart", "hid-silence:MS", "report-length:N", "unplug",
                             "cmd=N", "nth=N", "after=MS"})
        EXPECT_NE(text.find(word), std::string::npos) << word;

    // Each of these argument lists must make the simulator exit with status 2, including the empty
    // list.
    for (std::vector<std::string> args : {std::vector<std::string>{"--kind", "toaster"},
                                          std::vector<std::string>{"--kind", "main", "--fault", "bad-checksum"},
                                          std::vector<std::string>{"--kind", "relay", "--socket", "/tmp/x"},
                                          std::vector<std::string>{}}) {
        CSimProcess bad(args);
        // The last argument labels a failing row; the empty row has no label.
        EXPECT_EQ(bad.Wait(), 2) << (args.empty() ? "" : args.back());
    }
}
