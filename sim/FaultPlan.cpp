/*
 * Turns fault texts of the form KIND[:VALUE][@TRIGGER] into FaultSpec values and keeps them in a
 * plan that the simulated board asks at each exchange and at each moment. ParseFaultSpec first
 * splits off the trigger at '@' and then the value at ':'. It looks the kind up in a table and
 * then checks the value, the trigger and the board in that order. CFaultPlan holds the parsed
 * specs in one vector. AtExchange merges every matching exchange fault into one ExchangeFaults and
 * drops Nth faults once they hit; DueAt applies each due After fault and drops it, so a timed
 * fault fires only once. NextDueMs, TestModeLifetimeMs and DeclaredReportLength only read the
 * vector.
 */
#include "sim/FaultPlan.h"

#include <algorithm>
#include <charconv>

namespace {

// One row of the kind table: needsValue means the text must carry ":VALUE", and allowsValue means
// it may carry one.
struct KindName {
    std::string_view name;
    FaultKind kind;
    bool needsValue;
    bool allowsValue;
};

// Matched by exact name against the text before ':' and '@'. For example, "late" needs a value,
// "short" takes one optionally, and "restart" takes none.
constexpr KindName kKinds[] = {
    {"no-answer", FaultKind::NoAnswer, false, false},  {"late", FaultKind::Late, true, true},
    {"bad-checksum", FaultKind::BadChecksum, false, false}, {"length-257", FaultKind::Length257, false, false},
    {"wrong-type", FaultKind::WrongType, false, true},  {"error", FaultKind::Error, true, true},
    {"short", FaultKind::ShortRecord, false, true},     {"restart", FaultKind::Restart, false, false},
    {"hid-silence", FaultKind::HidSilence, true, true}, {"report-length", FaultKind::ReportLength, true, true},
    {"unplug", FaultKind::Unplug, false, true},       {"test-exit", FaultKind::TestExit, false, true},
};

// These kinds happen at a moment rather than at an exchange. With no trigger they become After 0,
// meaning at the start, and AtExchange never applies them through the Every trigger.
bool IsTimedKind(FaultKind k) { return k == FaultKind::Restart || k == FaultKind::HidSilence || k == FaultKind::Unplug; }

} // namespace

