// olvane-cli cycle-test: writes a cycle-test document, or runs one headless against a board. A
// run keeps the program's rules: the same start checks, the same timing and relay drive
// (CCycleTest), the same end texts; SIGINT and SIGTERM cancel it as Stop does in the program.
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>

#include "base/JsonString.h"
#include "base/ServiceLog.h"
#include "cli/CliDevice.h"
#include "cli/CliInterrupt.h"
#include "hwtest/CycleTest.h"
#include "hwtest/CycleTestStart.h"
#include "hwtest/OlvaneDoc.h"
#include "panes/StatusTexts.h"

namespace {

using namespace std::chrono_literals;

// A soak test's progress is worth a line a minute, not more: a log of days stays readable.
constexpr auto kProgressInterval = 60s;
constexpr auto kTickInterval = 20ms;
// How long a canceled relay test may take to get the card out of its test mode.
constexpr auto kReleaseLimit = 2500ms;

const char* EndName(CycleTestEndCode how)
{
    switch (how) {
    case CYCLE_TEST_ABORTED: return "aborted";
    case CYCLE_TEST_CANCELED: return "canceled";
    case CYCLE_TEST_FINISHED: return "finished";
    }
    return "";
}

// One int32 option; false (with the usage error printed) when it is given but not an int32.
bool ReadInt32(const std::optional<std::string>& text, const char* name, int32_t& value)
{
    if (!text)
        return true;
    const std::optional<long long> v = CliParseInt(*text);
    if (!v || *v < INT32_MIN || *v > INT32_MAX) {
        CliFail(CLI_USAGE, std::string(name) + " takes a whole number, not '" + *text + "'");
        return false;
    }
    value = static_cast<int32_t>(*v);
    return true;
}

int New(CCliArgs& args)
{
    // Options first: a positional is any argument no option has taken.
    const auto output = args.Value("--output", "-o");
    const auto days = args.Value("--days");
    const auto hours = args.Value("--hours");
    const auto minutes = args.Value("--minutes");
    const auto rate = args.Value("--rate");
    const auto order = args.Value("--order");
    const auto kindText = args.Positional();
    if (std::string problem = args.Finish(); !problem.empty())
        return CliFail(CLI_USAGE, problem);
    const std::optional<CycleTestKind> kind = kindText ? ParseKindName(*kindText) : std::nullopt;
    if (!kind)
        return CliFail(CLI_USAGE, "cycle-test new needs a kind: main, sensor, wireless or relay");
    if (!output)
        return CliFail(CLI_USAGE, "cycle-test new needs the file to write (-o FILE)");
    if ((rate || order) && *kind != CycleTestKind::Relay)
        return CliFail(CLI_USAGE, "--rate and --order are for relay documents");

    std::unique_ptr<COlvaneDoc> doc = MakeOlvaneDoc(*kind);
    CYCLE_TEST_SETTINGS s = doc->Settings();
    if (!ReadInt32(days, "--days", s.m_days) || !ReadInt32(hours, "--hours", s.m_hours) ||
        !ReadInt32(minutes, "--minutes", s.m_minutes) || !ReadInt32(rate, "--rate", s.m_changeRate) ||
        !ReadInt32(order, "--order", s.m_relayOrder))
        return CLI_USAGE;
    doc->SetSettings(s);
    // The program opens a file by its extension: one without it would be unreadable there.
    std::string path = *output;
    if (KindOfPath(path) != kind)
        path += doc->Template().extension;
    if (auto error = doc->Save(path))
        return CliFail(CLI_FAILED, *error);
    std::printf("%s\n", path.c_str());
    return CLI_OK;
}

// A document's kind from its file name, opened; CLI_OK, or the exit status once the failure is on
// stderr.
int OpenDocument(const std::string& file, std::unique_ptr<COlvaneDoc>& doc)
{
    const std::optional<CycleTestKind> kind = KindOfPath(file);
    if (!kind)
        return CliFail(CLI_FAILED, CError(kUnexpectedFileFormatText,
                                          "not a .QelMainTest, .QelRelayTest, .QelSensorTest or .QelWirelessTest file")
                                       .WithContext(file));
    doc = MakeOlvaneDoc(*kind);
    if (auto error = doc->Open(file))
        return CliFail(CLI_FAILED, *error);
    return CLI_OK;
}

int Show(CCliArgs& args)
{
    const bool json = args.Flag("--json");
    const auto file = args.Positional();
    if (std::string problem = args.Finish(); !problem.empty())
        return CliFail(CLI_USAGE, problem);
    if (!file)
        return CliFail(CLI_USAGE, "cycle-test show needs a cycle-test document");
    std::unique_ptr<COlvaneDoc> doc;
    if (int code = OpenDocument(*file, doc); code != CLI_OK)
        return code;
    const CYCLE_TEST_SETTINGS& s = doc->Settings();
    const bool relay = doc->Kind() == CycleTestKind::Relay;
    const std::string kind(KindName(doc->Kind()));
    const long long durationMs = CycleTestDurationMs(s);
    if (json) {
        std::printf("{\"kind\":%s,\"days\":%d,\"hours\":%d,\"minutes\":%d", JsonString(kind).c_str(), s.m_days,
                    s.m_hours, s.m_minutes);
        if (relay)
            std::printf(",\"rate\":%d,\"order\":%d", s.m_changeRate, s.m_relayOrder);
        std::printf(",\"durationMs\":%lld}\n", durationMs);
        return CLI_OK;
    }
    std::printf("kind        %s\ndays        %d\nhours       %d\nminutes     %d\n", kind.c_str(), s.m_days, s.m_hours,
                s.m_minutes);
    if (relay) {
        const auto& rates = RelayChangeRates();
        const auto& orders = RelayOrders();
        const bool rateKnown = s.m_changeRate >= 0 && static_cast<std::size_t>(s.m_changeRate) < rates.size();
        const bool orderKnown = s.m_relayOrder >= 0 && static_cast<std::size_t>(s.m_relayOrder) < orders.size();
        std::printf("rate        %d  %s\norder       %d  %s\n", s.m_changeRate, rateKnown ? rates[s.m_changeRate].text : "",
                    s.m_relayOrder, orderKnown ? orders[s.m_relayOrder] : "");
    }
    std::printf("durationMs  %lld\n", durationMs);
    return CLI_OK;
}

void PrintProgress(const CycleTestProgressNow& now, bool json)
{
    const std::optional<CycleTestProgress> progress = CycleTestProgressOf(now.durationMs, now.remainingSeconds);
    if (!progress)
        return;
    if (json)
        std::printf("{\"event\":\"progress\",\"percent\":%d,\"remainingSeconds\":%lld,\"text\":%s}\n",
                    progress->range > 0 ? static_cast<int>(int64_t{progress->position} * 100 / progress->range) : 0,
                    static_cast<long long>(now.remainingSeconds), JsonString(progress->text).c_str());
    else
        std::printf("%s\n", progress->text.c_str());
    std::fflush(stdout);
}

// The service log's warnings and errors (a lost card, a test mode refused) go to stderr as they
// happen; the events are let go once read, so a run of days keeps no history.
void ForwardProblems(CCliDevice& board)
{
    while (auto e = board.Next(0ms))
        if (e->kind == CliEvent::Kind::Log && e->level >= LOG_WARNING)
            std::fprintf(stderr, "%s\n", e->text.c_str());
    board.ForgetTakenEvents();
}

int Run(CCliArgs& args, const CliGlobals& globals)
{
    const auto device = args.Value("--device", "-d");
    const bool json = args.Flag("--json");
    const auto file = args.Positional();
    if (std::string problem = args.Finish(); !problem.empty())
        return CliFail(CLI_USAGE, problem);
    if (!file)
        return CliFail(CLI_USAGE, "cycle-test run needs a cycle-test document");

    std::unique_ptr<COlvaneDoc> doc;
    if (int code = OpenDocument(*file, doc); code != CLI_OK)
        return code;
    const CycleTestKind kind = doc->Kind();
    if (const auto problem = CheckCycleTestStart(kind, doc->Settings()))
        return CliFail(CLI_FAILED, problem->message);

    std::unique_ptr<CCliDevice> board;
    if (int code = CCliDevice::Open(device, globals, kCliAnswerWait, board); code != CLI_OK)
        return code;
    // The program's Start is enabled only while the board grants service access.
    if (!board->WaitUntil([&] { return board->Device().ServiceAccess(); }, kCliAnswerWait))
        return CliFail(CLI_FAILED, "the board grants no service access");

    CatchCliInterrupt();
    CCycleTest test(board->Device(), nullptr, ServiceLog());
    if (auto error = test.Start(PlanCycleTest(kind, doc->Settings())))
        return CliFail(CLI_FAILED, *error);

    auto nextProgress = std::chrono::steady_clock::now();
    while (test.Running()) {
        if (CliInterrupted()) {
            test.Stop(CYCLE_TEST_CANCELED);
            break;
        }
        test.Tick();
        ForwardProblems(*board);
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextProgress) {
            if (const auto progress = test.Progress(now))
                PrintProgress(*progress, json);
            nextProgress = now + kProgressInterval;
        }
        std::this_thread::sleep_for(kTickInterval);
    }
    // A relay card is taken out of its test mode by the ticks after the end.
    const auto releaseBy = std::chrono::steady_clock::now() + kReleaseLimit;
    while (!test.Released() && std::chrono::steady_clock::now() < releaseBy) {
        test.Tick();
        std::this_thread::sleep_for(kTickInterval);
    }
    ForwardProblems(*board);
    if (!test.Released())
        std::fprintf(stderr, "olvane-cli: the relay card did not leave the relay test mode in time\n");

