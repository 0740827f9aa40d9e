// olvane-cli watch: what the connection does for S seconds: notifications, service-log lines
// and link states, as they happen.
#include <cstdio>

#include "base/ServiceLog.h"
#include "cli/CliDevice.h"
#include "cli/CliRecord.h"
#include "links/LinkStatus.h"

namespace {

// Text for a connection notification's parameter; an unknown value gives empty text, and the line
// still prints the raw code and parameter.
const char* ConnectionText(int64_t param)
{
    switch (param) {
    case CONNECTION_NO_DEVICE: return "no device";
    case CONNECTION_CONNECTING: return "connecting";
    case CONNECTION_COMMUNICATING: return "communicating";
    case CONNECTION_BOOTLOADER_CONNECTING: return "connecting to boot loader";
    case CONNECTION_BOOTLOADER_COMMUNICATING: return "communicating with boot loader";
    case CONNECTION_LOST: return "communication lost";
    default: return "";
    }
}

// Only a connection notification uses its parameter for the text; every other code is named by the
// code alone.
const char* NotifyText(int64_t code, int64_t param)
{
    switch (code) {
    case DEVICE_NOTIFY_PORT_CHANGE: return "port change";
    case DEVICE_NOTIFY_LIST_CHANGED: return "device list changed";
    case DEVICE_NOTIFY_CONNECTION: return ConnectionText(param);
    case DEVICE_NOTIFY_STATUS: return "status";
    case DEVICE_NOTIFY_IDENTITY: return "identity";
    case DEVICE_NOTIFY_CLOCK_NOT_SET: return "clock not set";
    default: return "";
    }
}

const char* LinkText(int32_t state)
{
    // The state value itself is the index, so the names stay in the order of the state values from
    // LINK_CLOSED up.
    static const char* const kNames[] = {"LINK_CLOSED", "LINK_OPENING", "LINK_OPEN", "LINK_COMMUNICATING",
                                         "LINK_FAILED", "LINK_ERROR_BEFORE_CONTACT", "LINK_ERROR_AFTER_CONTACT"};
    return state >= LINK_CLOSED && state <= LINK_ERROR_AFTER_CONTACT ? kNames[state] : "";
}

// One line per event: in JSON one object; otherwise the time in an 8-wide ms column, the kind, the
// raw numbers and the text.
void Print(const CliEvent& e, bool json)
{
    switch (e.kind) {
    case CliEvent::Kind::Notify:
        if (json)
            std::printf("{\"t\":%lld,\"event\":\"notify\",\"code\":%lld,\"param\":%lld}\n", static_cast<long long>(e.ms),
                        static_cast<long long>(e.code), static_cast<long long>(e.param));
        else
            std::printf("%8lld ms  notify  %lld %lld  %s\n", static_cast<long long>(e.ms), static_cast<long long>(e.code),
                        static_cast<long long>(e.param), NotifyText(e.code, e.param));
        break;
    case CliEvent::Kind::Log: {
        const std::string level(LogLevelName(e.level));
        if (json)
            std::printf("{\"t\":%lld,\"event\":\"log\",\"level\":%s,\"text\":%s}\n", static_cast<long long>(e.ms),
                        JsonString(level).c_str(), JsonString(e.text).c_str());
        else
            std::printf("%8lld ms  log     %s  %s\n", static_cast<long long>(e.ms), level.c_str(), e.text.c_str());
        break;
    }
    case CliEvent::Kind::Link:
        if (json)
            std::printf("{\"t\":%lld,\"event\":\"link\",\"state\":%d}\n", static_cast<long long>(e.ms), e.state);
        else
            std::printf("%8lld ms  link    %d  %s\n", static_cast<long long>(e.ms), e.state, LinkText(e.state));
        break;
    }
    // Flushed after every event so a reader on a pipe sees each one as it happens.
    std::fflush(stdout);
}

int Watch(CCliArgs& args, const CliGlobals& globals)
{
    const auto device = args.Value("--device", "-d");
    const auto secondsText = args.Value("--seconds");
    const bool json = args.Flag("--json");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    // A missing, unparsable, zero or negative --seconds is a usage error.
    const auto seconds = secondsText ? CliParseInt(*secondsText) : std::nullopt;
    if (!seconds || *seconds <= 0)
        return CliFail(CLI_USAGE, "--seconds S is required (a positive number)");

    // Watched from the first moment: no identity is waited for.
    std::unique_ptr<CCliDevice> board;
    if (int code = CCliDevice::Open(device, globals, std::chrono::milliseconds(0), board); code != CLI_OK)
        return code;
    // The deadline is in the units of board->Ms(): --seconds 5 gives 5000.
    const int64_t end = *seconds * 1000;
    while (board->Ms() < end) {
        const auto left = std::chrono::milliseconds(end - board->Ms());
        // Each wait is capped at 100 ms and at the time left, so the loop reaches the deadline
        // even when no event comes; an empty result prints nothing.
        if (auto e = board->Next(std::min(left, std::chrono::milliseconds(100))))
            Print(*e, json);
    }
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("watch",
                   "watch -d DEV --seconds S [--json]\n"
                   "      notifications, service-log lines and link states of the connection for S seconds",
                   Watch);