// from_chars alone would accept "-5", so the '-' check rejects it. The end check rejects trailing
// text such as "12ms", and a number too large for int makes ec non-zero; an empty string gives
// nullopt.
std::optional<int> ParseNonNegative(std::string_view text)
{
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || text[0] == '-' || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::optional<FaultSpec> ParseFaultSpec(std::string_view text, BoardKind board, std::string& error)
{
    // A copy for the error messages, because `text` is narrowed below.
    const std::string whole(text);
    FaultSpec f;
    std::string_view trigger;
    // The trigger is split off first, so "late:50@cmd=3" gives the value "50" rather than
    // "50@cmd=3", and a ':' inside the trigger is never taken as the value separator.
    if (auto at = text.find('@'); at != std::string_view::npos) {
        trigger = text.substr(at + 1);
        text = text.substr(0, at);
    }
    std::string_view value;
    bool hasValue = false;
    if (auto colon = text.find(':'); colon != std::string_view::npos) {
        value = text.substr(colon + 1);
        text = text.substr(0, colon);
        hasValue = true;
    }
    const auto* k = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const KindName& n) { return n.name == text; });
    if (k == std::end(kKinds)) {
        error = "unknown fault '" + whole + "'";
        return std::nullopt;
    }
    f.kind = k->kind;
    // Rejects a missing value where one is needed and a value where none is allowed. For example,
    // "error" alone fails with "needs a value", "restart:5" fails with "takes no value", and
    // "short" passes with or without a value.
    if (hasValue != k->needsValue && !(hasValue && k->allowsValue)) {
        error = "fault '" + whole + (hasValue ? "' takes no value" : "' needs a value");
        return std::nullopt;
    }
    if (hasValue) {
        f.value = ParseNonNegative(value);
        // Apply casts error codes and response types to uint8_t, hence the cap of 255; every other
        // value is capped at 65535.
        const int limit = f.kind == FaultKind::Error || f.kind == FaultKind::WrongType ? 255 : 65535;
        if (!f.value || *f.value > limit) {
            error = "bad value in fault '" + whole + "'";
            return std::nullopt;
        }
    }
    if (!trigger.empty()) {
        const auto eq = trigger.find('=');
        const std::string_view name = trigger.substr(0, eq);
        // n is -1 when '=' is missing or the number does not parse, and every branch below rejects
        // -1. For example, "nth=0" fails because nth counts from 1, while "after=0" is accepted.
        const int n = eq == std::string_view::npos ? -1 : ParseNonNegative(trigger.substr(eq + 1)).value_or(-1);
        if (name == "cmd" && n >= 0 && n <= 255)
            f.trigger = FaultTrigger::Command;
        else if (name == "nth" && n >= 1)
            f.trigger = FaultTrigger::Nth;
        else if (name == "after" && n >= 0)
            f.trigger = FaultTrigger::After;
        else {
            error = "bad trigger in fault '" + whole + "'";
            return std::nullopt;
        }
        f.triggerValue = n;
    } else if (IsTimedKind(f.kind)) {
        f.trigger = FaultTrigger::After;
    }
    // Bad-checksum and length-257 are refused for the main board, and hid-silence and
    // report-length for any other board.
    const bool serialOnly = f.kind == FaultKind::BadChecksum || f.kind == FaultKind::Length257;
    const bool hidOnly = f.kind == FaultKind::HidSilence || f.kind == FaultKind::ReportLength;
    if ((board == BoardKind::Main && serialOnly) || (board != BoardKind::Main && hidOnly)) {
        error = "fault '" + whole + "' does not apply to the " + std::string(BoardKindName(board)) + " board";
        return std::nullopt;
    }
    // A report-length fault is only read through DeclaredReportLength, never triggered, so a
    // trigger on it is refused.
    if (f.kind == FaultKind::ReportLength && !trigger.empty()) {
        error = "fault '" + whole + "' is declared at connection and takes no trigger";
        return std::nullopt;
    }
    // Only two shapes pass. "test-exit:500" becomes Every with value 500, which TestModeLifetimeMs
    // reads. "test-exit@after=500" becomes After 500, which DueAt fires. Plain "test-exit" (Every
    // without a value) and "test-exit:500@cmd=3" are refused.
    if (f.kind == FaultKind::TestExit && !(f.trigger == FaultTrigger::Every && f.value) &&
        !(f.trigger == FaultTrigger::After && !f.value)) {
        error = "fault '" + whole + "' is test-exit:MS (every test mode) or test-exit@after=MS (once)";
        return std::nullopt;
    }
    // After faults fire only through DueAt, which knows nothing of exchanges, so only the timed
    // kinds and test-exit may use after=MS.
    if (f.trigger == FaultTrigger::After && !IsTimedKind(f.kind) && f.kind != FaultKind::TestExit) {
        error = "fault '" + whole + "' belongs to an exchange: use cmd=N or nth=N";
        return std::nullopt;
    }
    return f;
}

std::string_view FaultSpecHelp()
{
    return "  --fault KIND[:VALUE][@TRIGGER]   inject a fault (may repeat)\n"
           "    no-answer            carry the command out but send no answer\n"
           "    late:MS              answer MS milliseconds late\n"
           "    bad-checksum         wrong checksum in the answer (relay, sensor)\n"
           "    length-257           length field 257 in the answer (relay, sensor)\n"
           "    wrong-type[:TYPE]    answer with response type TYPE (default 9)\n"
           "    error:CODE           refuse the command with RSP_ERROR and CODE\n"
           "    short[:N]            cut the answer to N bytes (card: the record; main: the report;\n"
           "                         default half)\n"
           "    restart              restart after answering (restart report in the status)\n"
           "    hid-silence:MS       push no status for MS milliseconds (main)\n"
           "    report-length:N      declare input and output reports of N bytes (main)\n"
           "    unplug[:MS]          close the pty or socket; plug in again after MS (default never)\n"
           "    test-exit:MS         drop out of every test mode MS milliseconds after entering it\n"
           "    test-exit@after=MS   drop out of the test mode the board is in, once, MS after the start\n"
           "  TRIGGER:\n"
           "    cmd=N                every exchange of command N\n"
           "    nth=N                the Nth exchange only (counted from 1)\n"
           "    after=MS             once, MS milliseconds after the start (restart, hid-silence, unplug,\n"
           "                         test-exit)\n"
           "  Without a trigger an answer fault hits every exchange; restart, hid-silence and\n"
           "  unplug happen at the start.\n";
}

