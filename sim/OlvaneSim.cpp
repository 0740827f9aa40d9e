// olvane-sim: a simulated main board, relay card or sensor card, or the main board's DFU boot
// loader, for the service tool to talk to. The first line on stdout is the device to open (the
// pty slave of a card, the socket of the main board or of the boot loader); a new line follows
// each time an unplug fault ends. SIGINT or SIGTERM end it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "protocol/ChannelNames.h"
#include "sim/SimulatedBoard.h"
#include "sim/dfu/SimDfuDevice.h"
#include "sim/dfu/SimDfuFaults.h"
#include "sim/dfu/SimDfuServer.h"

namespace {

// Under --help, the texts of FaultSpecHelp and SimDfuFaultHelp are printed after this one.
constexpr const char* kUsage =
    "usage: olvane-sim --kind main|relay|sensor|dfu [options]\n"
    "\n"
    "Serves one simulated board until SIGINT or SIGTERM. The first line printed is the\n"
    "device to open: the pseudo-terminal of a card (115200 8N1), the socket of the main\n"
    "board (olvane-cli -d unix:PATH) or of its DFU boot loader (olvane-cli flash -d unix:PATH\n"
    "--dfu). A new line is printed each time the board is plugged in again after an unplug fault.\n"
    "\n"
    "  --kind main|relay|sensor|dfu     the board to simulate (required); dfu: the main board's\n"
    "                                   DfuSe boot loader (takes --socket and --fault only)\n"
    "  --socket PATH                    main board, dfu: listen on PATH (default:\n"
    "                                   $XDG_RUNTIME_DIR or /tmp, olvane-sim-<pid>.sock)\n"
    "  --trace FILE                     write every frame or report to FILE as\n"
    "                                   \"<ms> <tx|rx> <hex bytes>\" (ms: monotonic clock)\n"
    "  --clock-unset                    the board's real-time clock has not been set\n"
    "  --status-period MS               main board: push MAIN_STATUS every MS ms (default 100)\n"
    "  --test-state-delay MS|never      the test state follows CMD_SET_TEST_MODE after MS ms,\n"
    "                                   or never (default 0)\n"
    "  --unconfirmed-channel-writes     acknowledge channel writes but never report the\n"
    "                                   channels changed (the PC's read-back never comes)\n"
    "  --defaults-delay MS              report calibration defaults ready MS ms after\n"
    "                                   CMD_REQUEST_CALIBRATION_DEFAULTS (default 300)\n"
    "  --adjust-time MS                 main, sensor: a fresh-air or gas adjustment takes MS ms\n"
    "                                   from its start to its finished step (default 3000)\n"
    "  --adjust-result CHANNEL=CODE     main, sensor: the channel's adjustments end with result\n"
    "                                   CODE (0 passed, 1..16 the board's reasons); CHANNEL as\n"
    "                                   the calibration lists name it (1A..8D, 1..4); repeatable\n"
    "  --self-test-failure TEST         main board: the self-test TEST fails (memory, sdcard,\n"
    "                                   usb-drive, save-logs, modbus); may be repeated\n"
    "  --help                           this text\n";

// Exit status 2 marks a command-line mistake, apart from 1 when the board or server fails to
// start.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "olvane-sim: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// XDG_RUNTIME_DIR is used only when it is set and non-empty. For example, with it unset and pid
// 4242 the path is "/tmp/olvane-sim-4242.sock"; the pid keeps simulators running at the same time
// apart.
std::string DefaultSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return std::string(runtime && *runtime ? runtime : "/tmp") + "/olvane-sim-" + std::to_string(::getpid()) +
           ".sock";
}

// Blocks SIGINT and SIGTERM in every thread to come and waits for one of them.
class CStopSignals {
public:
    // Threads inherit the signal mask of the thread that creates them, so this must run before any
    // thread starts. Otherwise a signal could reach another thread and end the process by its
    // default action without waking Wait.
    CStopSignals()
    {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGINT);
        sigaddset(&m_set, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
    }
    void Wait() const
    {
        int signal = 0;
        // Returns once SIGINT or SIGTERM is pending, taking that signal without running any
        // handler.
        sigwait(&m_set, &signal);
    }

private:
    sigset_t m_set;
};

