// test: one hardware test, as its dialog runs it (TestBackend.h). This file reads the common
// options, connects, enters the test's mode, runs the backend and leaves the mode on every way
// out; the backends (CmdTest<Name>.cpp) do the tests.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <thread>

#include "base/JsonString.h"
#include "cli/CliDevice.h"
#include "cli/CliInterrupt.h"
#include "cli/TestBackend.h"
#include "hwtest/TestModeSession.h"
#include "protocol/Device.h"

namespace {

using std::chrono::milliseconds;

// How often a wait looks at the board and the stop signals; the dialogs tick every 100 ms.
constexpr milliseconds kWaitStep{10};
// Hold waits at most this long between two refresh calls, so values under --hold are redrawn about
// every 100 ms; the last slice is shortened so Hold ends when the hold time runs out.
constexpr milliseconds kHoldTick{100};

// A function-local static is built on first use, so a RegisterTestBackend call made during another
// file's static initialization finds the vector ready, whatever order the files are initialized
// in.
std::vector<TestBackend>& Backends()
{
    static std::vector<TestBackend> backends;
    return backends;
}

// Builds the list appended to the NAME usage errors, one line per registered backend. It is sorted
// by name through pointers, so the text does not depend on registration order and the backends are
// not copied; with no backends it is empty.
std::string BackendList()
{
    std::vector<const TestBackend*> sorted;
    for (const TestBackend& b : Backends())
        sorted.push_back(&b);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
    std::string out;
    for (const TestBackend* b : sorted)
        out += "\n  test " + b->name + " -d DEV " + b->synopsis;
    return out;
}

// --hold SECONDS: a non-negative decimal number.
std::optional<milliseconds> ParseHold(const std::string& text)
{
    double seconds = 0;
    // from_chars for double takes a plain decimal independent of the locale, with no leading
    // whitespace or '+'.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The end check rejects trailing text such as "2s". !(seconds >= 0) rejects negatives and also
    // NaN, which from_chars accepts as "nan". Anything over one day is refused.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(seconds >= 0) ||
        seconds > 24 * 3600)
        return std::nullopt;
    // Rounds to the nearest millisecond: "1.5" gives 1500 ms, and "0.0004" gives 0 ms, which is no
    // hold.
    return milliseconds(std::llround(seconds * 1000));
}

// Passed to TickUntilSettled as its warning sink; it writes to stderr so stdout carries only the
// test's own lines.
void Warn(const CError& warning) { std::fprintf(stderr, "olvane-cli: %s\n", warning.Message().c_str()); }

// All usage checks come before the board is opened, so a bad command line exits with CLI_USAGE
// without connecting. Once a test mode is entered, the mode is left on each return that follows
// Enter, except when entering itself failed.
int RunTest(CCliArgs& args, const CliGlobals& globals)
{
    const auto name = args.Positional();
    const auto device = args.Value("--device", "-d");
    const bool json = args.Flag("--json");
    const auto holdText = args.Value("--hold");
    if (!name)
        return CliFail(CLI_USAGE, "test needs a NAME:" + BackendList());
    const auto& backends = Backends();
    const auto backend =
        std::find_if(backends.begin(), backends.end(), [&](const TestBackend& b) { return b.name == *name; });
    if (backend == backends.end())
        return CliFail(CLI_USAGE, "unknown test '" + *name + "':" + BackendList());
    // The backend reads its own options from the same args. Finish is called only after this, so
    // those options have already been taken when Finish reports a problem.
    CResult<std::unique_ptr<ITestJob>> job = backend->parse(args);
    if (!job)
        return CliFail(CLI_USAGE, job.Error());
    if (std::string problem = args.Finish(); !problem.empty())
        return CliFail(CLI_USAGE, problem);
    // With no --hold the hold is 0 ms, so Hold's loop never runs and it only checks Going once.
    const std::optional<milliseconds> hold = holdText ? ParseHold(*holdText) : milliseconds(0);
    if (!hold)
        return CliFail(CLI_USAGE, "--hold takes a number of seconds, not '" + *holdText + "'");

    // From here on Ctrl-C and SIGTERM end the test the orderly way: out of the mode first.
    CatchCliInterrupt();
    std::unique_ptr<CCliDevice> board;
    if (int code = CCliDevice::Open(device, globals, kCliAnswerWait, board); code != CLI_OK)
        return code;
    // The board type is known only after connecting, so a test that refuses this board fails with
    // CLI_FAILED rather than a usage error.
    const CResult<uint32_t> mode = (*job)->Mode(board->Device().DeviceType());
    if (!mode)
        return CliFail(CLI_FAILED, mode.Error());

    // A session exists only for tests that need a mode; TEST_MODE_NONE tests such as the Ethernet
    // test run with none.
    std::optional<CTestModeSession> session;
    if (*mode != TEST_MODE_NONE) {
        session.emplace(board->Device(), *mode);
        session->Enter();
        // If entering fails, the function returns at once and Leave is not called.
        if (TickUntilSettled(*session, Warn) == TestSessionEvent::EnterFailed)
            return CliFail(CLI_FAILED, *session->Error());
    }
    // A null session makes Going watch the device's Identified state instead of ticking a session.
    CTestRun run(*board, session ? &*session : nullptr, json, *hold);
    int code = (*job)->Run(run);
    // Flushed so all test lines are out before a leave failure is reported.
    std::fflush(stdout);
    if (session) {
        // Runs after Run whatever it returned, including failures and Ctrl-C. A failed leave
        // replaces the job's code with CLI_FAILED.
        session->Leave();
        if (TickUntilSettled(*session, Warn) == TestSessionEvent::LeaveFailed)
            code = CliFail(CLI_FAILED, *session->Error());
    }
    return code;
}

} // namespace