    const std::optional<CycleTestEnd> end = test.LastEnd();
    if (!end)
        return CliFail(CLI_FAILED, "the cycle test ended without an end");
    const std::string text = CycleTestEndText(*end);
    if (json)
        std::printf("{\"event\":\"end\",\"how\":\"%s\",\"text\":%s}\n", EndName(end->how), JsonString(text).c_str());
    else
        std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    return end->how == CYCLE_TEST_FINISHED ? CLI_OK : CLI_FAILED;
}

int CycleTest(CCliArgs& args, const CliGlobals& globals)
{
    const auto action = args.Positional();
    if (action && *action == "new")
        return New(args);
    if (action && *action == "show")
        return Show(args);
    if (action && *action == "run")
        return Run(args, globals);
    return CliFail(CLI_USAGE, "cycle-test takes new, show or run");
}

} // namespace

OLVANE_CLI_COMMAND("cycle-test",
                   "cycle-test new KIND -o FILE [--days D] [--hours H] [--minutes M] [--rate N] [--order N]\n"
                   "      writes a cycle-test document; KIND main|sensor|wireless|relay; a new document runs\n"
                   "      one hour; relay only: --rate 0..4 (Not Testing, once per second, every 10 s,\n"
                   "      every 30 s, once per minute, default 1), --order 0..2 (Sequential, Random,\n"
                   "      All At Once, default 0)\n"
                   "cycle-test show FILE [--json]\n"
                   "      the settings a cycle-test document keeps\n"
                   "cycle-test run FILE -d DEV [--json]\n"
                   "      runs the document's cycle test on the board: a progress line at most once a\n"
                   "      minute, the end message last; exit 0 when it finished, 1 when it was canceled\n"
                   "      (SIGINT, SIGTERM) or could not start; a relay test drives the relay card",
                   CycleTest);