// --kind dfu: the DfuSe boot-loader model on a socket until a stop signal.
int ServeDfu(const std::vector<std::string_view>& args)
{
    CSimDfuDevice device;
    std::string socketPath;
    // Options come in pairs. --kind's value is taken without a check, because main only comes here
    // after finding "--kind dfu".
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a != "--kind" && a != "--socket" && a != "--fault")
            return Usage("option " + std::string(a) + " is not for --kind dfu");
        if (i + 1 >= args.size())
            return Usage("option " + std::string(a) + " needs a value");
        const std::string_view v = args[++i];
        std::string error;
        if (a == "--socket")
            socketPath = v;
        else if (a == "--fault" && !ApplySimDfuFault(v, device, error))
            return Usage(error);
    }
    if (socketPath.empty())
        socketPath = DefaultSocketPath();
    // Blocked before Start, so the server's threads inherit the mask.
    const CStopSignals signals;
    std::string error;
    const std::unique_ptr<CSimDfuServer> server =
        CSimDfuServer::Start(device, CSimDfuDevice::kPath, socketPath, error);
    if (!server) {
        std::fprintf(stderr, "olvane-sim: %s\n", error.c_str());
        return 1;
    }
    // The caller reads this first line to learn where to connect. It is flushed because stdout to
    // a pipe is fully buffered.
    std::printf("%s\n", server->SocketPath().c_str());
    std::fflush(stdout);
    signals.Wait();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // Scanned before the general loop, so a dfu run is checked only against ServeDfu's smaller set
    // of options; "--kind dfu" anywhere in the arguments selects it.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--kind" && args[i + 1] == "dfu")
            return ServeDfu(args);
    std::optional<BoardKind> kind;
    SimulatedBoardOptions options;
    std::vector<std::string_view> faultTexts;
    // The outer optional tells whether the option was given; an empty inner optional means
    // "never".
    std::optional<std::optional<int>> testStateDelay;
    std::optional<int> defaultsDelay;
    bool unconfirmedChannelWrites = false;
    std::optional<int> adjustTime;
    std::vector<std::string_view> adjustResults;
    std::vector<SelfTestFailure> failures;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // Advances i past the value it returns so the loop does not read that value as an option;
        // nullopt when the option is the last argument.
        auto value = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        // --help acts as soon as it is reached: options after it are not checked, and an earlier
        // bad option has already ended the run.
        if (a == "--help") {
            std::printf("%s%.*s%.*s", kUsage, static_cast<int>(FaultSpecHelp().size()), FaultSpecHelp().data(),
                        static_cast<int>(SimDfuFaultHelp().size()), SimDfuFaultHelp().data());
            return 0;
        }
        if (a == "--clock-unset") {
            options.clockSet = false;
            continue;
        }
        if (a == "--unconfirmed-channel-writes") {
            unconfirmedChannelWrites = true;
            continue;
        }
        // Each option from here on takes a value; the two flags above do not.
        const std::optional<std::string_view> v = value();
        if (!v)
            return Usage("option " + std::string(a) + " needs a value");
        if (a == "--kind") {
            kind = ParseBoardKind(*v);
            if (!kind)
                return Usage("unknown board kind '" + std::string(*v) + "'");
        } else if (a == "--socket") {
            options.socketPath = *v;
        } else if (a == "--trace") {
            options.tracePath = *v;
        } else if (a == "--fault") {
            faultTexts.push_back(*v);
        } else if (a == "--status-period") {
            const auto ms = ParseNonNegative(*v);
            // A period of 0 is refused, so MAIN_STATUS is pushed at most once a millisecond.
            if (!ms || *ms == 0)
                return Usage("bad status period '" + std::string(*v) + "'");
            options.statusPeriod = std::chrono::milliseconds(*ms);
        } else if (a == "--adjust-time") {
            adjustTime = ParseNonNegative(*v);
            if (!adjustTime)
                return Usage("bad adjust time '" + std::string(*v) + "'");
        } else if (a == "--adjust-result") {
            adjustResults.push_back(*v);
        } else if (a == "--self-test-failure") {
            const auto failure = ParseSelfTestFailure(*v);
            if (!failure)
                return Usage("unknown self-test '" + std::string(*v) + "'");
            failures.push_back(*failure);
        } else if (a == "--test-state-delay") {
            const auto ms = ParseNonNegative(*v);
            // "never" makes ms nullopt, stored as a set outer optional with an empty inner one.
            // For example, "250" gives 250 ms, while "soon" is refused.
            if (!ms && *v != "never")
                return Usage("bad test state delay '" + std::string(*v) + "'");
            testStateDelay = ms;
        } else if (a == "--defaults-delay") {
            defaultsDelay = ParseNonNegative(*v);
            if (!defaultsDelay)
                return Usage("bad defaults delay '" + std::string(*v) + "'");
        } else {
            return Usage("unknown option " + std::string(a));
        }
    }
    // Faults and adjust results are checked only after the loop, because their validity depends on
    // the board kind, which may come after them.
    if (!kind)
        return Usage("--kind is required");
    options.kind = *kind;
    for (std::string_view text : faultTexts) {
        std::string error;
        const std::optional<FaultSpec> fault = ParseFaultSpec(text, *kind, error);
        if (!fault)
            return Usage(error);
        options.faults.push_back(*fault);
    }
    // CHANNEL=CODE: which channel's adjustments end how.
    std::vector<std::pair<int, uint8_t>> results;
    for (std::string_view text : adjustResults) {
        const std::size_t equals = text.find('=');
        const auto channel = equals == std::string_view::npos
                                 ? std::nullopt
                                 : ChannelByName(DeviceTypeOf(*kind), text.substr(0, equals));
        // Both parts must parse and the code must fit a byte. For example, "1A=300" and "1A" are
        // refused, and so is a channel name that ChannelByName does not find for this kind of
        // board.
        const auto code = equals == std::string_view::npos ? std::nullopt : ParseNonNegative(text.substr(equals + 1));
        if (!channel || !code || *code > 255)
            return Usage("bad adjust result '" + std::string(text) + "' (CHANNEL=CODE, e.g. 1A=2)");
        results.emplace_back(*channel, static_cast<uint8_t>(*code));
    }
    // A card is served on a pty, so --socket is refused for it; the main board always gets a path,
    // the default one when none is given.
    if (*kind != BoardKind::Main && !options.socketPath.empty())
        return Usage("--socket is for the main board");
    if (*kind == BoardKind::Main && options.socketPath.empty())
        options.socketPath = DefaultSocketPath();
    // Called each time an unplug fault ends, printing the new device path; it is flushed so the
    // reader sees it at once.
    options.onPlugged = [](const std::string& path) {
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
    };

    // The board's thread inherits this mask, so the signals reach only the wait below.
    const CStopSignals signals;

    std::string error;
    std::unique_ptr<CSimulatedBoard> board = CSimulatedBoard::Start(options, error);
    if (!board) {
        std::fprintf(stderr, "olvane-sim: %s\n", error.c_str());
        return 1;
    }
    // These settings go to the board's model through Edit after Start has succeeded.
    board->Edit([&](CBoardModel& m) {
        if (adjustTime)
            m.Calibration().SetAdjustTime(std::chrono::milliseconds(*adjustTime));
        for (auto [channel, code] : results)
            m.Calibration().SetResult(channel, code);
        for (SelfTestFailure failure : failures)
            m.SelfTests().SetFailure(failure, true);
    });
    // Set only when --test-state-delay was given, so otherwise the model keeps its own delay.
    if (testStateDelay)
        board->Edit([&](CBoardModel& m) {
            // An empty inner optional ("never") passes nullopt; otherwise the number becomes
            // milliseconds.
            m.SetTestStateDelay(*testStateDelay ? std::optional(std::chrono::milliseconds(**testStateDelay))
                                                : std::nullopt);
        });
    board->Edit([&](CBoardModel& m) {
        // Always set, as the negation of --unconfirmed-channel-writes; the calibration defaults
        // delay changes only when given.
        m.SetChannelWritesConfirmed(!unconfirmedChannelWrites);
        if (defaultsDelay)
            m.SetCalibrationDefaultsDelay(std::chrono::milliseconds(*defaultsDelay));
    });
    // The main thread sleeps here until SIGINT or SIGTERM, then stops the board before exiting
    // with 0.
    signals.Wait();
    board->Stop();
    return 0;
}