void CFaultPlan::Add(const FaultSpec& fault) { m_faults.push_back(fault); }

// Several specs can hit one exchange. late keeps the largest delay, and for the other valued kinds
// the spec applied last wins. Where a spec has no value the defaults fill in: wrong-type 9, short
// -1 (half), and 0 for hid-silence and unplug.
void CFaultPlan::Apply(const FaultSpec& f, ExchangeFaults& out)
{
    switch (f.kind) {
    case FaultKind::NoAnswer: out.noAnswer = true; break;
    case FaultKind::Late: out.lateMs = std::max(out.lateMs, f.value.value_or(0)); break;
    case FaultKind::BadChecksum: out.badChecksum = true; break;
    case FaultKind::Length257: out.length257 = true; break;
    case FaultKind::WrongType: out.wrongType = static_cast<uint8_t>(f.value.value_or(9)); break;
    case FaultKind::Error: out.errorCode = static_cast<uint8_t>(f.value.value_or(1)); break;
    case FaultKind::ShortRecord: out.shortLength = f.value.value_or(-1); break;
    case FaultKind::Restart: out.restart = true; break;
    case FaultKind::HidSilence: out.hidSilenceMs = f.value.value_or(0); break;
    case FaultKind::ReportLength: break; // declared, not injected
    case FaultKind::Unplug: out.unplugMs = f.value.value_or(0); break;
    case FaultKind::TestExit: out.testExit = true; break;
    }
}

ExchangeFaults CFaultPlan::AtExchange(uint8_t command, uint64_t exchange)
{
    ExchangeFaults out;
    // Applying and removing happen in one pass. An Every fault hits each exchange unless it is
    // timed, report-length or test-exit. A cmd=N fault hits each exchange of command N and stays
    // in the plan. An nth=N fault hits exchange number N only and is then erased.
    std::erase_if(m_faults, [&](const FaultSpec& f) {
        const bool hit = (f.trigger == FaultTrigger::Every && !IsTimedKind(f.kind) && f.kind != FaultKind::ReportLength &&
                          f.kind != FaultKind::TestExit) ||
                         (f.trigger == FaultTrigger::Command && f.triggerValue == command) ||
                         (f.trigger == FaultTrigger::Nth && static_cast<uint64_t>(f.triggerValue) == exchange);
        if (hit)
            Apply(f, out);
        return hit && f.trigger == FaultTrigger::Nth;
    });
    return out;
}

ExchangeFaults CFaultPlan::DueAt(int64_t sinceStartMs)
{
    ExchangeFaults out;
    std::erase_if(m_faults, [&](const FaultSpec& f) {
        // Every After spec whose moment has passed is applied and erased. A spec with after=100
        // therefore still fires once if the first call comes at 250 ms.
        const bool due = f.trigger == FaultTrigger::After && f.triggerValue <= sinceStartMs;
        if (due)
            Apply(f, out);
        return due;
    });
    return out;
}

std::optional<int64_t> CFaultPlan::NextDueMs() const
{
    // The smallest triggerValue among the After specs left; since DueAt erases fired specs, this
    // is the next one pending, or nullopt when none remain.
    std::optional<int64_t> next;
    for (const FaultSpec& f : m_faults)
        if (f.trigger == FaultTrigger::After && (!next || f.triggerValue < *next))
            next = f.triggerValue;
    return next;
}

std::optional<int> CFaultPlan::TestModeLifetimeMs() const
{
    // The first test-exit spec with the Every trigger; ParseFaultSpec lets such a spec through
    // only with a value.
    for (const FaultSpec& f : m_faults)
        if (f.kind == FaultKind::TestExit && f.trigger == FaultTrigger::Every)
            return f.value;
    return std::nullopt;
}

std::optional<uint16_t> CFaultPlan::DeclaredReportLength() const
{
    // The first report-length spec found; parsing requires its value and caps it at 65535, so it
    // fits in uint16_t.
    for (const FaultSpec& f : m_faults)
        if (f.kind == FaultKind::ReportLength)
            return static_cast<uint16_t>(f.value.value_or(0));
    return std::nullopt;
}
