#pragma once
// Faults a simulated board injects on request, each tied to a command number, to the Nth
// exchange, to every exchange or to a moment after the start.
//
// Written as KIND[:VALUE][@TRIGGER] (olvane-sim --fault, and ParseFaultSpec for tests):
//   no-answer            the command is carried out but no answer goes back
//   late:MS              the answer goes back MS milliseconds late
//   bad-checksum         the answer's checksum is wrong (cards)
//   length-257           the answer's length field says 257 (cards)
//   wrong-type[:TYPE]    the answer carries response type TYPE (default 9, which answers nothing)
//   error:CODE           the board refuses the command with RSP_ERROR and CODE
//   short[:N]            the answer is cut to N bytes: the record of a card's frame, the whole
//                        report of the main board (default half)
//   restart              the board restarts after answering (restart report in its status)
//   hid-silence:MS       the main board pushes no status for MS milliseconds
//   report-length:N      the main board declares input and output reports of N bytes
//   unplug[:MS]          the pty or socket is closed; plugged in again after MS (default never)
//   test-exit:MS         the board drops out of every test mode it enters MS ms after entering it
//   test-exit@after=MS   the board drops out of the test mode it is in, once, MS after the start
// TRIGGER: cmd=N (every exchange of command N), nth=N (the Nth exchange only, counted from 1),
// after=MS (once, MS after the start). Without a trigger an answer fault hits every exchange
// and restart, hid-silence and unplug happen at the start.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/BoardKind.h"

enum class FaultKind {
    NoAnswer,
    Late,
    BadChecksum,
    Length257,
    WrongType,
    Error,
    ShortRecord,
    Restart,
    HidSilence,
    ReportLength,
    Unplug,
    TestExit,
};

enum class FaultTrigger { Every, Command, Nth, After };

struct FaultSpec {
    FaultKind kind = FaultKind::NoAnswer;
    std::optional<int> value;
    FaultTrigger trigger = FaultTrigger::Every;
    int triggerValue = 0;
};

// nullopt with `error` set ("unknown fault 'x'", ...) when the text is not a fault this kind
// of board can inject.
std::optional<FaultSpec> ParseFaultSpec(std::string_view text, BoardKind kind, std::string& error);
// A decimal count such as a number of milliseconds: digits only, no sign; nullopt otherwise.
std::optional<int> ParseNonNegative(std::string_view text);
// The block of text olvane-sim --help shows for --fault.
std::string_view FaultSpecHelp();

// What to do to one exchange.
struct ExchangeFaults {
    bool noAnswer = false;
    int lateMs = 0;
    bool badChecksum = false;
    bool length257 = false;
    std::optional<uint8_t> wrongType;
    std::optional<uint8_t> errorCode;
    std::optional<int> shortLength; // -1: half
    bool restart = false;
    std::optional<int> hidSilenceMs;
    std::optional<int> unplugMs; // 0: for good
    bool testExit = false;
};

class CFaultPlan {
public:
    void Add(const FaultSpec& fault);
    void Clear() { m_faults.clear(); }
    // The faults of exchange number `exchange` (from 1) carrying `command`; Nth faults are
    // used up by it.
    ExchangeFaults AtExchange(uint8_t command, uint64_t exchange);
    // Timed faults due `sinceStartMs` after the start, used up by the call.
    ExchangeFaults DueAt(int64_t sinceStartMs);
    // When the next timed fault is due, in ms after the start.
    std::optional<int64_t> NextDueMs() const;
    // The report length the main board declares when a report-length fault is set.
    std::optional<uint16_t> DeclaredReportLength() const;
    // How long each test mode lasts when a test-exit:MS fault without a trigger is set.
    std::optional<int> TestModeLifetimeMs() const;

private:
    static void Apply(const FaultSpec& fault, ExchangeFaults& out);
    std::vector<FaultSpec> m_faults;
};