// Duplicate names are not rejected; RunTest's find_if uses the first one registered.
void RegisterTestBackend(TestBackend backend) { Backends().push_back(std::move(backend)); }

// Accepts an optional 0x or 0X prefix; "0x" alone keeps its prefix and fails because 'x' is not a
// hex digit. For example, "0x1F" gives 31 and "FFFFFFFF" gives 4294967295. "100000000" overflows
// uint32_t and gives nullopt, and so do empty text and a '-' sign.
std::optional<uint32_t> ParseTestHex(std::string_view text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------- CTestRun

CTestRun::CTestRun(CCliDevice& board, CTestModeSession* session, bool json, milliseconds hold)
    : m_board(board), m_session(session), m_json(json), m_hold(hold)
{
}

CDevice& CTestRun::Device() { return m_board.Device(); }

uint32_t CTestRun::DeviceType() { return m_board.Device().DeviceType(); }

// Prints a line only when it differs from the last one printed for the same label, so polling
// loops print one line per change. In JSON mode, jsonFields must be JSON members to place after
// "control". Each line is flushed so a reader on a pipe sees it at once.
void CTestRun::ShowLine(const std::string& label, const std::string& text, const std::string& jsonFields)
{
    // For example, Show("Reset", true) gives "Reset: on", or {"control":"Reset","value":true} with
    // --json.
    const std::string line = m_json ? "{\"control\":" + JsonString(label) + "," + jsonFields + "}" : label + ": " + text;
    auto [it, added] = m_shown.try_emplace(label, line);
    if (!added) {
        if (it->second == line)
            return;
        it->second = line;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void CTestRun::Show(const std::string& label, bool on)
{
    // A bool is printed as on or off, and as true or false in JSON.
    ShowLine(label, on ? "on" : "off", std::string("\"value\":") + (on ? "true" : "false"));
}

void CTestRun::Show(const std::string& label, long long value)
{
    ShowLine(label, std::to_string(value), "\"value\":" + std::to_string(value));
}

void CTestRun::Show(const std::string& label, const std::string& text)
{
    ShowLine(label, text, "\"value\":" + JsonString(text));
}

// Setting m_failed makes Going false from then on, which ends every later Wait, Hold and Request.
// Returning CliFail's code lets callers write return run.Fail(...).
int CTestRun::Fail(const std::string& text)
{
    m_failed = true;
    return CliFail(CLI_FAILED, text);
}

// The checks run in order: an earlier failure, then Ctrl-C or SIGTERM, then the connection.
// Without a session the device must still be identified. With a session, each call ticks it, and
// an exit or a lost connection fails with the session's error.
bool CTestRun::Going()
{
    if (m_failed)
        return false;
    if (CliInterrupted()) {
        Fail("interrupted");
        return false;
    }
    if (!m_session) {
        if (!Device().Identified()) {
            Fail(kCommunicationLostText);
            return false;
        }
        return true;
    }
    switch (m_session->Tick()) {
    case TestSessionEvent::Exited:
    case TestSessionEvent::ConnectionLost: Fail(m_session->Error()->Message()); return false;
    // For any other event the test goes on only while the session is active; a session that is no
    // longer active stops the test without setting m_failed here.
    default: return m_session->Active();
    }
}

// Going is checked first so nothing is sent after a failure or an interrupt. Exchange sends
// through raise and waits until the device no longer has the command pending. The second Going
// catches an interrupt or a lost session that arrived during the exchange.
bool CTestRun::Request(uint8_t command, const std::function<bool()>& raise)
{
    if (!Going())
        return false;
    if (m_board.Exchange(command, raise, [&] { return !Device().IsPending(command); }) != CLI_OK) {
        m_failed = true;
        return false;
    }
    return Going();
}

// Returns true when shown is satisfied or when the bound has passed, so a timeout is not a failure
// and callers check the result themselves. It returns false only when Going does. A null shown
// waits the whole bound, looking at the board every kWaitStep.
bool CTestRun::Wait(milliseconds bound, const std::function<bool()>& shown)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (Going()) {
        if ((shown && shown()) || std::chrono::steady_clock::now() >= end)
            return true;
        std::this_thread::sleep_for(kWaitStep);
    }
    return false;
}

// Splits the hold into slices of at most kHoldTick, calling refresh after each one. A 250 ms hold
// waits 100, 100 and then 50 ms, refreshing three times. The final Going also runs for a 0 ms
// hold.
bool CTestRun::Hold(const std::function<void()>& refresh)
{
    const auto end = std::chrono::steady_clock::now() + m_hold;
    while (std::chrono::steady_clock::now() < end) {
        // The slice is the smaller of kHoldTick and the time left; duration_cast truncates the
        // time left to whole milliseconds.
        if (!Wait(std::min<milliseconds>(kHoldTick, std::chrono::duration_cast<milliseconds>(
                                                           end - std::chrono::steady_clock::now()))))
            return false;
        if (refresh)
            refresh();
    }
    return Going();
}

OLVANE_CLI_COMMAND("test",
                   "test NAME -d DEV [--hold SECONDS] [--json] [options]\n"
                   "      a hardware test as its dialog runs it: enters the test mode, does what the options ask,\n"
                   "      prints what the dialog shows (one line per change; --json: JSON lines), holds it for\n"
                   "      --hold SECONDS (default 0), and leaves the test mode on every way out (Ctrl-C too);\n"
                   "      exit 0 done, 1 failed or refused, 2 bad usage. 'olvane-cli test' lists the NAMEs",
                   RunTest);
